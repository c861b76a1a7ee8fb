// Method 3 for several lanes, step by step as for one real value: the first 21-point application
// on a finite range, the trapezoidal levels, then bisection; every decision on the norm of the
// components' quantities. The parts that only one real value can use (the interior splits,
// power-law ends, the divergence test, the oscillating-tail search) are off: a side that would
// need them ends in bisection, or with an honest estimate.
#include "lanes.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "bisection.h"
#include "driver.h"
#include "estimate.h"
#include "first.h"
#include "levels.h"
#include "rule.h"
#include "rules/interval.h"
#include "rules/kronrod.h"
#include "transform.h"

namespace kestrum::automatic {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A call's or a side's end with lanes: its status; the values are left in the lane area.
Outcome lanes_outcome(int32_t status) { return {.status = status, .result = 0.0, .estimate = 0.0}; }

// Every lane's value of every point of a batch of n finite.
bool lanes_finite(const Lanes &lanes, const double *y, std::size_t n) {
  return all_finite(y, n * lanes.lanes());
}

// Sets every component's estimate to e (NaN or inf), and, with NaN, every value to NaN.
void set_estimates(const Lanes &lanes, const LaneArea &area, double e) {
  for (std::size_t k = 0; k < lanes.components; ++k) area.estimate[k] = e;
  if (std::isnan(e)) {
    for (std::size_t l = 0; l < lanes.lanes(); ++l) area.sum[l] = kNaN;
  }
}

// The first application on [lo, hi], the values in area.values (batch order, the callback's
// layout): the lanes' results in area.sum, the components' estimates (floored at the rounding
// level, as for one value) in area.estimate and integrals of |f_k| in area.abs. Per lane the
// rule as for one value; a complex component's estimate and integral of |f| the hypot of its
// two parts'. False when a value was not finite.
bool apply_first_lanes(const Integrand &integrand, const Lanes &lanes, const LaneArea &area,
                       double lo, double hi) {
  const double mid = rules::centre_of(lo, hi), h = rules::half_length_of(lo, hi);
  double x[kFirstPoints];
  rules::fill_abscissae<Rule>(mid, h, x);
  integrand(kFirstPoints, x, nullptr, nullptr, area.values);
  if (!lanes_finite(lanes, area.values, kFirstPoints)) return false;
  const std::size_t l_count = lanes.lanes();
  // area.previous and area.bisection hold the lanes' estimates and integrals of |f| meanwhile.
  for (std::size_t l = 0; l < l_count; ++l) {
    double y[kFirstPoints];
    for (std::size_t i = 0; i < kFirstPoints; ++i)
      y[i] = lanes.value(area.values, kFirstPoints, i, l);
    const rules::Application applied = rules::scale_sums(rules::sum_rule<Rule>(y, nullptr), h);
    area.sum[l] = applied.result;
    area.previous[l] = applied.abserr;
    area.bisection[l] = applied.resabs;
  }
  for (std::size_t k = 0; k < lanes.components; ++k) {
    area.abs[k] = lanes.modulus(area.bisection, k);
    area.estimate[k] = floored(lanes.modulus(area.previous, k), area.abs[k]);
  }
  return true;
}

// Whether the first application's values put the trouble inside the range for every lane that
// is not all 0: a lane whose values grow toward an end sends all of them to the levels, which
// resolve an end singularity and leave a range whose trouble is inside to bisection after them.
bool trouble_inside_lanes(const Lanes &lanes, const LaneArea &area) {
  bool inside = false;
  for (std::size_t l = 0; l < lanes.lanes(); ++l) {
    double y[kFirstPoints];
    for (std::size_t i = 0; i < kFirstPoints; ++i) {
      y[i] = lanes.value(area.values, kFirstPoints, i, l);
    }
    if (all_zero(y)) continue;
    if (!trouble_inside(y)) return false;
    inside = true;
  }
  return inside;
}

// Floors each component's estimate (times scale) at its rounding level and scales the sums.
void scale_outcome(const Lanes &lanes, const LaneArea &area, double scale, double share) {
  for (std::size_t l = 0; l < lanes.lanes(); ++l) area.sum[l] *= scale;
  for (std::size_t k = 0; k < lanes.components; ++k) {
    area.abs[k] *= scale;
    area.estimate[k] = floored(area.estimate[k] * scale, area.abs[k], share);
  }
}

// The first application's largest value (the largest modulus of a component) and its abscissa:
// the witness that bisection in x is held to.
Witness largest_lane_value(const Lanes &lanes, const LaneArea &area, double lo, double hi) {
  double x[kFirstPoints];
  rules::fill_abscissae<Rule>(rules::centre_of(lo, hi), rules::half_length_of(lo, hi), x);
  Witness witness{.at = x[kFirstPoints - 1], .magnitude = 0.0};
  for (std::size_t i = 0; i < kFirstPoints; ++i) {
    const double magnitude = lanes.largest_at(area.values, kFirstPoints, i);
    if (magnitude > witness.magnitude) witness = {.at = x[i], .magnitude = magnitude};
  }
  return witness;
}

// What the first application leaves beside the lane area's values: whether they were finite,
// and whether they put the trouble inside.
struct LaneFirst {
  bool finite = true;
  bool inside = false;
};

// With lanes, the seed's coarser lanes, truncation and integral of |f| are in the area.
Seed lane_seed(double scale, const Witness &witness) {
  return {.coarse = 0.0,
          .truncation = 0.0,
          .beyond = 0.0,
          .abs_integral = 0.0,
          .scale = scale,
          .witness = witness,
          .floor_from_pieces = false};
}

// The driver's steps for several lanes: every value, estimate and integral of |f| per lane or
// component in the lane area, the outcome carrying the status alone; every decision on the norm
// of the components' quantities.
struct LaneValues {
  using First = LaneFirst;
  const Integrand &callback;
  const Lanes &lanes;
  const LaneArea &area;

  const Integrand &integrand() const { return callback; }
  std::size_t lane_count() const { return lanes.lanes(); }

  // Unless the integrand takes the distances (its trouble lies at the ends).
  bool apply_first(double lo, double hi, First &first) const {
    if (callback.distances || !rule_fits(lo, hi)) return false;
    first.finite = apply_first_lanes(callback, lanes, area, lo, hi);
    return true;
  }
  bool first_ends(First &first, const Tolerance &tolerance, Outcome &ended) const {
    if (!first.finite) {
      ended = not_finite();
      return true;
    }
    // A component whose values are all 0 confirms nothing: the levels look toward both ends.
    // (Its rule's integral of |f_k| is positive when one of its values is not 0.)
    const std::size_t m = lanes.components;
    bool seen_all = true;
    for (std::size_t k = 0; k < m; ++k) seen_all &= area.abs[k] > 0.0;
    double largest_abs = 0.0;
    for (std::size_t k = 0; k < m; ++k) largest_abs = std::fmax(largest_abs, area.abs[k]);
    if (!std::isfinite(largest_abs)) {
      set_estimates(lanes, area, kInf);
      ended = lanes_outcome(KESTRUM_OVERFLOW);
      return true;
    }
    if (seen_all && lanes.meets(tolerance, area.estimate, area.sum, area.abs, 1.0)) {
      scale_outcome(lanes, area, 1.0, tolerance.floor_share);
      ended = lanes_outcome(KESTRUM_OK);
      return true;
    }
    first.inside = seen_all && trouble_inside_lanes(lanes, area);
    // Slot 0 keeps the first application for bisection in x.
    for (std::size_t l = 0; l < lane_count(); ++l) area.piece_values[l] = area.sum[l];
    for (std::size_t k = 0; k < m; ++k) area.piece_errors[k] = area.estimate[k];
    return false;
  }
  Outcome empty_range() const {
    for (std::size_t l = 0; l < lane_count(); ++l) area.sum[l] = 0.0;
    for (std::size_t k = 0; k < lanes.components; ++k) area.estimate[k] = area.abs[k] = 0.0;
    return lanes_outcome(KESTRUM_OK);
  }
  static bool trouble_inside(const First &first) { return first.inside; }
  bool all_zero(const First & /*first*/) const {
    bool zero = true;
    for (std::size_t i = 0; i < kFirstPoints * lane_count(); ++i) zero &= area.values[i] == 0.0;
    return zero;
  }
  // The probes that locate an interior point read one value per abscissa: the lanes are not
  // split, and a kink or singularity inside is left to bisection.
  static std::optional<Outcome> split(double, double, const Tolerance &, const First &, int) {
    return std::nullopt;
  }

  Outcome nothing_inside() const {
    for (std::size_t l = 0; l < lane_count(); ++l) area.sum[l] = 0.0;
    set_estimates(lanes, area, kInf);
    return lanes_outcome(KESTRUM_UNRELIABLE);
  }
  Outcome not_finite() const {
    set_estimates(lanes, area, kNaN);
    return lanes_outcome(KESTRUM_NOT_FINITE);
  }

  LevelsOutcome run_levels(const Transform &transform, const Tolerance &tolerance, double lo,
                           double hi, const First *first) const {
    // The first application's centre value, its last, is the levels' term at t = 0.
    if (first != nullptr) {
      for (std::size_t l = 0; l < lane_count(); ++l) {
        area.bisection[l] = lanes.value(area.values, kFirstPoints, kFirstPoints - 1, l);
      }
    }
    const KnownValue centre{.x = rules::centre_of(lo, hi), .y = 0.0, .lanes = area.bisection};
    return automatic::run_levels(callback, transform, tolerance,
                                 first != nullptr ? &centre : nullptr, lanes, area);
  }
  Outcome levels_end(const LevelsOutcome &levels, double scale, const Tolerance &tolerance,
                     const First & /*first*/) const {
    if (levels.status == KESTRUM_NOT_FINITE) return not_finite();
    scale_outcome(lanes, area, scale, tolerance.floor_share);
    return lanes_outcome(levels.status);
  }
  // The levels' sums, or the first application (slot 0) where they did not run, without an
  // estimate.
  Outcome report_levels(int32_t status, const LevelsOutcome & /*levels*/, bool levels_run,
                        double scale, const Tolerance &tolerance, const First & /*first*/) const {
    if (levels_run) {
      scale_outcome(lanes, area, scale, tolerance.floor_share);
    } else {
      for (std::size_t l = 0; l < lane_count(); ++l) area.sum[l] = area.piece_values[l];
    }
    set_estimates(lanes, area, kInf);
    return lanes_outcome(status);
  }
  // The truncation (per component, in t) that bisection of t cannot shrink.
  bool truncation_meets(const Tolerance &tolerance, double /*truncation*/, bool x_pieces,
                        bool after_first, const LevelsOutcome & /*levels*/, double scale,
                        const First & /*first*/, bool /*levels_run*/) const {
    if (x_pieces) return true;
    const double factor = after_first ? 2.0 : 1.0;
    for (std::size_t c = 0; c < lanes.components; ++c) area.truncation[c] *= factor;
    return lanes.meets(tolerance, area.truncation, area.sum, area.abs, scale);
  }

  uint64_t capacity() const { return area.capacity; }
  static bool ensure_pieces() { return true; }

  // The coarser lanes are the levels' sums in x, or the first application's (slot 0).
  Seed seed_in_x(double lo, double hi, const LevelsOutcome &levels, bool levels_run, double scale,
                 const First & /*first*/) const {
    area.pieces[0] = {.a = lo, .b = hi, .result = 0.0, .error = 0.0};
    for (std::size_t c = 0; c < lanes.components; ++c) area.truncation[c] = 0.0;
    Witness witness{};
    if (levels_run) {
      for (std::size_t l = 0; l < lane_count(); ++l) area.sum[l] *= scale;
      for (std::size_t c = 0; c < lanes.components; ++c) area.abs[c] *= scale;
      witness = {.at = levels.x_largest, .magnitude = levels.f_largest};
    } else {
      witness = largest_lane_value(lanes, area, lo, hi);
      for (std::size_t l = 0; l < lane_count(); ++l) area.sum[l] = area.piece_values[l];
    }
    return lane_seed(1.0, witness);
  }
  std::optional<Seed> seed_in_t(const Transform &transform, const LevelsOutcome &levels,
                                double /*truncation*/, const Witness &witness, double scale) const {
    Witness kept = witness;
    if (!apply_pieces_in_t(callback, transform, levels, kept, area.pieces, lanes, area)) {
      return std::nullopt;
    }
    return lane_seed(scale, kept);
  }
  BisectionOutcome bisect(const Transform *transform, const Tolerance &tolerance, const Seed &seed,
                          uint64_t count, uint64_t capacity) const {
    return run_bisection(callback, transform, tolerance, seed, area.pieces, count, capacity, lanes,
                         area);
  }
  Outcome after_bisection(const BisectionOutcome &bisection, bool /*in_t*/,
                          const Transform & /*transform*/, const LevelsOutcome & /*levels*/,
                          const Seed &seed, const Tolerance &tolerance) const {
    if (bisection.status == KESTRUM_NOT_FINITE) return not_finite();
    scale_outcome(lanes, area, seed.scale, tolerance.floor_share);
    return lanes_outcome(bisection.status);
  }

  // The oscillating tail's search reads one value per abscissa.
  static Outcome with_tail(double, double, const Outcome &further) { return further; }
};

}  // namespace

int32_t integrate_lanes(const Integrand &integrand, const Lanes &lanes, const LaneArea &area,
                        double a, double b, const kestrum_options *options) {
  const Tolerance tolerance{.epsabs = options->epsabs,
                            .epsrel = options->epsrel,
                            .floor_share = floor_share_on(std::fmin(a, b), std::fmax(a, b))};
  if (options_refused(tolerance, *options) || area.capacity == 0 || std::isnan(a) ||
      std::isnan(b)) {
    return KESTRUM_BAD_ARGUMENT;
  }
  const bool reversed = a > b;
  const double lo = reversed ? b : a, hi = reversed ? a : b;
  const std::size_t l_count = lanes.lanes(), m = lanes.components;
  const auto end = [&](int32_t status) {
    // Finite values whose integral overflows: never a success, and not the integrand's fault.
    bool overflowed = false;
    for (std::size_t l = 0; l < l_count; ++l) overflowed |= !std::isfinite(area.sum[l]);
    for (std::size_t k = 0; k < m; ++k) {
      overflowed |= std::isnan(area.estimate[k]) ||
                    (status == KESTRUM_OK && !std::isfinite(area.estimate[k]));
    }
    if (status != KESTRUM_NOT_FINITE && status != KESTRUM_NO_MEMORY && overflowed) {
      status = KESTRUM_OVERFLOW;
      set_estimates(lanes, area, kInf);
    }
    // A component that was 0 at every sample kept is not resolved, as one value would not be:
    // nothing bounds what lies between the samples.
    bool unresolved = false;
    for (std::size_t k = 0; k < m && status == KESTRUM_OK; ++k) {
      if (area.abs[k] > 0.0) continue;
      area.estimate[k] = kInf;
      unresolved = true;
    }
    if (unresolved) status = KESTRUM_UNRELIABLE;
    if (reversed) {
      for (std::size_t l = 0; l < l_count; ++l) area.sum[l] = -area.sum[l];
    }
    return status;
  };

  LaneValues values{.callback = integrand, .lanes = lanes, .area = area};
  // Equal limits: 0, exact, with nothing called (and no component left unresolved).
  if (lo == hi) return values.empty_range().status;
  return end(integrate_upward(values, lo, hi, tolerance, 0).status);
}

}  // namespace kestrum::automatic

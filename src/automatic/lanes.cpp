// Method 3 for several lanes, step by step as for one real value: the first 21-point application
// on a finite range, the trapezoidal levels, then bisection; every decision on the norm of the
// components' quantities. The parts that only one real value can use (power-law ends, the
// divergence test, the oscillating-tail search) are off: a side that would need them ends in
// bisection, or with an honest estimate.
#include "lanes.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "accuracy.h"
#include "bisection.h"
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

// How the call goes on after its first application, or without one.
enum class Start { kLevels, kLevelsAfterFirst, kBisectionInX };

// The first application's largest value (the largest modulus of a component) and its abscissa:
// the witness that bisection in x is held to.
Witness largest_lane_value(const Lanes &lanes, const LaneArea &area, double lo, double hi) {
  double x[kFirstPoints];
  rules::fill_abscissae<Rule>(rules::centre_of(lo, hi), rules::half_length_of(lo, hi), x);
  Witness witness{.at = x[kFirstPoints - 1], .magnitude = 0.0};
  double point[2];
  for (std::size_t i = 0; i < kFirstPoints; ++i) {
    for (std::size_t c = 0; c < lanes.components; ++c) {
      const std::size_t lane = lanes.complex_values ? 2 * c : c;
      point[0] = lanes.value(area.values, kFirstPoints, i, lane);
      point[1] = lanes.complex_values ? lanes.value(area.values, kFirstPoints, i, lane + 1) : 0.0;
      const double magnitude = modulus_of(point[0], point[1]);
      if (magnitude > witness.magnitude) witness = {.at = x[i], .magnitude = magnitude};
    }
  }
  return witness;
}

// The levels, unless the first application put the trouble inside, and, where they do not
// finish, bisection: in x from the first application (whose lanes and errors are piece slot 0),
// else of the kept t-range, as for one value.
int32_t integrate_further(const Integrand &integrand, const Lanes &lanes, const LaneArea &area,
                          double lo, double hi, const Tolerance &tolerance, Start start) {
  const std::size_t l_count = lanes.lanes(), m = lanes.components;
  const Transform transform(lo, hi, integrand.distances);
  if (transform.last(1) < 0) {  // no double inside
    for (std::size_t l = 0; l < l_count; ++l) area.sum[l] = 0.0;
    set_estimates(lanes, area, kInf);
    return KESTRUM_UNRELIABLE;
  }
  const bool levels_run = start != Start::kBisectionInX;
  const bool after_first = start == Start::kLevelsAfterFirst;
  Witness witness{};
  if (!levels_run) witness = largest_lane_value(lanes, area, lo, hi);
  // The first application's values were all 0: bisection of x has nothing to refine.
  bool first_zero = true;
  if (after_first) {
    for (std::size_t i = 0; i < kFirstPoints * l_count; ++i) first_zero &= area.values[i] == 0.0;
  }
  LevelsOutcome levels{};
  if (levels_run) {
    // The first application's centre value, its last, is the levels' term at t = 0.
    if (after_first) {
      for (std::size_t l = 0; l < l_count; ++l) {
        area.bisection[l] = lanes.value(area.values, kFirstPoints, kFirstPoints - 1, l);
      }
    }
    const KnownValue centre{.x = rules::centre_of(lo, hi), .y = 0.0, .lanes = area.bisection};
    levels =
        run_levels(integrand, transform, tolerance, after_first ? &centre : nullptr, lanes, area);
    if (levels.status == KESTRUM_NOT_FINITE && levels.finished) {
      set_estimates(lanes, area, kNaN);
      return KESTRUM_NOT_FINITE;
    }
    if (levels.finished) {
      scale_outcome(lanes, area, transform.scale(), tolerance.floor_share);
      return levels.status;
    }
  }
  const double scale = transform.scale();
  // Bisection in x after levels needs their sums in x, and no mass beyond their reach.
  const bool x_pieces = start == Start::kBisectionInX ||
                        (after_first && !first_zero &&
                         !(levels.truncation * scale >
                           rounding_floor(levels.abs_sum * scale, tolerance.floor_share)));
  const auto report_levels = [&](int32_t status) {
    if (levels_run) {
      scale_outcome(lanes, area, scale, tolerance.floor_share);
    } else {
      // The first application, slot 0, stands.
      for (std::size_t l = 0; l < l_count; ++l) area.sum[l] = area.piece_values[l];
    }
    set_estimates(lanes, area, kInf);
    return status;
  };
  const uint64_t first_pieces = x_pieces ? 1 : pieces_in_t(levels);
  // The truncation (per component, in t) that bisection of t cannot shrink.
  if (!x_pieces) {
    const double factor = after_first ? 2.0 : 1.0;
    for (std::size_t c = 0; c < m; ++c) area.truncation[c] *= factor;
    if (!lanes.meets(tolerance, area.truncation, area.sum, area.abs, scale)) {
      return report_levels(KESTRUM_UNRELIABLE);
    }
  }
  if (first_pieces == 0 || first_pieces > area.capacity) {
    return report_levels(KESTRUM_LIMIT_REACHED);
  }
  Seed seed{.coarse = 0.0,
            .truncation = 0.0,
            .beyond = 0.0,
            .abs_integral = 0.0,
            .scale = x_pieces ? 1.0 : scale,
            .witness = witness,
            .floor_from_pieces = false};
  if (x_pieces) {
    area.pieces[0] = {.a = lo, .b = hi, .result = 0.0, .error = 0.0};
    for (std::size_t c = 0; c < m; ++c) area.truncation[c] = 0.0;
    if (levels_run) {
      // The levels' sums are the coarser lanes, in x.
      for (std::size_t l = 0; l < l_count; ++l) area.sum[l] *= scale;
      for (std::size_t c = 0; c < m; ++c) area.abs[c] *= scale;
      seed.witness = {.at = levels.x_largest, .magnitude = levels.f_largest};
    } else {
      for (std::size_t l = 0; l < l_count; ++l) area.sum[l] = area.piece_values[l];
    }
  } else {
    seed.witness = {.at = levels.t_largest, .magnitude = levels.g_largest};
    if (!apply_pieces_in_t(integrand, transform, levels, seed.witness, area.pieces, lanes, area)) {
      set_estimates(lanes, area, kNaN);
      return KESTRUM_NOT_FINITE;
    }
  }
  const BisectionOutcome bisection =
      run_bisection(integrand, x_pieces ? nullptr : &transform, tolerance, seed, area.pieces,
                    first_pieces, area.capacity, lanes, area);
  if (bisection.status == KESTRUM_NOT_FINITE) {
    set_estimates(lanes, area, kNaN);
    return KESTRUM_NOT_FINITE;
  }
  scale_outcome(lanes, area, seed.scale, tolerance.floor_share);
  return bisection.status;
}

}  // namespace

int32_t integrate_lanes(const Integrand &integrand, const Lanes &lanes, const LaneArea &area,
                        double a, double b, const kestrum_options *options) {
  const Tolerance tolerance{options->epsabs, options->epsrel,
                            floor_share_on(std::fmin(a, b), std::fmax(a, b))};
  const bool nan_tolerance = std::isnan(tolerance.epsabs) || std::isnan(tolerance.epsrel);
  if (tolerance_rejected(tolerance.epsabs, tolerance.epsrel) || nan_tolerance ||
      options->rule_points != 0 || area.capacity == 0 || std::isnan(a) || std::isnan(b)) {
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

  // 1. One application in x on a finite range that it fits, unless the integrand takes the
  // distances (its trouble lies at the ends).
  const bool in_x = !integrand.distances && rule_fits(lo, hi);
  bool trouble_inside = false;
  if (in_x) {
    if (!apply_first_lanes(integrand, lanes, area, lo, hi)) {
      set_estimates(lanes, area, kNaN);
      return end(KESTRUM_NOT_FINITE);
    }
    // A component whose values are all 0 confirms nothing: the levels look toward both ends.
    // (Its rule's integral of |f_k| is positive when one of its values is not 0.)
    bool seen_all = true;
    for (std::size_t k = 0; k < m; ++k) seen_all &= area.abs[k] > 0.0;
    double largest_abs = 0.0;
    for (std::size_t k = 0; k < m; ++k) largest_abs = std::fmax(largest_abs, area.abs[k]);
    if (!std::isfinite(largest_abs)) {
      set_estimates(lanes, area, kInf);
      return end(KESTRUM_OVERFLOW);
    }
    if (seen_all && lanes.meets(tolerance, area.estimate, area.sum, area.abs, 1.0)) {
      scale_outcome(lanes, area, 1.0, tolerance.floor_share);
      return end(KESTRUM_OK);
    }
    trouble_inside = seen_all && trouble_inside_lanes(lanes, area);
  } else if (a == b) {
    for (std::size_t l = 0; l < l_count; ++l) area.sum[l] = 0.0;
    for (std::size_t k = 0; k < m; ++k) area.estimate[k] = area.abs[k] = 0.0;
    return KESTRUM_OK;
  }
  // Slot 0 keeps the first application for bisection in x.
  if (in_x) {
    for (std::size_t l = 0; l < l_count; ++l) area.piece_values[l] = area.sum[l];
    for (std::size_t k = 0; k < m; ++k) area.piece_errors[k] = area.estimate[k];
  }
  const Start start = !in_x            ? Start::kLevels
                      : trouble_inside ? Start::kBisectionInX
                                       : Start::kLevelsAfterFirst;
  return end(integrate_further(integrand, lanes, area, lo, hi, tolerance, start));
}

}  // namespace kestrum::automatic

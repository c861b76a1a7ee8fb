// Method 3, automatic, for one real value: the driver's steps (driver.h) with results and
// estimates as plain doubles, the splits at interior points and the oscillating tail. What it
// does, and what each status means, is stated once, in kestrum.h.
//
// Files: driver (the steps in order, for either values policy: this file's one real value, or
// lanes' several), values (the policies' value types and the lane area), first (the first
// application, and where its values put the trouble), transform and de_tables (the changes of
// variable and their generated tables), levels* and power_end (the trapezoidal levels,
// truncation, power-law ends and divergence), bisection and bisection_batch (the Gauss-Kronrod
// phase), rule (the rule both apply, and where it fits), estimate (the acceptance test and the
// rounding floor), witness (the evidence bisection is held to), batch (the checked call of the
// integrand), pole and break_point (the interior points that split a range), oscillating_tail
// (a half-line's alternating tail), min_max (NaN-yielding min and max inline).
#include "automatic.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "accuracy.h"
#include "batch.h"
#include "bisection.h"
#include "break_point.h"
#include "driver.h"
#include "estimate.h"
#include "first.h"
#include "levels.h"
#include "methods.h"
#include "oscillating_tail.h"
#include "pole.h"
#include "rules/interval.h"
#include "rules/kronrod.h"
#include "transform.h"
#include "work_area.h"

namespace kestrum {
namespace {

using automatic::Outcome;
using automatic::Tolerance;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// How many times interior singularities may split a range, one inside another's side.
constexpr int kSplits = 4;

// The outcomes that carry no estimate: after a value that was not finite, and where nothing
// bounds the error of the result.
Outcome not_finite() { return {.status = KESTRUM_NOT_FINITE, .result = kNaN, .estimate = kNaN}; }
Outcome unbounded(int32_t status, double result) {
  return {.status = status, .result = result, .estimate = kInf};
}

// A caller's work record and the bisection's piece are one layout.
static_assert(sizeof(kestrum_piece) == sizeof(subinterval));
static_assert(offsetof(kestrum_piece, from) == offsetof(subinterval, a));
static_assert(offsetof(kestrum_piece, to) == offsetof(subinterval, b));
static_assert(offsetof(kestrum_piece, result) == offsetof(subinterval, result));
static_assert(offsetof(kestrum_piece, error) == offsetof(subinterval, error));
static_assert(automatic::kLargestBatch == KESTRUM_AUTOMATIC_LARGEST_BATCH);

// The first application and its values, in batch order.
struct First {
  rules::Application whole;
  double values[automatic::kFirstPoints];
};

// Where bisection may keep its pieces: the caller's area, or interval_limit pieces of its own,
// allocated once per call (the finite part before an oscillating tail reuses the same block).
struct Area {
  std::size_t interval_limit;
  std::size_t work_size;
  void *work;
  OwnWorkArea *own;
  // The pieces that bisection may still create in this call: the sides of a split share them.
  uint64_t pieces_left;
};

// Whether an outcome of the levels and bisection leaves room for an oscillating tail: a half-line,
// an integrand that does not take the distances to the ends, and none of the statuses that
// sampling further out cannot change: a success, a value that is not finite, no memory. (The
// levels' divergence is among those it can: a fast oscillation sampled at their few far points
// can look like values of one sign.)
bool oscillating_tail_may_follow(const automatic::Integrand &integrand, double lo, double hi,
                                 int32_t status) {
  const bool half_line = std::isinf(lo) != std::isinf(hi);
  return half_line && !integrand.distances && status != KESTRUM_OK &&
         status != KESTRUM_NOT_FINITE && status != KESTRUM_NO_MEMORY;
}

// The finite part up to the first sign change of an oscillating tail by method 3 itself, in the
// same work area, plus the tail's accelerated sum. A tail that is not there (no sign changes, or
// pieces that do not alternate and shrink) leaves the outcome as it was.
[[gnu::noinline]] Outcome with_oscillating_tail(const automatic::Integrand &integrand, double lo,
                                                double hi, const kestrum_options *options,
                                                const Area &area, Outcome further) {
  const bool upper = std::isinf(hi);
  const automatic::OscillatingTail tail =
      automatic::sum_oscillating_tail(integrand, upper ? lo : hi, upper ? 1.0 : -1.0);
  if (!tail.finite) return not_finite();
  if (!tail.found) {
    // Partial integrals that stay bounded are no divergence, even where they do not settle.
    if (tail.oscillates && further.status == KESTRUM_DIVERGENT) {
      return unbounded(KESTRUM_LIMIT_REACHED, further.result);
    }
    return further;
  }

  // The finite part takes half the tolerance, where that half can still be asked for, so that
  // the tail's estimate has room beside its own.
  kestrum_options halved = *options;
  halved.epsabs *= 0.5;
  halved.epsrel *= 0.5;
  const kestrum_options *part_options =
      tolerance_rejected(halved.epsabs, halved.epsrel) ? options : &halved;
  // The pieces that bisection left no longer describe the result: the area is cleared, so that
  // it holds the finite part's pieces alone, followed by empty records.
  if (area.work != nullptr) std::memset(area.work, 0, area.work_size);
  int32_t status = KESTRUM_OK;
  double estimate = 0.0;
  const double part =
      automatic::integrate(integrand, upper ? lo : tail.start, upper ? tail.start : hi,
                           part_options, &status, &estimate, area.work_size, area.work);
  if (status == KESTRUM_NOT_FINITE) return not_finite();
  const double result = part + tail.sum;
  const double abs_integral = tail.abs_sum + std::fabs(part);
  const double total = estimate + automatic::floored(tail.estimate, tail.abs_sum);
  const Tolerance tolerance{.epsabs = options->epsabs, .epsrel = options->epsrel};
  // The finite part's own failure stands; a tail whose sums did not settle within the tolerance
  // needed more pieces than the search took.
  if (status == KESTRUM_OK && !automatic::meets(tolerance, total, result, abs_integral)) {
    status = KESTRUM_LIMIT_REACHED;
  }
  return {.status = status, .result = result, .estimate = total};
}

struct OneValue;
[[gnu::noinline]] Outcome integrate_sides(OneValue &values, double lo, double hi,
                                          const Tolerance &tolerance, const automatic::Pole &pole,
                                          int splits);

// The driver's steps for one real value: results and estimates travel in the outcome, the
// pieces in the caller's area or in one allocated on first need.
struct OneValue {
  using First = kestrum::First;
  const automatic::Integrand &callback;
  const kestrum_options *options;
  Area &area;

  const automatic::Integrand &integrand() const { return callback; }

  bool apply_first(double lo, double hi, First &first) const {
    return !callback.distances &&
           automatic::apply_first(callback, lo, hi, first.whole, first.values);
  }
  static bool first_ends(const First &first, const Tolerance &tolerance, Outcome &ended) {
    // The rule's integral of |f| has positive weights: it is finite when every value is, unless
    // finite values overflow it, which is the integral's overflow, not the integrand's fault.
    if (!std::isfinite(first.whole.resabs)) {
      if (!automatic::all_finite(first.values, automatic::kFirstPoints)) {
        ended = not_finite();
        return true;
      }
      ended = unbounded(KESTRUM_OVERFLOW, first.whole.result);
      return true;
    }
    // Values that are all exactly 0 confirm nothing: the levels look toward both ends. (A
    // positive integral of |f| shows a value that is not, without a look at each.)
    if ((first.whole.resabs > 0.0 || !automatic::all_zero(first.values)) &&
        automatic::meets(tolerance, first.whole.abserr, first.whole.result, first.whole.resabs)) {
      ended = {.status = KESTRUM_OK,
               .result = first.whole.result,
               .estimate = automatic::floored(first.whole.abserr, first.whole.resabs,
                                              tolerance.floor_share)};
      return true;
    }
    return false;
  }
  static Outcome empty_range() { return {.status = KESTRUM_OK, .result = 0.0, .estimate = 0.0}; }
  static bool all_zero(const First &first) { return automatic::all_zero(first.values); }
  static bool trouble_inside(const First &first) {
    return !all_zero(first) && automatic::trouble_inside(first.values);
  }

  // An interior singularity that the values point to splits the range there; so does a kink or
  // a jump, and where its place is a little off, the side that holds it says so in its estimate.
  std::optional<Outcome> split(double lo, double hi, const Tolerance &tolerance, const First &first,
                               int splits) {
    if (all_zero(first)) return std::nullopt;
    const automatic::Pole pole = automatic::locate_pole(callback, lo, hi, first.values);
    if (pole.not_finite) return not_finite();
    if (pole.found) return integrate_sides(*this, lo, hi, tolerance, pole, splits - 1);
    const automatic::BreakPoint point = automatic::locate_break(callback, lo, hi, first.values);
    if (point.not_finite) return not_finite();
    if (point.found) {
      return integrate_sides(*this, lo, hi, tolerance,
                             {.found = true, .at = point.at, .rounding = 0.0}, splits - 1);
    }
    return std::nullopt;
  }

  static Outcome nothing_inside() { return unbounded(KESTRUM_UNRELIABLE, 0.0); }
  static Outcome not_finite() { return kestrum::not_finite(); }

  automatic::LevelsOutcome run_levels(const automatic::Transform &transform,
                                      const Tolerance &tolerance, double lo, double hi,
                                      const First *first) const {
    const automatic::KnownValue centre{
        .x = rules::centre_of(lo, hi),
        .y = first != nullptr ? first->values[automatic::kFirstPoints - 1] : 0.0};
    return automatic::run_levels(callback, transform, tolerance,
                                 first != nullptr ? &centre : nullptr);
  }
  // What bisection refines, in x: the last level's sum, or the first application itself.
  static double coarse(const automatic::LevelsOutcome &levels, bool levels_run, double scale,
                       const First &first) {
    return levels_run ? levels.sum * scale : first.whole.result;
  }
  static double abs_integral(const automatic::LevelsOutcome &levels, bool levels_run, double scale,
                             const First &first) {
    return levels_run ? levels.abs_sum * scale : first.whole.resabs;
  }
  static Outcome report_levels(int32_t status, const automatic::LevelsOutcome &levels,
                               bool levels_run, double scale, const Tolerance &tolerance,
                               const First &first) {
    if (status == KESTRUM_NOT_FINITE) return not_finite();
    return {.status = status,
            .result = coarse(levels, levels_run, scale, first),
            .estimate = automatic::floored(levels.estimate * scale,
                                           abs_integral(levels, levels_run, scale, first),
                                           tolerance.floor_share)};
  }
  static Outcome levels_end(const automatic::LevelsOutcome &levels, double scale,
                            const Tolerance &tolerance, const First &first) {
    return report_levels(levels.status, levels, true, scale, tolerance, first);
  }
  static bool truncation_meets(const Tolerance &tolerance, double truncation, bool /*x_pieces*/,
                               bool /*after_first*/, const automatic::LevelsOutcome &levels,
                               double scale, const First &first, bool levels_run) {
    return automatic::meets(tolerance, truncation * scale, coarse(levels, levels_run, scale, first),
                            abs_integral(levels, levels_run, scale, first));
  }

  uint64_t capacity() const {
    const uint64_t room =
        area.work != nullptr ? area.work_size / sizeof(subinterval) : area.interval_limit;
    return room < area.pieces_left ? room : area.pieces_left;
  }
  bool ensure_pieces() {
    if (area.work != nullptr) return true;
    area.work = area.own->allocate(area.interval_limit, sizeof(subinterval));
    if (area.work == nullptr) return false;
    area.work_size = area.interval_limit * sizeof(subinterval);
    return true;
  }
  subinterval *pieces() const { return static_cast<subinterval *>(area.work); }

  automatic::Seed seed_in_x(double lo, double hi, const automatic::LevelsOutcome &levels,
                            bool levels_run, double scale, const First &first) const {
    pieces()[0] = {.a = lo, .b = hi, .result = first.whole.result, .error = first.whole.abserr};
    return {.coarse = coarse(levels, levels_run, scale, first),
            .truncation = 0.0,
            .beyond = 0.0,
            .abs_integral = abs_integral(levels, levels_run, scale, first),
            .scale = 1.0,
            .witness = levels_run ? automatic::Witness{.at = levels.x_largest,
                                                       .magnitude = levels.f_largest}
                                  : automatic::largest_value(lo, hi, first.values),
            .floor_from_pieces = !levels_run && automatic::one_value_dominates(first.values)};
  }
  std::optional<automatic::Seed> seed_in_t(const automatic::Transform &transform,
                                           const automatic::LevelsOutcome &levels,
                                           double truncation, const automatic::Witness &witness,
                                           double scale) const {
    automatic::Witness kept = witness;
    if (!automatic::apply_pieces_in_t(callback, transform, levels, kept, pieces())) {
      return std::nullopt;
    }
    return automatic::Seed{.coarse = levels.sum - levels.extrapolated,
                           .truncation = truncation,
                           .beyond = levels.beyond_from + levels.beyond_to,
                           .abs_integral = levels.abs_sum,
                           .scale = scale,
                           .witness = kept,
                           .floor_from_pieces = false};
  }
  automatic::BisectionOutcome bisect(const automatic::Transform *transform,
                                     const Tolerance &tolerance, const automatic::Seed &seed,
                                     uint64_t count, uint64_t capacity) const {
    return automatic::run_bisection(callback, transform, tolerance, seed, pieces(), count,
                                    capacity);
  }
  Outcome after_bisection(const automatic::BisectionOutcome &bisection, bool in_t,
                          const automatic::Transform &transform,
                          const automatic::LevelsOutcome &levels, const automatic::Seed &seed,
                          const Tolerance &tolerance) {
    area.pieces_left -= bisection.pieces;
    // The pieces stop at the anchors of power-law ends; what lies beyond is the levels', carried
    // by the outermost piece on that side, so that the pieces still add up to the result.
    const double beyond = in_t ? levels.beyond_from + levels.beyond_to : 0.0;
    if (in_t && bisection.status != KESTRUM_NOT_FINITE) {
      automatic::add_to_outermost(pieces(), bisection.pieces, levels.beyond_from, levels.beyond_to);
    }
    // A finite range's pieces are left in x, whatever variable they were bisected in.
    if (in_t && transform.range() == automatic::Range::kFinite) {
      automatic::store_in_x(transform, pieces(), bisection.pieces);
    }
    if (bisection.status == KESTRUM_NOT_FINITE) return not_finite();
    return {
        .status = bisection.status,
        .result = (bisection.result + beyond) * seed.scale,
        .estimate = automatic::floored(bisection.estimate * seed.scale,
                                       bisection.abs_integral * seed.scale, tolerance.floor_share)};
  }

  Outcome with_tail(double lo, double hi, const Outcome &further) const {
    if (!oscillating_tail_may_follow(callback, lo, hi, further.status)) return further;
    return with_oscillating_tail(callback, lo, hi, options, area, further);
  }
};

// The sides of an interior singularity, each an end singularity of its own range, to half the
// absolute tolerance each and the same relative one; the sum is then held to the whole tolerance,
// with what the rounding of the point costs in its estimate. The work area serves each side in
// turn and is left with the upper side's pieces.
[[gnu::noinline]] Outcome integrate_sides(OneValue &values, double lo, double hi,
                                          const Tolerance &tolerance, const automatic::Pole &pole,
                                          int splits) {
  Outcome sum{.status = KESTRUM_OK, .result = 0.0, .estimate = pole.rounding};
  double magnitude = 0.0;
  for (const auto &[from, to] : {std::pair{lo, pole.at}, std::pair{pole.at, hi}}) {
    const Tolerance side{
        .epsabs = tolerance.epsabs > 0.0 ? 0.5 * tolerance.epsabs : tolerance.epsabs,
        .epsrel = tolerance.epsrel,
        .floor_share = automatic::floor_share_on(from, to)};
    const Outcome part = automatic::integrate_upward(values, from, to, side, splits);
    if (part.status == KESTRUM_NOT_FINITE) return part;
    sum.result += part.result;
    sum.estimate += part.estimate;
    magnitude += std::fabs(part.result);
    if (part.status == KESTRUM_DIVERGENT || part.status == KESTRUM_OVERFLOW) {
      return unbounded(part.status, sum.result);
    }
    if (sum.status == KESTRUM_OK) sum.status = part.status;
  }
  // Sides that met their shares but not the whole tolerance: the rounding of the point, which
  // no further sampling resolves, or their shares' own excess.
  if (sum.status == KESTRUM_OK &&
      !automatic::meets(tolerance, sum.estimate, sum.result, magnitude)) {
    sum.status = KESTRUM_UNRELIABLE;
  }
  return sum;
}

}  // namespace

// Flattened, so that the first application's rule sums are inlined here: a call that the first
// application ends costs little more than the rule.
[[gnu::flatten]] double automatic::integrate(const Integrand &integrand, double a, double b,
                                             const kestrum_options *options, int32_t *status,
                                             double *abserr, size_t work_size, void *work) {
  // Integrate upward; exchanged limits negate the result only. (A NaN limit is refused below,
  // and what is formed from it before is not used.)
  const bool reversed = a > b;
  const double lo = reversed ? b : a, hi = reversed ? a : b;
  // On a finite range the rounding floor counts the rounding of the abscissae too.
  const Tolerance tolerance{.epsabs = options->epsabs,
                            .epsrel = options->epsrel,
                            .floor_share = automatic::floor_share_on(lo, hi)};
  const bool area_refused = work != nullptr
                                ? misaligned_for_double(work) || work_size < sizeof(subinterval)
                                : options->interval_limit == 0;
  if (automatic::options_refused(tolerance, *options) || area_refused) {
    return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);
  }

  const auto end = [&](Outcome out) {
    // Finite values whose integral, or a partial sum of it, overflows: never a success, and not
    // the integrand's fault. (An infinite estimate with a finite result is an honest one, except
    // beside KESTRUM_OK: there it is the integral of |f| that overflowed, and its floor with it.)
    const bool judged = out.status != KESTRUM_NOT_FINITE && out.status != KESTRUM_DIVERGENT &&
                        out.status != KESTRUM_NO_MEMORY;
    const bool overflowed = !std::isfinite(out.result) || std::isnan(out.estimate) ||
                            (out.status == KESTRUM_OK && !std::isfinite(out.estimate));
    if (judged && overflowed) out = unbounded(KESTRUM_OVERFLOW, out.result);
    return report(status, abserr, out.status, out.estimate, reversed ? -out.result : out.result);
  };

  if (std::isnan(a) || std::isnan(b)) return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);
  OwnWorkArea own;
  Area area{
      .interval_limit = options->interval_limit,
      .work_size = work_size,
      .work = work,
      .own = &own,
      .pieces_left = work != nullptr ? work_size / sizeof(subinterval) : options->interval_limit};
  OneValue values{.callback = integrand, .options = options, .area = area};
  return end(automatic::integrate_upward(values, lo, hi, tolerance, kSplits));
}

double integrate_automatic(const kestrum_integrand *integrand, double a, double b,
                           const kestrum_options *options, int32_t *status, double *abserr,
                           size_t work_size, void *work) {
  return automatic::integrate(automatic::plain_integrand(integrand), a, b, options, status, abserr,
                              work_size, work);
}

}  // namespace kestrum

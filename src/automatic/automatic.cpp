// Method 3, automatic: the first application, the double-exponential levels, bisection. What it
// does, and what each status means, is stated once, in kestrum.h; this driver follows it step by
// step.
//
// Files: first (the first application, and where its values put the trouble), transform (the
// changes of variable), levels (the trapezoidal levels, truncation and divergence), bisection
// (the Gauss-Kronrod phase), rule (the rule both apply, and where it fits), estimate (the
// acceptance test), batch (the checked call of the integrand).
#include "automatic.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "accuracy.h"
#include "batch.h"
#include "bisection.h"
#include "break_point.h"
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

using automatic::Tolerance;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// How many times interior singularities may split a range, one inside another's side.
constexpr int kSplits = 4;

// A caller's work record and the bisection's piece are one layout.
static_assert(sizeof(kestrum_piece) == sizeof(subinterval));
static_assert(offsetof(kestrum_piece, from) == offsetof(subinterval, a));
static_assert(offsetof(kestrum_piece, to) == offsetof(subinterval, b));
static_assert(offsetof(kestrum_piece, result) == offsetof(subinterval, result));
static_assert(offsetof(kestrum_piece, error) == offsetof(subinterval, error));
static_assert(automatic::kLargestBatch == KESTRUM_AUTOMATIC_LARGEST_BATCH);

struct Outcome {
  int32_t status;
  double result;
  double estimate;
};

// How the call goes on after its first application, or without one.
enum class Start {
  kLevels,            // no first application: an infinite range, or one the rule does not fit
  kLevelsAfterFirst,  // its values put the trouble at an end: the levels, reusing its centre value
  kBisectionInX,      // its values put the trouble inside: bisection of x from it at once
};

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

// Everything after the first application: the levels and, if they do not converge, bisection.
// Out of line, so that a call that the first application ends stays a small function.
[[gnu::noinline]] Outcome integrate_further(const automatic::Integrand &integrand, double lo,
                                            double hi, const Tolerance &tolerance, Start start,
                                            const First &first, Area &area) {
  // 2. The trapezoidal levels in t, unless the first application puts the trouble inside.
  const automatic::Transform transform(lo, hi, integrand.distances);
  if (transform.last(1) < 0) return {KESTRUM_UNRELIABLE, 0.0, kInf};  // no double inside
  const bool levels_run = start != Start::kBisectionInX;
  automatic::LevelsOutcome levels;
  if (levels_run) {
    // The first application's centre value, its last, is the levels' term at t = 0.
    const bool after_first = start == Start::kLevelsAfterFirst;
    const automatic::KnownValue centre{
        .x = rules::centre_of(lo, hi),
        .y = after_first ? first.values[automatic::kFirstPoints - 1] : 0.0};
    levels =
        automatic::run_levels(integrand, transform, tolerance, after_first ? &centre : nullptr);
  } else {
    // The first application stands in for the levels that did not run: the first piece's
    // coarser result is its own, and a call that ends before bisection has no estimate.
    levels = {.finished = false,
              .status = 0,
              .sum = 0.0,
              .estimate = kInf,
              .truncation = 0.0,
              .abs_sum = 0.0,
              .t_from = 0.0,
              .t_to = 0.0,
              .t_largest = 0.0,
              .g_largest = 0.0,
              .x_largest = 0.0,
              .f_largest = 0.0,
              .extrapolated = 0.0,
              .beyond_from = 0.0,
              .beyond_to = 0.0};
  }
  const double scale = transform.scale();
  // What bisection refines, in x: the last level's sum, or the first application itself.
  const double coarse = levels_run ? levels.sum * scale : first.whole.result;
  const double abs_integral = levels_run ? levels.abs_sum * scale : first.whole.resabs;
  const auto report_levels = [&](int32_t status) {
    if (status == KESTRUM_NOT_FINITE) return Outcome{status, kNaN, kNaN};
    return Outcome{
        status, coarse,
        automatic::floored(levels.estimate * scale, abs_integral, tolerance.floor_share)};
  };
  if (levels.finished) return report_levels(levels.status);

  // 3. Bisection: in x from the first application, else of the kept t-range, in the caller's
  // area or in one allocated now. It cannot shrink the truncation of the t-range, nor start
  // without room for its first pieces. After levels that left mass beyond their reach at an end
  // (a truncation above the floor) it stays in t: a piece of x that touches that end sees too
  // little of the mass near it for its estimate to be trusted, while in t the truncation stays
  // part of the estimate, doubled: beside a finite limit the terms come from abscissae rounded
  // to doubles, whose decay the tail is judged from, and which stop one rounding short of the
  // limit (1/sqrt(1 - x^2) leaves about twice the tail so judged).
  // A first application whose values were all 0 gave bisection of x nothing to refine.
  // Levels that extrapolated a power-law end keep bisection in t, beside the extrapolated part.
  const bool x_pieces = start == Start::kBisectionInX ||
                        (start == Start::kLevelsAfterFirst && !automatic::all_zero(first.values) &&
                         levels.extrapolated == 0.0 &&
                         !(levels.truncation * scale >
                           automatic::rounding_floor(abs_integral, tolerance.floor_share)));
  const uint64_t room =
      area.work != nullptr ? area.work_size / sizeof(subinterval) : area.interval_limit;
  const uint64_t capacity = room < area.pieces_left ? room : area.pieces_left;
  const uint64_t first_pieces = x_pieces ? 1 : automatic::pieces_in_t(levels);
  const double truncation = x_pieces                            ? 0.0
                            : start == Start::kLevelsAfterFirst ? 2.0 * levels.truncation
                                                                : levels.truncation;
  // A truncation that misses the tolerance is the resolution of the doubles near a limit, which
  // no number of pieces can shrink; too few pieces for the first ones is the limit's doing.
  if (!automatic::meets(tolerance, truncation * scale, coarse, abs_integral)) {
    return report_levels(KESTRUM_UNRELIABLE);
  }
  if (first_pieces == 0 || first_pieces > capacity) return report_levels(KESTRUM_LIMIT_REACHED);
  if (area.work == nullptr) {
    area.work = area.own->allocate(area.interval_limit, sizeof(subinterval));
    if (area.work == nullptr) return report_levels(KESTRUM_NO_MEMORY);
    area.work_size = area.interval_limit * sizeof(subinterval);
  }
  auto *pieces = static_cast<subinterval *>(area.work);
  automatic::Seed seed;
  if (x_pieces) {
    pieces[0] = {.a = lo, .b = hi, .result = first.whole.result, .error = first.whole.abserr};
    seed = {.coarse = coarse,
            .truncation = 0.0,
            .beyond = 0.0,
            .abs_integral = abs_integral,
            .scale = 1.0,
            .witness = levels_run ? automatic::Witness{.at = levels.x_largest,
                                                       .magnitude = levels.f_largest}
                                  : automatic::largest_value(lo, hi, first.values),
            .floor_from_pieces = !levels_run && automatic::one_value_dominates(first.values)};
  } else {
    const automatic::Witness witness{.at = levels.t_largest, .magnitude = levels.g_largest};
    if (!automatic::apply_pieces_in_t(integrand, transform, levels, witness, pieces)) {
      return {KESTRUM_NOT_FINITE, kNaN, kNaN};
    }
    seed = {.coarse = levels.sum - levels.extrapolated,
            .truncation = truncation,
            .beyond = levels.beyond_from + levels.beyond_to,
            .abs_integral = levels.abs_sum,
            .scale = scale,
            .witness = witness,
            .floor_from_pieces = false};
  }
  const automatic::BisectionOutcome bisection = automatic::run_bisection(
      integrand, x_pieces ? nullptr : &transform, tolerance, seed, pieces, first_pieces, capacity);
  area.pieces_left -= bisection.pieces;
  // The pieces stop at the anchors of power-law ends; what lies beyond is the levels', carried by
  // the outermost piece on that side, so that the pieces still add up to the result.
  const double beyond = x_pieces ? 0.0 : levels.beyond_from + levels.beyond_to;
  if (!x_pieces && bisection.status != KESTRUM_NOT_FINITE) {
    automatic::add_to_outermost(pieces, bisection.pieces, levels.beyond_from, levels.beyond_to);
  }
  // A finite range's pieces are left in x, whatever variable they were bisected in.
  if (!x_pieces && transform.range() == automatic::Range::kFinite) {
    automatic::store_in_x(transform, pieces, bisection.pieces);
  }
  if (bisection.status == KESTRUM_NOT_FINITE) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
  return {bisection.status, (bisection.result + beyond) * seed.scale,
          automatic::floored(bisection.estimate * seed.scale, bisection.abs_integral * seed.scale,
                             tolerance.floor_share)};
}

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
  if (!tail.finite) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
  if (!tail.found) {
    // Partial integrals that stay bounded are no divergence, even where they do not settle.
    if (tail.oscillates && further.status == KESTRUM_DIVERGENT) {
      return {KESTRUM_LIMIT_REACHED, further.result, kInf};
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
  if (status == KESTRUM_NOT_FINITE) return {status, kNaN, kNaN};
  const double result = part + tail.sum;
  const double abs_integral = tail.abs_sum + std::fabs(part);
  const double total = estimate + automatic::floored(tail.estimate, tail.abs_sum);
  const Tolerance tolerance{options->epsabs, options->epsrel};
  // The finite part's own failure stands; a tail whose sums did not settle within the tolerance
  // needed more pieces than the search took.
  if (status == KESTRUM_OK && !automatic::meets(tolerance, total, result, abs_integral)) {
    status = KESTRUM_LIMIT_REACHED;
  }
  return {status, result, total};
}

Outcome integrate_upward(const automatic::Integrand &integrand, double lo, double hi,
                         const Tolerance &tolerance, const kestrum_options *options, Area &area,
                         int splits);

// The sides of an interior singularity, each an end singularity of its own range, to half the
// absolute tolerance each and the same relative one; the sum is then held to the whole tolerance,
// with what the rounding of the point costs in its estimate. The work area serves each side in
// turn and is left with the upper side's pieces.
[[gnu::noinline]] Outcome integrate_sides(const automatic::Integrand &integrand, double lo,
                                          double hi, const Tolerance &tolerance,
                                          const kestrum_options *options,
                                          const automatic::Pole &pole, Area &area, int splits) {
  Outcome sum{KESTRUM_OK, 0.0, pole.rounding};
  double magnitude = 0.0;
  for (const auto &[from, to] : {std::pair{lo, pole.at}, std::pair{pole.at, hi}}) {
    const Tolerance side{tolerance.epsabs > 0.0 ? 0.5 * tolerance.epsabs : tolerance.epsabs,
                         tolerance.epsrel, automatic::floor_share_on(from, to)};
    const Outcome part = integrate_upward(integrand, from, to, side, options, area, splits);
    if (part.status == KESTRUM_NOT_FINITE) return part;
    sum.result += part.result;
    sum.estimate += part.estimate;
    magnitude += std::fabs(part.result);
    if (part.status == KESTRUM_DIVERGENT || part.status == KESTRUM_OVERFLOW) {
      return {part.status, sum.result, kInf};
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

// Method 3 on lo < hi, both not NaN, in the given area; splits is how many more times an interior
// singularity may split a range.
Outcome integrate_upward(const automatic::Integrand &integrand, double lo, double hi,
                         const Tolerance &tolerance, const kestrum_options *options, Area &area,
                         int splits) {
  // 1. One application in x on a finite range that it fits. It calls nothing on a range that it
  // does not fit, which is where NaN, equal and infinite limits go. An integrand that takes the
  // distances to the ends says that its trouble lies there: the levels start at once.
  First first;
  const bool in_x =
      !integrand.distances && automatic::apply_first(integrand, lo, hi, first.whole, first.values);
  if (in_x) {
    // The rule's integral of |f| has positive weights: it is finite when every value is, unless
    // finite values overflow it, which is the integral's overflow, not the integrand's fault.
    if (!std::isfinite(first.whole.resabs)) {
      if (!automatic::all_finite(first.values, automatic::kFirstPoints)) {
        return {KESTRUM_NOT_FINITE, kNaN, kNaN};
      }
      return {KESTRUM_OVERFLOW, first.whole.result, kInf};
    }
    // Values that are all exactly 0 confirm nothing: the levels look toward both ends. (A
    // positive integral of |f| shows a value that is not, without a look at each.)
    if ((first.whole.resabs > 0.0 || !automatic::all_zero(first.values)) &&
        automatic::meets(tolerance, first.whole.abserr, first.whole.result, first.whole.resabs)) {
      return {KESTRUM_OK, first.whole.result,
              automatic::floored(first.whole.abserr, first.whole.resabs, tolerance.floor_share)};
    }
  } else if (lo == hi) {
    return {KESTRUM_OK, 0.0, 0.0};
  }
  const Start start =
      !in_x ? Start::kLevels
      : !automatic::all_zero(first.values) && automatic::trouble_inside(first.values)
          ? Start::kBisectionInX
          : Start::kLevelsAfterFirst;
  // An interior singularity that the values point to splits the range there.
  if (in_x && !automatic::all_zero(first.values) && !integrand.distances && splits > 0) {
    const automatic::Pole pole = automatic::locate_pole(integrand, lo, hi, first.values);
    if (pole.not_finite) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
    if (pole.found) {
      return integrate_sides(integrand, lo, hi, tolerance, options, pole, area, splits - 1);
    }
    // A kink or a jump inside splits it there too; where its place is a little off, the side
    // that holds it says so in its estimate.
    const automatic::BreakPoint point = automatic::locate_break(integrand, lo, hi, first.values);
    if (point.not_finite) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
    if (point.found) {
      return integrate_sides(integrand, lo, hi, tolerance, options,
                             {.found = true, .at = point.at, .rounding = 0.0}, area, splits - 1);
    }
  }
  const Outcome further = integrate_further(integrand, lo, hi, tolerance, start, first, area);
  // 4. On a half-line that neither the levels nor bisection could finish, an oscillating tail.
  if (!oscillating_tail_may_follow(integrand, lo, hi, further.status)) return further;
  return with_oscillating_tail(integrand, lo, hi, options, area, further);
}

}  // namespace

// Flattened, so that the first application's rule sums are inlined here: a call that the first
// application ends costs little more than the rule.
[[gnu::flatten]] double automatic::integrate(const Integrand &integrand, double a, double b,
                                             const kestrum_options *options, int32_t *status,
                                             double *abserr, size_t work_size, void *work) {
  // On a finite range the rounding floor counts the rounding of the abscissae too.
  const Tolerance tolerance{options->epsabs, options->epsrel,
                            automatic::floor_share_on(std::fmin(a, b), std::fmax(a, b))};
  const bool area_refused = work != nullptr
                                ? misaligned_for_double(work) || work_size < sizeof(subinterval)
                                : options->interval_limit == 0;
  // A NaN tolerance can be neither met nor judged, so it is refused with the rest.
  const bool nan_tolerance = std::isnan(tolerance.epsabs) || std::isnan(tolerance.epsrel);
  if (tolerance_rejected(tolerance.epsabs, tolerance.epsrel) || nan_tolerance ||
      options->rule_points != 0 || area_refused) {
    return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);
  }

  // Integrate upward; exchanged limits negate the result only.
  const bool reversed = a > b;
  const double lo = reversed ? b : a, hi = reversed ? a : b;
  const auto end = [&](Outcome out) {
    // Finite values whose integral, or a partial sum of it, overflows: never a success, and not
    // the integrand's fault. (An infinite estimate with a finite result is an honest one, except
    // beside KESTRUM_OK: there it is the integral of |f| that overflowed, and its floor with it.)
    const bool judged = out.status != KESTRUM_NOT_FINITE && out.status != KESTRUM_DIVERGENT &&
                        out.status != KESTRUM_NO_MEMORY;
    const bool overflowed = !std::isfinite(out.result) || std::isnan(out.estimate) ||
                            (out.status == KESTRUM_OK && !std::isfinite(out.estimate));
    if (judged && overflowed) {
      out = {KESTRUM_OVERFLOW, out.result, kInf};
    }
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
  return end(integrate_upward(integrand, lo, hi, tolerance, options, area, kSplits));
}

double integrate_automatic(const kestrum_integrand *integrand, double a, double b,
                           const kestrum_options *options, int32_t *status, double *abserr,
                           size_t work_size, void *work) {
  return automatic::integrate(automatic::plain_integrand(integrand), a, b, options, status, abserr,
                              work_size, work);
}

}  // namespace kestrum

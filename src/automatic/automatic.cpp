// Method 3, automatic. On a finite range, one 21-point application first: a smooth integrand
// ends there, and when it does not, its values tell whether the trouble is inside the range
// (bisection of x follows at once) or at an end. Otherwise, and always on an infinite range, a
// double-exponential change of variable and trapezoidal levels whose step halves, each level's
// new points one batch. Where the levels stop converging double-exponentially, bisection. Values
// that are not finite end the call with the batch that returned them; an integral that appears
// not to exist ends it as divergent.
//
// Files: first (the first application, and where its values put the trouble), transform (the
// changes of variable), levels (the trapezoidal levels, truncation and divergence), bisection
// (the Gauss-Kronrod phase), estimate (the acceptance test).
#include <cmath>
#include <cstdint>
#include <limits>

#include "accuracy.h"
#include "bisection.h"
#include "estimate.h"
#include "first.h"
#include "levels.h"
#include "methods.h"
#include "rules/kronrod.h"
#include "transform.h"
#include "work_area.h"

namespace kestrum {
namespace {

using automatic::Rule;  // the first application's and the bisection's
using automatic::Tolerance;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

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

// Everything after the first application (whole is null when there was none): the levels and,
// if they do not converge, bisection. Out of line, so that a call that the first application
// ends stays a small function.
[[gnu::noinline]] Outcome integrate_further(const kestrum_integrand *integrand, double lo,
                                            double hi, const Tolerance &tolerance,
                                            const rules::Application *applied,
                                            const double *first_values, std::size_t interval_limit,
                                            std::size_t work_size, void *work) {
  const bool in_x = applied != nullptr;
  const rules::Application whole = in_x ? *applied : rules::Application{};

  // 2. The trapezoidal levels in t, unless the first application puts the trouble inside.
  const automatic::Transform transform(lo, hi);
  if (transform.last(1) < 0) return {KESTRUM_UNRELIABLE, 0.0, kInf};  // no double inside
  const bool levels_run = !(in_x && automatic::trouble_inside(first_values));
  automatic::LevelsOutcome levels{};
  if (levels_run) {
    // The first application's centre value, its last, is the levels' term at t = 0.
    const automatic::KnownValue centre{(lo + hi) * 0.5, first_values[automatic::kFirstPoints - 1]};
    levels = automatic::run_levels(integrand, transform, tolerance, in_x ? &centre : nullptr);
  } else {
    // The first application stands in for the levels that did not run: the first piece's
    // coarser result is its own, and a call that ends before bisection has no estimate.
    levels = {false, 0, 0.0, kInf, 0.0, 0.0, 0.0, 0.0};
  }
  const double scale = transform.scale();
  // What bisection refines, in x: the last level's sum, or the first application itself.
  const double coarse = levels_run ? levels.sum * scale : whole.result;
  const double abs_integral = levels_run ? levels.abs_sum * scale : whole.resabs;
  const auto report_levels = [&](int32_t status) {
    if (status == KESTRUM_NOT_FINITE) return Outcome{status, kNaN, kNaN};
    return Outcome{status, coarse, automatic::floored(levels.estimate * scale, abs_integral)};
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
  const bool x_pieces =
      in_x && !(levels_run && levels.truncation * scale > automatic::rounding_floor(abs_integral));
  const uint64_t capacity = work != nullptr ? work_size / sizeof(subinterval) : interval_limit;
  const uint64_t first = x_pieces ? 1 : automatic::pieces_in_t(levels);
  const double truncation = x_pieces ? 0.0 : in_x ? 2.0 * levels.truncation : levels.truncation;
  if (!automatic::meets(tolerance, truncation * scale, coarse, abs_integral) || first == 0 ||
      first > capacity) {
    return report_levels(KESTRUM_LIMIT_REACHED);
  }
  OwnWorkArea own;
  if (work == nullptr) {
    work = own.allocate(interval_limit, sizeof(subinterval));
    if (work == nullptr) return report_levels(KESTRUM_NO_MEMORY);
  }
  auto *pieces = static_cast<subinterval *>(work);
  automatic::Seed seed;
  if (x_pieces) {
    pieces[0] = {lo, hi, whole.result, whole.abserr};
    seed = {coarse, 0.0, abs_integral, 1.0};
  } else {
    if (!automatic::apply_pieces_in_t(integrand, transform, levels, pieces)) {
      return {KESTRUM_NOT_FINITE, kNaN, kNaN};
    }
    seed = {levels.sum, truncation, levels.abs_sum, scale};
  }
  const automatic::BisectionOutcome bisection = automatic::run_bisection(
      integrand, x_pieces ? nullptr : &transform, tolerance, seed, pieces, first, capacity);
  if (bisection.status == KESTRUM_NOT_FINITE) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
  return {bisection.status, bisection.result * seed.scale,
          automatic::floored(bisection.estimate * seed.scale, seed.abs_integral * seed.scale)};
}

}  // namespace

// Flattened, so that the first application's rule sums are inlined here: a call that the first
// application ends costs little more than the rule.
[[gnu::flatten]] double integrate_automatic(const kestrum_integrand *integrand, double a, double b,
                                            const kestrum_options *options, int32_t *status,
                                            double *abserr, size_t work_size, void *work) {
  const Tolerance tolerance{options->epsabs, options->epsrel};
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
    // the integrand's fault. (An infinite estimate with a finite result is an honest one.)
    const bool judged = out.status != KESTRUM_NOT_FINITE && out.status != KESTRUM_DIVERGENT &&
                        out.status != KESTRUM_NO_MEMORY;
    if (judged && !(std::isfinite(out.result) && !std::isnan(out.estimate))) {
      out = {KESTRUM_OVERFLOW, out.result, kInf};
    }
    return report(status, abserr, out.status, out.estimate, reversed ? -out.result : out.result);
  };

  // 1. One application in x on a finite range that it fits. It calls nothing on a range that it
  // does not fit, which is where NaN, equal and infinite limits go.
  rules::Application whole;
  double values[automatic::kFirstPoints];
  const bool in_x = automatic::apply_first(integrand, lo, hi, whole, values);
  if (in_x) {
    // The rule's integral of |f| has positive weights: it is finite when every value is, unless
    // finite values overflow it, which is the integral's overflow, not the integrand's fault.
    if (!std::isfinite(whole.resabs)) {
      if (!automatic::all_finite(values, automatic::kFirstPoints)) {
        return end({KESTRUM_NOT_FINITE, kNaN, kNaN});
      }
      return end({KESTRUM_OVERFLOW, whole.result, kInf});
    }
    if (automatic::meets(tolerance, whole.abserr, whole.result, whole.resabs)) {
      return end({KESTRUM_OK, whole.result, whole.abserr});
    }
  } else {
    if (std::isnan(a) || std::isnan(b)) return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);
    if (a == b) return report(status, abserr, KESTRUM_OK, 0, 0);
  }
  return end(integrate_further(integrand, lo, hi, tolerance, in_x ? &whole : nullptr, values,
                               options->interval_limit, work_size, work));
}

}  // namespace kestrum

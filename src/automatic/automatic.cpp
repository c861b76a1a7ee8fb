// Method 3, automatic. On a finite range, one 21-point application first: a smooth integrand
// ends there. Otherwise, and always on an infinite range, a double-exponential change of
// variable and trapezoidal levels whose step halves, each level's new points one batch. Where
// the levels stop converging double-exponentially, bisection of the transformed range. Values
// that are not finite end the call with the batch that returned them; an integral that appears
// not to exist ends it as divergent.
//
// Files: transform (the changes of variable), levels (the trapezoidal levels, truncation and
// divergence), bisection (the Gauss-Kronrod phase), estimate (the acceptance test).
#include <cmath>
#include <cstdint>
#include <limits>

#include "accuracy.h"
#include "bisection.h"
#include "estimate.h"
#include "levels.h"
#include "methods.h"
#include "rules/kronrod.h"
#include "transform.h"
#include "work_area.h"

namespace kestrum {
namespace {

using automatic::Tolerance;
using FirstRule = rules::GaussKronrod<21>;  // the bisection's rule too, as rule_fits assumes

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

// The integral over lo < hi.
Outcome integrate(const kestrum_integrand *integrand, double lo, double hi,
                  const Tolerance &tolerance, std::size_t interval_limit, std::size_t work_size,
                  void *work) {
  // 1. One application in x on a finite range.
  const bool in_x = std::isfinite(lo) && std::isfinite(hi) && automatic::rule_fits(lo, hi);
  rules::Application whole{};
  if (in_x) {
    whole = rules::apply_rule<FirstRule>(integrand, lo, hi);
    // The rule's integral of |f| has positive weights: it is finite exactly when every value is,
    // unless values near the largest double overflow it, which no estimate could bound either.
    if (!std::isfinite(whole.resabs)) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
    if (automatic::meets(tolerance, whole.abserr, whole.result, whole.resabs)) {
      return {KESTRUM_OK, whole.result, whole.abserr};
    }
  }

  // 2. The trapezoidal levels in t.
  const automatic::Transform transform(lo, hi);
  if (transform.last(1) < 0) return {KESTRUM_UNRELIABLE, 0.0, kInf};  // no double inside
  const automatic::LevelsOutcome levels = automatic::run_levels(integrand, transform, tolerance);
  const double scale = transform.scale();
  const auto report_levels = [&](int32_t status) {
    if (status == KESTRUM_NOT_FINITE) return Outcome{status, kNaN, kNaN};
    return Outcome{status, levels.sum * scale,
                   automatic::floored(levels.estimate * scale, levels.abs_sum * scale)};
  };
  if (levels.finished) return report_levels(levels.status);

  // 3. Bisection: in x from the first application, else of the kept t-range, in the caller's
  // area or in one allocated now. It cannot shrink the truncation of the t-range, nor start
  // without room for its first pieces.
  const uint64_t capacity = work != nullptr ? work_size / sizeof(subinterval) : interval_limit;
  const uint64_t first = in_x ? 1 : automatic::pieces_in_t(levels);
  const double truncation = in_x ? 0.0 : levels.truncation;
  if (!automatic::meets(tolerance, truncation * scale, levels.sum * scale,
                        levels.abs_sum * scale) ||
      first == 0 || first > capacity) {
    return report_levels(KESTRUM_LIMIT_REACHED);
  }
  OwnWorkArea own;
  if (work == nullptr) {
    work = own.allocate(interval_limit, sizeof(subinterval));
    if (work == nullptr) return report_levels(KESTRUM_NO_MEMORY);
  }
  auto *pieces = static_cast<subinterval *>(work);
  automatic::Seed seed;
  if (in_x) {
    pieces[0] = {lo, hi, whole.result, whole.abserr};
    seed = {levels.sum * scale, 0.0, levels.abs_sum * scale, 1.0};
  } else {
    if (!automatic::apply_pieces_in_t(integrand, transform, levels, pieces)) {
      return {KESTRUM_NOT_FINITE, kNaN, kNaN};
    }
    seed = {levels.sum, levels.truncation, levels.abs_sum, scale};
  }
  const automatic::BisectionOutcome bisection = automatic::run_bisection(
      integrand, in_x ? nullptr : &transform, tolerance, seed, pieces, first, capacity);
  if (bisection.status == KESTRUM_NOT_FINITE) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
  return {bisection.status, bisection.result * seed.scale,
          automatic::floored(bisection.estimate * seed.scale, seed.abs_integral * seed.scale)};
}

}  // namespace

double integrate_automatic(const kestrum_integrand *integrand, double a, double b,
                           const kestrum_options *options, int32_t *status, double *abserr,
                           size_t work_size, void *work) {
  const Tolerance tolerance{options->epsabs, options->epsrel};
  if (tolerance_rejected(tolerance.epsabs, tolerance.epsrel) || std::isnan(a) || std::isnan(b) ||
      options->rule_points != 0 ||
      (work != nullptr && (misaligned_for_double(work) || work_size < sizeof(subinterval))) ||
      (work == nullptr && options->interval_limit == 0)) {
    return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);
  }
  if (a == b) return report(status, abserr, KESTRUM_OK, 0, 0);

  // Integrate upward; exchanged limits negate the result only.
  const bool reversed = a > b;
  const Outcome out = integrate(integrand, reversed ? b : a, reversed ? a : b, tolerance,
                                options->interval_limit, work_size, work);
  return report(status, abserr, out.status, out.estimate, reversed ? -out.result : out.result);
}

}  // namespace kestrum

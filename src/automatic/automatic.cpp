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
#include <cstdlib>
#include <limits>
#include <memory>

#include "accuracy.h"
#include "bisection.h"
#include "estimate.h"
#include "levels.h"
#include "methods.h"
#include "rules/kronrod.h"
#include "transform.h"

namespace kestrum {
namespace {

using automatic::Tolerance;
using FirstRule = rules::GaussKronrod<21>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A caller's work record and the bisection's piece are one layout.
static_assert(sizeof(kestrum_piece) == sizeof(subinterval));
static_assert(offsetof(kestrum_piece, t_from) == offsetof(subinterval, a));
static_assert(offsetof(kestrum_piece, t_to) == offsetof(subinterval, b));
static_assert(offsetof(kestrum_piece, result) == offsetof(subinterval, result));
static_assert(offsetof(kestrum_piece, error) == offsetof(subinterval, error));
static_assert(automatic::kLargestBatch == KESTRUM_AUTOMATIC_LARGEST_BATCH);

struct Outcome {
  int32_t status;
  double result;
  double estimate;
};

// The caller's integrand, with a note of any value that is not finite.
struct Checked {
  const kestrum_integrand *f;
  bool not_finite = false;

  static void evaluate(void *context, std::size_t n, const double *x, double *y) {
    auto *self = static_cast<Checked *>(context);
    if (!automatic::evaluate_batch(self->f, n, x, y)) self->not_finite = true;
  }
};

// Whether the 21-point rule's abscissae on [lo, hi] all lie strictly inside: not on a range so
// wide that its length overflows, nor so narrow that its outer nodes round onto the limits.
bool first_application_fits(double lo, double hi) {
  const double mid = (lo + hi) * 0.5, h = (hi - lo) * 0.5;
  double outermost = 0.0;
  for (std::size_t i = 0; i < FirstRule::n; ++i) {
    outermost = FirstRule::nodes[i] > outermost ? FirstRule::nodes[i] : outermost;
  }
  return std::isfinite(mid) && std::isfinite(h) && lo < mid - h * outermost &&
         mid + h * outermost < hi;
}

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

// The integral over lo < hi.
Outcome integrate(const kestrum_integrand *integrand, double lo, double hi,
                  const Tolerance &tolerance, std::size_t interval_limit, std::size_t work_size,
                  void *work) {
  // 1. One application in x on a finite range.
  const bool finite = std::isfinite(lo) && std::isfinite(hi);
  if (finite && first_application_fits(lo, hi)) {
    Checked checked{integrand};
    const kestrum_integrand f = {Checked::evaluate, &checked};
    const rules::Application whole = rules::apply_rule<FirstRule>(&f, lo, hi);
    if (checked.not_finite) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
    if (automatic::meets(tolerance, whole.abserr, whole.result, whole.resabs)) {
      return {KESTRUM_OK, whole.result, whole.abserr};
    }
  }

  // 2. The trapezoidal levels in t.
  const automatic::Transform transform(lo, hi);
  if (transform.last(1) < 0) return {KESTRUM_UNRELIABLE, 0.0, kInf};  // no double inside
  const automatic::LevelsOutcome levels = automatic::run_levels(integrand, transform, tolerance);
  const double scale = transform.scale();
  const auto scaled = [&](int32_t status, double result, double estimate) {
    if (status == KESTRUM_NOT_FINITE) return Outcome{status, kNaN, kNaN};
    return Outcome{status, result * scale,
                   automatic::floored(estimate * scale, levels.abs_sum * scale)};
  };
  if (levels.finished) return scaled(levels.status, levels.sum, levels.estimate);

  // 3. Bisection of the kept t-range, in the caller's area or one allocated now.
  const uint64_t capacity = work != nullptr ? work_size / sizeof(subinterval) : interval_limit;
  const int pieces = automatic::initial_pieces(levels);
  // Bisection cannot shrink the truncation, nor start without room for its first pieces.
  const bool truncation_met = automatic::meets(tolerance, levels.truncation * scale,
                                               levels.sum * scale, levels.abs_sum * scale);
  if (!truncation_met || pieces == 0 || static_cast<uint64_t>(pieces) > capacity) {
    return scaled(KESTRUM_LIMIT_REACHED, levels.sum, levels.estimate);
  }
  std::unique_ptr<void, FreeDeleter> own;
  if (work == nullptr) {
    // A byte count that does not fit is a failed allocation, never a smaller area.
    if (interval_limit <= std::numeric_limits<size_t>::max() / sizeof(subinterval)) {
      own.reset(std::malloc(interval_limit * sizeof(subinterval)));
    }
    if (own == nullptr) return scaled(KESTRUM_NO_MEMORY, levels.sum, levels.estimate);
    work = own.get();
  }
  const automatic::BisectionOutcome bisection = automatic::run_bisection(
      integrand, transform, tolerance, levels, static_cast<subinterval *>(work), capacity);
  return scaled(bisection.status, bisection.result, bisection.estimate);
}

}  // namespace

double integrate_automatic(const kestrum_integrand *integrand, double a, double b,
                           const kestrum_options *options, int32_t *status, double *abserr,
                           size_t work_size, void *work) {
  const Tolerance tolerance{options->epsabs, options->epsrel};
  const bool misaligned = reinterpret_cast<std::uintptr_t>(work) % alignof(double) != 0;
  if (tolerance_rejected(tolerance.epsabs, tolerance.epsrel) || std::isnan(a) || std::isnan(b) ||
      options->rule_points != 0 ||
      (work != nullptr && (misaligned || work_size < sizeof(subinterval))) ||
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

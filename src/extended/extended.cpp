// kestrum_integrate_extended: refuses what it cannot run before anything is called, then
// integrates segment after segment with method 3 and sums them in order; an oscillating factor
// on an infinite range goes to the oscillatory integrals' levels instead.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "automatic/automatic.h"
#include "automatic/batch.h"
#include "factor.h"
#include "infinite_range.h"
#include "kestrum.h"
#include "methods.h"
#include "segment_sum.h"
#include "subinterval_heap.h"
#include "work_area.h"

namespace kestrum {
namespace {

// The records callers rely on, as laid out on a 64-bit platform.
static_assert(sizeof(void *) != 8 || sizeof(kestrum_problem) == 96);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_problem, a) == 24);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_problem, components) == 40);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_problem, distances) == 56);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_problem, breakpoint_count) == 64);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_problem, breakpoints) == 72);
static_assert(sizeof(void *) != 8 || KESTRUM_PROBLEM_SIZE_WITHOUT_FACTOR == 80);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_problem, frequency) == 88);
static_assert(sizeof(void *) != 8 || sizeof(kestrum_report) == 40);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_report, status) == 8);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_report, error_norm) == 16);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_report, calls) == 32);
static_assert(offsetof(kestrum_problem, size) == 0 && offsetof(kestrum_report, size) == 0);

// The caller's callback as kestrum_integrate's kind, counted: for methods 0 to 2, and for the
// oscillatory levels.
struct Plain {
  const kestrum_problem *problem;
  uint64_t evaluations = 0;
  uint64_t calls = 0;

  static void evaluate(void *context, std::size_t n, const double *x, double *y) {
    auto *self = static_cast<Plain *>(context);
    ++self->calls;
    self->evaluations += n;
    self->problem->evaluate(self->problem->context, n, x, nullptr, nullptr, y);
  }
};

// The caller's callback with the oscillating factor multiplied into each batch, for a finite
// range.
struct WithFactor {
  const kestrum_problem *problem;
  extended::Factor factor;

  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    const auto *self = static_cast<const WithFactor *>(context);
    self->problem->evaluate(self->problem->context, n, x, xa, xb, y);
    extended::multiply_factor(self->factor, n, x, self->problem->components, y);
  }
};

using extended::Sum;

// The end of segment k of the problem's range [lo, hi], k = 0 to breakpoint_count + 1.
double segment_end(const kestrum_problem *problem, double lo, double hi, uint64_t k) {
  return k == 0 ? lo : k > problem->breakpoint_count ? hi : problem->breakpoints[k - 1];
}

// Method 3 on each segment in turn, summed as segments are.
Sum integrate_segments(const kestrum_problem *problem, const kestrum_options *options,
                       const automatic::Integrand &integrand, double lo, double hi,
                       std::size_t work_size, void *work) {
  const uint64_t segments = problem->breakpoint_count + 1;
  const kestrum_options shared = extended::segment_options(*options, segments);
  extended::SegmentSum sum;
  for (uint64_t k = 0; k < segments; ++k) {
    int32_t status = KESTRUM_OK;
    double estimate = 0.0;
    const double value = automatic::integrate(integrand, segment_end(problem, lo, hi, k),
                                              segment_end(problem, lo, hi, k + 1), &shared, &status,
                                              &estimate, work_size, work);
    if (status == KESTRUM_BAD_ARGUMENT) return {status, 0.0, 0.0};
    if (!sum.add(status, value, estimate)) break;
  }
  return sum.finish(*options);
}

// Writes the report's fields that lie within its size.
void write_report(kestrum_report *report, const Sum &sum, uint64_t segments, uint64_t evaluations,
                  uint64_t calls) {
  if (report == nullptr) return;
  const auto within = [report](std::size_t offset, std::size_t bytes) {
    return report->size >= offset + bytes;
  };
  if (within(offsetof(kestrum_report, status), sizeof report->status)) report->status = sum.status;
  if (within(offsetof(kestrum_report, segments), sizeof report->segments)) {
    report->segments = static_cast<int32_t>(segments);
  }
  if (within(offsetof(kestrum_report, error_norm), sizeof report->error_norm)) {
    report->error_norm = sum.estimate;
  }
  if (within(offsetof(kestrum_report, evaluations), sizeof report->evaluations)) {
    report->evaluations = evaluations;
  }
  if (within(offsetof(kestrum_report, calls), sizeof report->calls)) report->calls = calls;
}

}  // namespace
}  // namespace kestrum

extern "C" KESTRUM_API int32_t kestrum_integrate_extended(const kestrum_problem *problem,
                                                          const kestrum_options *options,
                                                          double *values, double *errors,
                                                          kestrum_report *report, size_t work_size,
                                                          void *work) {
  using namespace kestrum;
  if (kestrum_problem_refusal(problem) != nullptr || options == nullptr || values == nullptr ||
      errors == nullptr) {
    return KESTRUM_BAD_ARGUMENT;
  }
  if (options->method < KESTRUM_METHOD_NONADAPTIVE || options->method > KESTRUM_METHOD_AUTOMATIC) {
    return KESTRUM_FAILED;
  }
  const extended::Factor factor = extended::factor_of(problem);
  const bool extended = problem->breakpoint_count != 0 || problem->distances != 0 || factor.present;
  if (extended && options->method != KESTRUM_METHOD_AUTOMATIC) return KESTRUM_BAD_ARGUMENT;
  const uint64_t segments = problem->breakpoint_count + 1;
  uint64_t evaluations = 0, calls = 0;
  Sum sum{};
  if (factor.present && (std::isinf(problem->a) || std::isinf(problem->b))) {
    // The oscillatory levels on a half-line or on both halves of the real line.
    Plain counted{problem};
    const kestrum_integrand plain{Plain::evaluate, &counted};
    sum = extended::integrate_infinite_range(problem, factor, &plain, options, work_size, work);
    if (sum.status == KESTRUM_BAD_ARGUMENT) return sum.status;
    evaluations = counted.evaluations;
    calls = counted.calls;
  } else if (options->method != KESTRUM_METHOD_AUTOMATIC) {
    Plain counted{problem};
    const kestrum_integrand plain{Plain::evaluate, &counted};
    sum.value = kestrum_integrate(&plain, problem->a, problem->b, options, &sum.status,
                                  &sum.estimate, work_size, work);
    if (sum.status == KESTRUM_BAD_ARGUMENT) return sum.status;
    evaluations = counted.evaluations;
    calls = counted.calls;
  } else {
    WithFactor with_factor{problem, factor};
    const automatic::Integrand integrand{
        .plain = nullptr,
        .extended = factor.present ? &WithFactor::evaluate : problem->evaluate,
        .context = factor.present ? &with_factor : problem->context,
        .distances = problem->distances != 0};
    if (segments == 1) {
      // One segment is method 3's own call.
      sum.value = automatic::integrate(integrand, problem->a, problem->b, options, &sum.status,
                                       &sum.estimate, work_size, work);
      if (sum.status == KESTRUM_BAD_ARGUMENT) return sum.status;
    } else {
      // The segments share one work area: the caller's, or one allocated once, before the
      // first segment, after the options have passed.
      OwnWorkArea own;
      if (work == nullptr) {
        if (kestrum_refusal(options, problem->a, problem->b) != nullptr) {
          return KESTRUM_BAD_ARGUMENT;
        }
        work = own.allocate(options->interval_limit, sizeof(subinterval));
        work_size = options->interval_limit * sizeof(subinterval);
      }
      const bool reversed = problem->a > problem->b;
      const double lo = reversed ? problem->b : problem->a;
      const double hi = reversed ? problem->a : problem->b;
      sum = work == nullptr
                ? Sum{.status = KESTRUM_NO_MEMORY, .value = 0.0, .estimate = 0.0}
                : integrate_segments(problem, options, integrand, lo, hi, work_size, work);
      if (sum.status == KESTRUM_BAD_ARGUMENT) return sum.status;
      if (reversed) sum.value = -sum.value;
    }
    evaluations = integrand.evaluations;
    calls = integrand.calls;
  }
  values[0] = sum.value;
  errors[0] = sum.estimate;
  write_report(report, sum, segments, evaluations, calls);
  return sum.status;
}

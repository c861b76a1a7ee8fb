// kestrum_integrate_extended: refuses what it cannot run before anything is called, then
// integrates segment after segment with method 3 and sums them in order; an oscillating factor
// on an infinite range goes to the oscillatory integrals' levels instead.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "automatic/automatic.h"
#include "automatic/batch.h"
#include "automatic/de_tables.h"
#include "automatic/lanes.h"
#include "automatic/values.h"
#include "factor.h"
#include "infinite_range.h"
#include "kestrum.h"
#include "lane_sum.h"
#include "methods.h"
#include "range.h"
#include "refusal.h"
#include "segment_sum.h"
#include "subinterval_heap.h"
#include "work_area.h"
#include "zero_segment.h"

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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
// range. The factor is the caller's, referred to: a copy of it, built and read back in one piece
// at every call, stalls on the stores it was made of.
struct WithFactor {
  const kestrum_problem *problem;
  const extended::Factor &factor;

  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    const auto *self = static_cast<const WithFactor *>(context);
    self->problem->evaluate(self->problem->context, n, x, xa, xb, y);
    if (self->problem->complex_values == 0) {
      extended::multiply_factor(self->factor, n, x, self->problem->components, y);
      return;
    }
    // Complex components: the factor at each abscissa multiplies both parts.
    double at[automatic::kLargestBatch];
    for (std::size_t i = 0; i < n; ++i) at[i] = 1.0;
    extended::multiply_factor(self->factor, n, x, 1, at);
    for (std::size_t k = 0; k < self->problem->components; ++k) {
      double *row = y + 2 * k * n;
      for (std::size_t i = 0; i < n; ++i) {
        row[2 * i] *= at[i];
        row[2 * i + 1] *= at[i];
      }
    }
  }
};

// Method 3's integrand for the problem: the caller's callback, with the factor multiplied into
// each batch when there is one.
automatic::Integrand integrand_of(const WithFactor &with_factor) {
  const kestrum_problem *problem = with_factor.problem;
  const bool factor = with_factor.factor.present;
  return {.plain = nullptr,
          .extended = factor ? &WithFactor::evaluate : problem->evaluate,
          .context = factor ? const_cast<WithFactor *>(&with_factor) : problem->context,
          .distances = problem->distances != 0};
}

using extended::Sum;

// The end of segment k of the problem's range [lo, hi], k = 0 to breakpoint_count + 1.
double segment_end(const kestrum_problem *problem, double lo, double hi, uint64_t k) {
  return k == 0 ? lo : k > problem->breakpoint_count ? hi : problem->breakpoints[k - 1];
}

// Method 3 on each segment in turn, summed as segments are; a segment 0 at every sample beside
// one that is not counts as 0 (zero_segment.h).
Sum integrate_segments(const kestrum_problem *problem, const kestrum_options *options,
                       const automatic::Integrand &integrand, double lo, double hi,
                       std::size_t work_size, void *work) {
  double first[extended::kProbePoints], confirming[extended::kConfirmingPoints];
  extended::SegmentCallback callback(integrand, 1, first, confirming);
  extended::ZeroSegments zeros(callback, true);
  const auto segment = [&](uint64_t k, const kestrum_options &shared) {
    const double from = segment_end(problem, lo, hi, k), to = segment_end(problem, lo, hi, k + 1);
    Sum sum{.status = KESTRUM_OK, .value = 0.0, .estimate = 0.0};
    const auto method_3 = [&](const automatic::Integrand &f) {
      sum.value =
          automatic::integrate(f, from, to, &shared, &sum.status, &sum.estimate, work_size, work);
      return sum.status;
    };
    const auto zero = [&sum] { sum = {.status = KESTRUM_OK, .value = 0.0, .estimate = 0.0}; };
    zeros.integrate(from, to, shared, method_3, zero);
    return sum;
  };
  return zeros.sum(
      [&] { return extended::sum_of_segments(problem->breakpoint_count + 1, *options, segment); });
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

// Several lanes segment after segment: segment(k, shared) integrates segment k of segments to
// the shared options, leaving the lanes' values in area.sum and the components' estimates in
// area.estimate; summed with the segments' rule as for one value, in the lanes' norm. The lanes'
// totals in area.total, the components' estimates in area.total_estimate.
template <class Segment>
int32_t integrate_lane_segments(uint64_t segments, const kestrum_options *options,
                                const automatic::Lanes &lanes, const automatic::LaneArea &area,
                                Segment segment) {
  extended::LaneTotals totals(lanes, area, segment);
  return extended::sum_segments(totals, segments, *options);
}

// The bytes of a lane call's area that the oscillatory levels keep, before the lane area.
std::size_t tail_bytes(const automatic::Lanes &lanes) {
  return sizeof(double) * KESTRUM_EXTENDED_FACTOR_DOUBLES_PER_LANE * lanes.lanes();
}

// Several components or complex values: the lane area (the caller's, or one allocated now), the
// segments (with a factor on an infinite range: the half-line, or the real line's halves
// (-inf, 0] and [0, inf), by the oscillatory levels), and the outputs.
int32_t integrate_lanes(const kestrum_problem *problem, const kestrum_options *options,
                        double *values, double *errors, kestrum_report *report,
                        std::size_t work_size, void *work) {
  const extended::Factor factor = extended::factor_of(problem);
  const extended::Range range = extended::ordered_range(problem);
  const double lo = range.lo, hi = range.hi;
  // Equal infinite limits are an empty range: method 3's segment, which calls nothing.
  const bool oscillatory = factor.present && (std::isinf(lo) || std::isinf(hi)) && lo != hi;
  // The levels run before any finite part meets the options: a caller's area (interval_limit not
  // read) must pass them first.
  kestrum_options checked = *options;
  if (work != nullptr) checked.interval_limit = 1;
  if (kestrum_refusal(&checked, problem->a, problem->b) != nullptr &&
      (work == nullptr || oscillatory)) {
    return KESTRUM_BAD_ARGUMENT;
  }
  const automatic::Lanes lanes{.components = static_cast<std::size_t>(problem->components),
                               .complex_values = problem->complex_values != 0,
                               .norm = problem->norm};
  OwnWorkArea own;
  if (work != nullptr) {
    if (misaligned_for_double(work)) return KESTRUM_BAD_ARGUMENT;
  } else {
    work_size = kestrum_extended_work_size(problem, options);
    if (work_size == 0) return KESTRUM_BAD_ARGUMENT;
    work = own.allocate(work_size, 1);
  }
  // With the factor on an infinite range, the levels' doubles first.
  const std::size_t levels_bytes = oscillatory ? tail_bytes(lanes) : 0;
  if (work != nullptr && work_size < levels_bytes) return KESTRUM_BAD_ARGUMENT;
  double *tail_block = static_cast<double *>(work);
  const automatic::LaneArea area =
      work == nullptr ? automatic::LaneArea{}
                      : automatic::lane_area(lanes, static_cast<char *>(work) + levels_bytes,
                                             work_size - levels_bytes);
  if (work != nullptr && area.capacity == 0) return KESTRUM_BAD_ARGUMENT;
  const WithFactor with_factor{problem, factor};
  const automatic::Integrand integrand = integrand_of(with_factor);
  Plain counted{problem};
  const kestrum_integrand plain{Plain::evaluate, &counted};
  const std::size_t l_count = lanes.lanes(), m = lanes.components;
  // The probe's values wait in the levels' terms, its confirming ones in the batch's values.
  static_assert(2 * (automatic::kMaxIndex + 1) >= extended::kProbePoints &&
                automatic::kLargestBatch >= extended::kConfirmingPoints);
  extended::SegmentCallback callback(integrand, l_count, area.terms, area.values);
  extended::ZeroSegments zeros(callback, problem->breakpoint_count != 0);
  const auto segment = [&](uint64_t k, const kestrum_options &shared) {
    const double from = segment_end(problem, lo, hi, k), to = segment_end(problem, lo, hi, k + 1);
    const auto method_3 = [&](const automatic::Integrand &f) {
      return automatic::integrate_lanes(f, lanes, area, from, to, &shared);
    };
    const auto zero = [&] {
      for (std::size_t l = 0; l < l_count; ++l) area.sum[l] = 0.0;
      for (std::size_t c = 0; c < m; ++c) area.estimate[c] = area.abs[c] = 0.0;
    };
    return zeros.integrate(from, to, shared, method_3, zero);
  };
  // The half-line, or the real line's halves in order.
  const bool whole_line = std::isinf(lo) && std::isinf(hi);
  const auto half_line = [&](uint64_t k, const kestrum_options &shared) {
    const bool lower = whole_line ? k == 0 : std::isinf(lo);
    const OscillatoryProblem half{.integrand = &plain,
                                  .limit = whole_line ? 0.0
                                           : lower    ? hi
                                                      : lo,
                                  .side = lower ? HalfLine::kLower : HalfLine::kUpper,
                                  .factor = factor.kind,
                                  .frequency = factor.frequency,
                                  .epsabs = shared.epsabs,
                                  .epsrel = shared.epsrel,
                                  .interval_limit = shared.interval_limit,
                                  .work_size = 0,
                                  .work = nullptr};
    return integrate_oscillatory(half, lanes, area, tail_block);
  };
  const auto segments = [&] {
    return integrate_lane_segments(problem->breakpoint_count + 1, options, lanes, area, segment);
  };
  int32_t status = KESTRUM_NO_MEMORY;
  if (work != nullptr) {
    status = oscillatory
                 ? integrate_lane_segments(whole_line ? 2 : 1, options, lanes, area, half_line)
                 : zeros.sum(segments);
    if (status == KESTRUM_BAD_ARGUMENT) return status;
  }
  double norm = 0.0;
  if (work != nullptr) {
    for (std::size_t l = 0; l < l_count; ++l) {
      values[l] = range.reversed ? -area.total[l] : area.total[l];
    }
    for (std::size_t k = 0; k < m; ++k) errors[k] = area.total_estimate[k];
    norm = lanes.norm_of(area.total_estimate);
    if (std::isnan(norm)) norm = kNaN;
  } else {
    for (std::size_t l = 0; l < l_count; ++l) values[l] = 0.0;
    for (std::size_t k = 0; k < m; ++k) errors[k] = 0.0;
  }
  write_report(report, Sum{.status = status, .value = 0.0, .estimate = norm},
               problem->breakpoint_count + 1,
               oscillatory ? counted.evaluations : integrand.evaluations,
               oscillatory ? counted.calls : integrand.calls);
  return status;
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
  const bool several = problem->components != 1 || problem->complex_values != 0;
  const bool extended =
      problem->breakpoint_count != 0 || problem->distances != 0 || factor.present || several;
  if (extended && options->method != KESTRUM_METHOD_AUTOMATIC) return KESTRUM_BAD_ARGUMENT;
  if (several) return integrate_lanes(problem, options, values, errors, report, work_size, work);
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
    const WithFactor with_factor{problem, factor};
    const automatic::Integrand integrand = integrand_of(with_factor);
    if (segments == 1) {
      // One segment is method 3's own call.
      sum.value = automatic::integrate(integrand, problem->a, problem->b, options, &sum.status,
                                       &sum.estimate, work_size, work);
      if (sum.status == KESTRUM_BAD_ARGUMENT) return sum.status;
    } else {
      // The segments share one work area: the caller's, or one allocated once, before the
      // first segment, after the options have passed. What method 3 refuses of either is
      // refused before a segment is sampled.
      if (extended::refused_by_method_3(options, problem->a, problem->b, work_size, work)) {
        return KESTRUM_BAD_ARGUMENT;
      }
      OwnWorkArea own;
      if (work == nullptr) {
        work = own.allocate(options->interval_limit, sizeof(subinterval));
        work_size = options->interval_limit * sizeof(subinterval);
      }
      const auto [lo, hi, reversed] = extended::ordered_range(problem);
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

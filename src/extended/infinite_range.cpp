/*
 * Integrates a problem with its factor over a range that has an infinite limit. Arguments are
 * checked first, then the ordered limits select one half-line integral or the sum of two, and a
 * reversed range negates the value last. On the whole line both halves use one work area in turn,
 * so they must run one after the other.
 */
#include "infinite_range.h"

#include <cmath>

#include "methods.h"
#include "oscillatory/oscillatory.h"
#include "range.h"
#include "refusal.h"
#include "work_area.h"

namespace kestrum::extended {
namespace {

// The half-line on the side of limit, upward: [limit, inf) or (-inf, limit].
Sum integrate_half_line(const Factor &factor, const kestrum_integrand *f, double limit,
                        HalfLine side, const kestrum_options &options, std::size_t work_size,
                        void *work) {
  const OscillatoryProblem half{.integrand = f,
                                .limit = limit,
                                .side = side,
                                .factor = factor.kind,
                                .frequency = factor.frequency,
                                .epsabs = options.epsabs,
                                .epsrel = options.epsrel,
                                .interval_limit = options.interval_limit,
                                .work_size = work_size,
                                .work = work};
  const OscillatoryResult result = integrate_oscillatory(half);
  return {.status = result.status, .value = result.value, .estimate = result.estimate};
}

// (-inf, 0] and then [0, inf), in one work area.
Sum integrate_whole_line(const Factor &factor, const kestrum_integrand *f,
                         const kestrum_options &options, std::size_t work_size, void *work) {
  // Declared outside the branch so that it outlives both halves and a possible second pass over
  // them.
  OwnWorkArea own;
  if (work == nullptr) {
    work = own.allocate(options.interval_limit, sizeof(kestrum_piece));
    if (work == nullptr) return {.status = KESTRUM_NO_MEMORY, .value = 0.0, .estimate = 0.0};
    work_size = options.interval_limit * sizeof(kestrum_piece);
  }
  // The tolerances come from shared, not options, because they differ by pass: with epsabs 1e-6
  // the first pass gives each half 5e-7 and the full epsrel.
  const auto half = [&](uint64_t k, const kestrum_options &shared) {
    const HalfLine side = k == 0 ? HalfLine::kLower : HalfLine::kUpper;
    return integrate_half_line(factor, f, 0.0, side, shared, work_size, work);
  };
  // If both halves end OK but cancel so far that their sum misses the whole tolerance, both may be
  // integrated again, more tightly.
  return sum_of_segments(2, options, half);
}

}  // namespace

Sum integrate_infinite_range(const kestrum_problem *problem, const Factor &factor,
                             const kestrum_integrand *f, const kestrum_options *options,
                             std::size_t work_size, void *work) {
  // Comes before the test for equal limits, so bad options are refused even on an empty range.
  if (refused_by_method_3(options, problem->a, problem->b, work_size, work)) {
    return {.status = KESTRUM_BAD_ARGUMENT, .value = 0.0, .estimate = 0.0};
  }
  // Equal infinite limits are an empty range, as for method 3: nothing to call.
  if (problem->a == problem->b) return {.status = KESTRUM_OK, .value = 0.0, .estimate = 0.0};
  const auto [lo, hi, reversed] = ordered_range(problem);
  // The whole line must be tested first, since an infinite hi alone would also match it and pass
  // -inf as the starting point. The last branch takes lo to be infinite without testing it.
  Sum sum = std::isinf(lo) && std::isinf(hi)
                ? integrate_whole_line(factor, f, *options, work_size, work)
            : std::isinf(hi)
                ? integrate_half_line(factor, f, lo, HalfLine::kUpper, *options, work_size, work)
                : integrate_half_line(factor, f, hi, HalfLine::kLower, *options, work_size, work);
  if (reversed) sum.value = -sum.value;
  return sum;
}

}  // namespace kestrum::extended

/*
 * Turns a problem on a half-line into a single integrate_oscillatory call. The limits are put in
 * increasing order, the finite one becomes the starting point and the infinite one picks the side;
 * a reversed range changes only the sign of the value, not the status or the estimate.
 */
#include "half_line.h"

#include <cmath>

namespace kestrum::extended {

OscillatoryResult integrate_half_line(const kestrum_problem *problem, const Factor &factor,
                                      const kestrum_integrand *f, const kestrum_options *options,
                                      std::size_t work_size, void *work) {
  const bool reversed = problem->a > problem->b;
  const double lo = reversed ? problem->b : problem->a, hi = reversed ? problem->a : problem->b;
  // Only hi is tested, so exactly one limit must be infinite. With a = inf and b = 2, lo is 2 and
  // hi is inf: [2, inf) is integrated and then negated.
  const bool upper = std::isinf(hi);
  const OscillatoryProblem half{.integrand = f,
                                .limit = upper ? lo : hi,
                                .side = upper ? HalfLine::kUpper : HalfLine::kLower,
                                .factor = factor.kind,
                                .frequency = factor.frequency,
                                .epsabs = options->epsabs,
                                .epsrel = options->epsrel,
                                .interval_limit = options->interval_limit,
                                .work_size = work_size,
                                .work = work};
  OscillatoryResult result = integrate_oscillatory(half);
  if (reversed) result.value = -result.value;
  return result;
}

}  // namespace kestrum::extended

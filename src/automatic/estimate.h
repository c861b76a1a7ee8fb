// When a result is good enough, and the batch call that notices values that are not finite.
#pragma once

#include <cmath>
#include <cstddef>

#include "accuracy.h"
#include "kestrum.h"
#include "machine.h"

namespace kestrum::automatic {

struct Tolerance {
  double epsabs, epsrel;
};

// The rounding level the samples themselves show: 50 eps times the integral of |f|, and never
// below the spacing of the subnormal doubles where that integral is not 0.
inline double rounding_floor(double abs_integral) {
  const double floor = kFiftyEps * abs_integral;
  constexpr double kSmallestSubnormal = 0x1p-1074;
  return abs_integral > 0.0 && floor < kSmallestSubnormal ? kSmallestSubnormal : floor;
}

// The estimate reported with a result: never below the rounding level.
inline double floored(double estimate, double abs_integral) {
  const double floor = rounding_floor(abs_integral);
  return floor > estimate ? floor : estimate;
}

// KESTRUM_OK's test: estimate <= max(epsabs, epsrel |result|, floor), the estimate finite.
inline bool meets(const Tolerance &tolerance, double estimate, double result, double abs_integral) {
  const double bound = accuracy_bound(tolerance.epsabs, tolerance.epsrel, result);
  const double floor = rounding_floor(abs_integral);
  return estimate <= (floor > bound ? floor : bound) && std::isfinite(estimate);
}

// Whether every one of the n values is finite.
inline bool all_finite(const double *y, std::size_t n) {
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) finite &= std::isfinite(y[i]);
  return finite;
}

// One batch: y[i] = f(x[i]). False when any value is a NaN or an infinity.
inline bool evaluate_batch(const kestrum_integrand *integrand, std::size_t n, const double *x,
                           double *y) {
  integrand->evaluate(integrand->context, n, x, y);
  return all_finite(y, n);
}

}  // namespace kestrum::automatic

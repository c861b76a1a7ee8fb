// When a result is good enough, and the estimate reported with it.
#pragma once

#include <cmath>

#include "accuracy.h"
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

}  // namespace kestrum::automatic

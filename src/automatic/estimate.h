// When a result is good enough, and the estimate reported with it.
#pragma once

#include <cmath>
#include <numbers>

#include "accuracy.h"
#include "machine.h"

namespace kestrum::automatic {

// The tolerance pair, and the rounding floor's share of the integral of |f| on the range.
struct Tolerance {
  double epsabs, epsrel;
  double floor_share = kFiftyEps;
};

// The rounding floor's share of the integral of |f| on [lo, hi]: 50 eps, or, where the range is
// narrow beside its distance from 0, what the rounding of the abscissae themselves costs. Each lies
// up to eps/2 max(|lo|, |hi|) from its nominal place, which moves the sum by up to that times the
// integral of |f'|; for f that varies on the scale of the range, at most 2 pi / (hi - lo) times
// the integral of |f| (one sine period across it): pi eps max(|lo|, |hi|) / (hi - lo).
inline double floor_share_on(double lo, double hi) {
  const double length = hi - lo;
  const double far = std::fabs(lo) > std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
  if (!(length > 0.0) || !std::isfinite(far)) return kFiftyEps;
  // Below 15 (under 50 / pi) the share is under 50 eps: no division needed.
  if (far < 15.0 * length) return kFiftyEps;
  const double share = std::numbers::pi * kEpsilon * (far / length);
  return share > kFiftyEps ? share : kFiftyEps;
}

// The rounding level the samples themselves show: the floor's share times the integral of |f|,
// and never below the spacing of the subnormal doubles where that integral is not 0.
inline double rounding_floor(double abs_integral, double share = kFiftyEps) {
  const double floor = share * abs_integral;
  constexpr double kSmallestSubnormal = 0x1p-1074;
  return abs_integral > 0.0 && floor < kSmallestSubnormal ? kSmallestSubnormal : floor;
}

// The estimate reported with a result: never below the rounding level.
inline double floored(double estimate, double abs_integral, double share = kFiftyEps) {
  const double floor = rounding_floor(abs_integral, share);
  return floor > estimate ? floor : estimate;
}

// KESTRUM_OK's test: estimate <= max(epsabs, epsrel |result|, floor), the estimate finite.
inline bool meets(const Tolerance &tolerance, double estimate, double result, double abs_integral) {
  const double bound = accuracy_bound(tolerance.epsabs, tolerance.epsrel, result);
  const double floor = rounding_floor(abs_integral, tolerance.floor_share);
  return estimate <= (floor > bound ? floor : bound) && std::isfinite(estimate);
}

}  // namespace kestrum::automatic

// Tolerance handling shared by every method.
#pragma once

#include <cmath>

#include "machine.h"

namespace kestrum {

// The tolerance pair that no method accepts: no absolute tolerance and a relative one at or
// below what double precision can deliver. Ordered comparisons, so a NaN tolerance passes.
inline bool tolerance_rejected(double epsabs, double epsrel) {
  return epsabs <= 0.0 && epsrel <= kFiftyEps;
}

// max(epsabs, epsrel * |estimate|), where a NaN product yields epsabs.
inline double accuracy_bound(double epsabs, double epsrel, double estimate) {
  const double relative = epsrel * std::fabs(estimate);
  return relative > epsabs ? relative : epsabs;
}

}  // namespace kestrum

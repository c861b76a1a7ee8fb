// The one way method 3 calls the integrand: a batch whose values are checked for NaN and
// infinities.
#pragma once

#include <cmath>
#include <cstddef>

#include "kestrum.h"

namespace kestrum::automatic {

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

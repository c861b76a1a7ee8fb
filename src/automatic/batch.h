// The one way method 3 calls the integrand: a batch whose values are checked for NaN and
// infinities.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kestrum.h"

namespace kestrum::automatic {

inline constexpr double kLargestDouble = std::numeric_limits<double>::max();

// The integrand as method 3 sees it: kestrum_integrate's callback, or an extended problem's,
// which may also take each abscissa's distances to the ends of its range (then distances is set
// and every batch comes with them). It counts its calls and the abscissae handed over.
struct Integrand {
  const kestrum_integrand *plain;      // kestrum_integrate's callback; null for an extended one
  kestrum_extended_evaluate extended;  // the extended callback, when plain is null
  void *context;                       // extended's context
  bool distances;                      // whether extended takes xa and xb
  mutable uint64_t calls = 0;
  mutable uint64_t evaluations = 0;

  void operator()(std::size_t n, const double *x, const double *xa, const double *xb,
                  double *y) const {
    ++calls;
    evaluations += n;
    if (plain != nullptr) {
      plain->evaluate(plain->context, n, x, y);
    } else {
      extended(context, n, x, distances ? xa : nullptr, distances ? xb : nullptr, y);
    }
  }
};

// kestrum_integrate's callback as method 3 sees it.
inline Integrand plain_integrand(const kestrum_integrand *integrand) {
  return {.plain = integrand, .extended = nullptr, .context = nullptr, .distances = false};
}

// Whether every one of the n values is finite.
inline bool all_finite(const double *y, std::size_t n) {
  // As a comparison (false for a NaN), which the loop applies to several values at once.
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) finite &= std::fabs(y[i]) <= kLargestDouble;
  return finite;
}

// One batch: y[i] = f(x[i]), with the distances xa and xb when the integrand takes them. False
// when any value is a NaN or an infinity.
inline bool evaluate_batch(const Integrand &integrand, std::size_t n, const double *x,
                           const double *xa, const double *xb, double *y) {
  integrand(n, x, xa, xb, y);
  return all_finite(y, n);
}

// One batch of kestrum_integrate's callback: y[i] = f(x[i]). False when any value is a NaN or an
// infinity.
inline bool evaluate_batch(const kestrum_integrand *integrand, std::size_t n, const double *x,
                           double *y) {
  integrand->evaluate(integrand->context, n, x, y);
  return all_finite(y, n);
}

}  // namespace kestrum::automatic

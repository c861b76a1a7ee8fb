/*
 * Integrand callbacks that write y[i] from x[i] alone for each i below n, so the order and
 * grouping of abscissae do not affect the formula applied. They keep no state between calls; only
 * scaled_sine and per_point read their context, and it must point to the type each one casts to.
 */
#include "integrands.h"

#include <cmath>

namespace bench {

void square(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] * x[i];
}

void sine(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::sin(x[i]);
}

void scaled_sine(void *context, std::size_t n, const double *x, double *y) {
  const double omega = *static_cast<const double *>(context);
  for (std::size_t i = 0; i < n; ++i) y[i] = std::sin(omega * x[i]);
}

// The value is infinite at x = 0 and NaN for negative x, with no check here.
void inverse_sqrt(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / std::sqrt(x[i]);
}

void inverse_square(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / ((1 + x[i]) * (1 + x[i]));
}

void lorentz(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / (1 + x[i] * x[i]);
}

void lorentz_at_5(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / (1 + (x[i] - 5) * (x[i] - 5));
}

// The peak is 1e-4 / 1e-8 = 1e4 high at x = 0.3 and falls to half of that 1e-4 away on either
// side.
void peak_at_03(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1e-4 / ((x[i] - 0.3) * (x[i] - 0.3) + 1e-8);
}

void gaussian(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::exp(-x[i] * x[i]);
}

// The formula must stay the same as in peak_scalar for their timings to be comparable. It reaches
// 1000 at x = 0 and 500 at x = 1e-3 or -1e-3.
double peak_point(double x) { return 1e-3 / (1e-6 + x * x); }

void peak_scalar(void * /*context*/, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1e-3 / (1e-6 + x[i] * x[i]);
}

void per_point(void *context, std::size_t n, const double *x, double *y) {
  const auto f = static_cast<const PointFunction *>(context)->f;
  for (std::size_t i = 0; i < n; ++i) y[i] = f(x[i]);
}

}  // namespace bench

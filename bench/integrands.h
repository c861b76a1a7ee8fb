// The benchmarks' integrands. They live in their own translation units, so the library and the
// floor reach them the same way: through the callback pointer of a kestrum_integrand.
#pragma once

#include <cstddef>

namespace bench {

// Cheap integrands: x * x, sin(x), and sin(omega * x) with context pointing to omega.
void square(void *context, std::size_t n, const double *x, double *y);
void sine(void *context, std::size_t n, const double *x, double *y);
void scaled_sine(void *context, std::size_t n, const double *x, double *y);

// Cheap integrands for method 3's phases: 1/sqrt(x), 1/(1 + x)^2, 1/(1 + x^2), the same shifted
// to 5, a peak 1e-4 / ((x - 0.3)^2 + 1e-8), and exp(-x^2).
void inverse_sqrt(void *context, std::size_t n, const double *x, double *y);
void inverse_square(void *context, std::size_t n, const double *x, double *y);
void lorentz(void *context, std::size_t n, const double *x, double *y);
void lorentz_at_5(void *context, std::size_t n, const double *x, double *y);
void peak_at_03(void *context, std::size_t n, const double *x, double *y);
void gaussian(void *context, std::size_t n, const double *x, double *y);

// A narrow peak, 1e-3 / (1e-6 + x * x), three ways: a batch loop the compiler vectorises, the
// same loop kept scalar, and one call per point through the function pointer in context.
void peak_vectorised(void *context, std::size_t n, const double *x, double *y);
void peak_scalar(void *context, std::size_t n, const double *x, double *y);
double peak_point(double x);

struct PointFunction {
  double (*f)(double);
};
void per_point(void *context, std::size_t n, const double *x, double *y);

}  // namespace bench

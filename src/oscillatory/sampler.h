// The caller's f as the oscillatory integrals see it: in the variable u of the upper half-line
// (x = u, or x = -u for (-inf, b], reflected). The entry that calls these integrals counts the
// batches.
#pragma once

#include <cstddef>

#include "automatic/batch.h"
#include "kestrum.h"

namespace kestrum::oscillatory {

class Sampler {
 public:
  Sampler(const kestrum_integrand *integrand, bool reflected)
      : integrand_(integrand), reflected_(reflected) {}

  // The abscissa of f at u.
  double argument(double u) const { return reflected_ ? -u : u; }

  // y[i] = f(x[i]), one batch, for a caller that checks the values itself (method 3).
  void evaluate(std::size_t n, const double *x, double *y) const {
    integrand_->evaluate(integrand_->context, n, x, y);
  }

  // The same, false when a value is a NaN or an infinity.
  bool evaluate_finite(std::size_t n, const double *x, double *y) const {
    return automatic::evaluate_batch(integrand_, n, x, y);
  }

 private:
  const kestrum_integrand *integrand_;
  bool reflected_;
};

}  // namespace kestrum::oscillatory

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
  // lanes: the values per abscissa that the callback writes (m rows of n, or of 2n complex).
  Sampler(const kestrum_integrand *integrand, bool reflected, std::size_t lanes = 1)
      : integrand_(integrand), reflected_(reflected), lanes_(lanes) {}

  // The abscissa of f at u.
  double argument(double u) const { return reflected_ ? -u : u; }

  // f at x[i] for every i < n, one batch, for a caller that checks the values itself (method 3).
  void evaluate(std::size_t n, const double *x, double *y) const {
    integrand_->evaluate(integrand_->context, n, x, y);
  }

  // The same, false when a value is a NaN or an infinity.
  bool evaluate_finite(std::size_t n, const double *x, double *y) const {
    integrand_->evaluate(integrand_->context, n, x, y);
    return automatic::all_finite(y, n * lanes_);
  }

 private:
  const kestrum_integrand *integrand_;
  bool reflected_;
  std::size_t lanes_;
};

}  // namespace kestrum::oscillatory

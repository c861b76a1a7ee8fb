// The caller's f as the oscillatory integrals see it: in the variable u of the upper half-line
// (x = u, or x = -u for (-inf, b], reflected), with every batch counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "automatic/batch.h"
#include "kestrum.h"

namespace kestrum::oscillatory {

class Sampler {
 public:
  Sampler(const kestrum_integrand *integrand, bool reflected)
      : integrand_(integrand), reflected_(reflected) {}

  // The abscissa of f at u.
  double argument(double u) const { return reflected_ ? -u : u; }

  // y[i] = f(x[i]), one batch. False when a value is a NaN or an infinity.
  bool evaluate(std::size_t n, const double *x, double *y) {
    ++calls_;
    evaluations_ += n;
    return automatic::evaluate_batch(integrand_, n, x, y);
  }

  uint64_t evaluations() const { return evaluations_; }
  uint64_t calls() const { return calls_; }

 private:
  const kestrum_integrand *integrand_;
  bool reflected_;
  uint64_t evaluations_ = 0;
  uint64_t calls_ = 0;
};

}  // namespace kestrum::oscillatory

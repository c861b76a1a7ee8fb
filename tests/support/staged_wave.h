// An integrand for cancellation tests: its first three batches (a whole interval [0, 1] and its
// two halves) see a large wave, every later batch sees zero. The halves' errors then leave a
// running error total, if nothing repairs it, as the rounding residue of their sum.
#pragma once

#include <cmath>
#include <cstddef>

#include "kestrum.h"
#include "rules/kronrod.h"

namespace kestrum::test {

struct StagedWave {
  static constexpr int kWaveBatches = 3;

  double scale;
  int calls = 0;

  static double wave(double scale, double x) { return scale * (2.0 + std::sin(40.0 * x)); }

  kestrum_integrand integrand() {
    return {[](void *context, std::size_t n, const double *x, double *y) {
              auto *self = static_cast<StagedWave *>(context);
              const bool waving = ++self->calls <= kWaveBatches;
              for (std::size_t i = 0; i < n; ++i) y[i] = waving ? wave(self->scale, x[i]) : 0.0;
            },
            this};
  }
};

// The 21-point rule's error estimates of the wave on [0, 1] and on its two halves.
struct WaveErrors {
  double whole, first_half, second_half;
};

inline WaveErrors wave_errors(double scale) {
  const kestrum_integrand f = {[](void *context, std::size_t n, const double *x, double *y) {
                                 const double s = *static_cast<const double *>(context);
                                 for (std::size_t i = 0; i < n; ++i)
                                   y[i] = StagedWave::wave(s, x[i]);
                               },
                               &scale};
  WaveErrors e;
  e.whole = rules::integrate_qk21(&f, 0, 1).abserr;
  e.first_half = rules::integrate_qk21(&f, 0, 0.5).abserr;
  e.second_half = rules::integrate_qk21(&f, 0.5, 1).abserr;
  return e;
}

}  // namespace kestrum::test

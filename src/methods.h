// The four integrators behind kestrum_integrate. Each receives the entry point's eight
// arguments, makes its own argument tests, writes *status and *abserr (when not null) once as it
// ends, frees anything it allocated and returns the integral.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum.h"

namespace kestrum {

// The signature they share, that of kestrum_integrate.
using Method = double(const kestrum_integrand *integrand, double a, double b,
                      const kestrum_options *options, int32_t *status, double *abserr,
                      size_t work_size, void *work);

Method integrate_nonadaptive;
Method integrate_adaptive;
Method integrate_extrapolating;
Method integrate_automatic;

// A caller's work area holds doubles, so it must be aligned for them.
inline bool misaligned_for_double(const void *area) {
  return reinterpret_cast<std::uintptr_t>(area) % alignof(double) != 0;
}

// Writes the outputs the caller asked for and returns the integral: the one way a method ends.
inline double report(int32_t *status, double *abserr, int32_t code, double error, double value) {
  if (status != nullptr) *status = code;
  if (abserr != nullptr) *abserr = error;
  return value;
}

}  // namespace kestrum

// The double-exponential levels for a Fourier tail: the integral over u in [start, inf) of
// f(x(u)) F(w (u - start)), F the sine (or, from start = 0, the cosine), by the tables' levels,
// whose points approach the zeros of F far out. Level k has the step pi / (5 2^k); levels share
// no points, and each level is one batch (a side whose terms are not yet negligible at the edge of
// the range reached gets one more batch). Converged levels are followed by one small batch that
// probes f far beyond them.
#pragma once

#include <cstdint>

#include "automatic/estimate.h"
#include "fourier_tables.h"
#include "sampler.h"

namespace kestrum::oscillatory {

// status: KESTRUM_OK (value and a floored estimate), KESTRUM_NOT_FINITE (nothing further is to
// be called), KESTRUM_DIVERGENT (the levels converged, but f does not fall toward infinity,
// the integral does not exist; estimate inf), or KESTRUM_LIMIT_REACHED: the levels gave up (the
// last level's sum, estimate inf).
struct TailOutcome {
  int32_t status;
  double value;
  double estimate;
  double abs_integral;       // the integral of |f F| from the last level's samples
  double feature = 0.0;      // when the levels gave up: how far beyond start a narrow feature of f
                             // was seen among the points far out (0: none)
  double start_value = 0.0;  // f at the lowest point the last level sampled
};

// start is a zero of F rounded to a double, and w start = (a multiple of pi) + phase: the points
// are placed at their distances from the exact zero, start - phase / w, where the weights hold
// (a point's own rounding only moves the argument of f, not of F), and f is never sampled at or
// below end, the half-line's finite end (end <= start). The integral is from the exact zero.
TailOutcome integrate_tail(const Sampler &sampler, double end, double start, double frequency,
                           const FourierGrid *grids, const automatic::Tolerance &tolerance,
                           double phase);

}  // namespace kestrum::oscillatory

// The double-exponential levels for a Fourier tail: the integral over u in [start, inf) of
// f(x(u)) F(w (u - start)), F the sine (or, from start = 0, the cosine), by the tables' levels,
// whose points approach the zeros of F far out. Level k has the step pi / (5 2^k); levels share
// no points, and each level is one batch (a side whose terms are not yet negligible at the edge of
// the range reached gets one more batch). Converged levels are followed by one small batch that
// probes f far beyond them. f has one value or several lanes per point (automatic::Lanes), all on
// the same points; each decision is taken on the norm of the components' quantities.
#pragma once

#include <cstddef>
#include <cstdint>

#include "automatic/estimate.h"
#include "automatic/values.h"
#include "fourier_tables.h"
#include "kestrum.h"
#include "sampler.h"

namespace kestrum::oscillatory {

// The doubles the levels keep per lane: f, the terms and their low parts at every entry of a
// grid and one batch's values (kLargestGrid each), and eight sums and per-component quantities.
inline constexpr std::size_t kTailDoublesPerLane = 4 * kLargestGrid + 8;
static_assert(kTailDoublesPerLane == KESTRUM_EXTENDED_FACTOR_DOUBLES_PER_LANE);
// One real value writes its batches straight into its terms: its batch array holds the far
// probes alone (16, and one at 0), which keeps it small on a caller's stack.
inline constexpr std::size_t kProbeBatch = 17;
inline constexpr std::size_t kOneValueTailDoubles = 3 * kLargestGrid + kProbeBatch + 8;

// The levels' arrays, carved from a block of kTailDoublesPerLane doubles per lane
// (kOneValueTailDoubles for one real value). The results stay in it: sum (per lane, the value),
// estimate and abs (per component), start_value (per lane).
struct TailStore {
  double *value, *term, *low, *batch;                // lanes x kLargestGrid, lane after lane
  double *sum, *previous, *start_value, *lane_abs;   // per lane
  double *abs, *difference, *truncation, *estimate;  // per component
};
TailStore tail_store(const automatic::Lanes &lanes, double *block);

// status: KESTRUM_OK (values and floored estimates), KESTRUM_NOT_FINITE (nothing further is to
// be called; values and estimates NaN), KESTRUM_DIVERGENT (the levels converged, but f does not
// fall toward infinity, the integral does not exist; estimates inf), or KESTRUM_LIMIT_REACHED:
// the levels gave up (the last level's sums, estimates inf). store.abs holds the integrals of
// |f_k F| from the last level's samples, store.start_value f at the lowest point it sampled.
struct TailOutcome {
  int32_t status;
  double feature = 0.0;  // when the levels gave up: how far beyond start a narrow feature of f
                         // was seen among the points far out (0: none)
};

// start is a zero of F rounded to a double, and w start = (a multiple of pi) + phase: the points
// are placed at their distances from the exact zero, start - phase / w, where the weights hold
// (a point's own rounding only moves the argument of f, not of F), and f is never sampled at or
// below end, the half-line's finite end (end <= start). The integral is from the exact zero.
struct TailRange {
  double end, start, frequency, phase;
  const FourierGrid *grids;
};
TailOutcome integrate_tail(const Sampler &sampler, const automatic::Lanes &lanes,
                           const TailStore &store, const TailRange &range,
                           const automatic::Tolerance &tolerance);

}  // namespace kestrum::oscillatory

// A kink or a jump that the first application's values point to: one gap between neighbouring
// nodes where the slope changes, or the value leaps, while the values on either side follow
// smooth curves. Probes close in on the point; the range is then split there, each side smooth.
#pragma once

#include "batch.h"

namespace kestrum::automatic {

struct BreakPoint {
  bool found = false;
  double at = 0.0;          // the split point, a double strictly inside the range
  bool not_finite = false;  // a probe was NaN: the call ends, as after any NaN
};

// Locates the kink or jump from the first application's values y (batch order) on [lo, hi] with
// a few batches of probes; nothing found where the values show no such gap, where the probes do
// not confirm it, or where a probe is infinite; not_finite where a probe is NaN.
BreakPoint locate_break(const Integrand &integrand, double lo, double hi, const double *y);

}  // namespace kestrum::automatic

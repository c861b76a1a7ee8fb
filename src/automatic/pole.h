// An interior singularity that the first application's values point to: |f| largest at one
// node, growing toward it from both sides like a power of the distance to one point. Probes
// close in on that point; the range is then split there, each side an end singularity for the
// levels.
#pragma once

#include "batch.h"

namespace kestrum::automatic {

struct Pole {
  bool found = false;
  double at = 0.0;          // the split point, a double strictly inside the range
  double rounding = 0.0;    // the law's integral over the doubles' spacing around it, where the
                            // singularity is not at a double (f(at) finite); else 0
  bool not_finite = false;  // a probe was NaN: the call ends, as after any NaN
};

// Locates the singularity from the first application's values y (batch order) on [lo, hi], with
// a few probes of two or three points each; nothing found where the values do not follow one law
// |f| = c |x - s|^-alpha, 0 < alpha < 1, from the nodes down to the doubles' spacing, or where a
// probe is infinite beside s; not_finite where a probe is NaN.
Pole locate_pole(const Integrand &integrand, double lo, double hi, const double *y);

}  // namespace kestrum::automatic

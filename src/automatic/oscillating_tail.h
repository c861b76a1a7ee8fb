// An oscillating tail on a half-line, such as that of sin(x)/x: the integral beyond a point is
// the limit of partial integrals that stay bounded, which neither the levels nor bisection reach.
// The tail is cut at the sign changes of f into pieces, each integrated by the 21-point rule, and
// the partial sums of the pieces are carried to their limit by the epsilon algorithm.
#pragma once

#include "batch.h"

namespace kestrum::automatic {

// What the search for an oscillating tail found. The tail runs in s >= 0 along
// x = origin + direction * s (direction +1 toward +inf, -1 toward -inf).
struct OscillatingTail {
  bool found;       // f changes sign, its pieces alternate and shrink toward 0: the tail was summed
  bool finite;      // every value sampled was finite (otherwise nothing else holds)
  bool oscillates;  // the last pieces alternate in sign and do not grow, whether or not they
                    // shrink as a sum needs: partial integrals that stay bounded
  double start;     // x of the first sign change: the tail is the integral beyond it
  double sum;       // the accelerated sum of the pieces, the integral beyond start
  double estimate;  // the accelerator's last differences, their spread and the pieces' estimates
  double abs_sum;   // the integral of |f| over the pieces summed, for the rounding floor
};

// Samples f outward from origin in batches, locates its sign changes, and sums the pieces
// between them once they alternate in sign and shrink toward 0, not toward a constant size (the
// pieces before that summed as they are); found is false otherwise.
OscillatingTail sum_oscillating_tail(const Integrand &integrand, double origin, double direction);

}  // namespace kestrum::automatic

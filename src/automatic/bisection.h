// The bisection phase: global adaptive 21-point Gauss-Kronrod bisection of the kept t-range,
// where the levels stopped converging double-exponentially.
#pragma once

#include <cstdint>

#include "adaptive/subinterval_heap.h"
#include "estimate.h"
#include "kestrum.h"
#include "levels.h"
#include "transform.h"

namespace kestrum::automatic {

// The pieces of the t-range the bisection starts from: one per unit of t.
int initial_pieces(const LevelsOutcome &levels);

struct BisectionOutcome {
  int32_t status;
  double result;    // in t, before the transform's scale
  double estimate;  // in t, not floored
};

// Bisects from the initial pieces with room for capacity (>= initial_pieces) pieces.
BisectionOutcome run_bisection(const kestrum_integrand *integrand, const Transform &transform,
                               const Tolerance &tolerance, const LevelsOutcome &levels,
                               subinterval *pieces, uint64_t capacity);

}  // namespace kestrum::automatic

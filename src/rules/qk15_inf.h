// The 15-point rule over a whole semi-infinite range, for the pieces of method 2 that reach to
// infinity: one application, one callback batch of 15 points.
#pragma once

#include <cstdint>

#include "kestrum.h"
#include "kronrod.h"

namespace kestrum::rules {

// [bound, +inf) when direction > 0, else (-inf, bound], through x = bound +- (1 - t) / t on t in
// (0, 1]. resabs and resasc are taken in t.
Application integrate_qk15_inf(const kestrum_integrand *integrand, int32_t direction, double bound);

}  // namespace kestrum::rules

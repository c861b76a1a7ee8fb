// Method 3 for several lanes: m components, real or complex, on one shared set of abscissae.
#pragma once

#include <cstdint>

#include "batch.h"
#include "kestrum.h"
#include "values.h"

namespace kestrum::automatic {

// Method 3 on [a, b] for the lanes, with kestrum_integrate's options, in the lane area: returns
// the status and leaves the lanes' values in area.sum and the components' estimates (never below
// their rounding floors) in area.estimate, their integrals of |f_k| in area.abs. Refusals are
// the same as method 3's (KESTRUM_BAD_ARGUMENT, nothing called).
int32_t integrate_lanes(const Integrand &integrand, const Lanes &lanes, const LaneArea &area,
                        double a, double b, const kestrum_options *options);

}  // namespace kestrum::automatic

// An extended problem with its oscillating factor on [a, inf) or (-inf, b], in either order of
// a and b: the oscillatory integrals' levels on the half-line.
#pragma once

#include <cstddef>

#include "factor.h"
#include "kestrum.h"
#include "oscillatory/oscillatory.h"

namespace kestrum::extended {

// f is the problem's callback as kestrum_integrate's kind (no distances: they are refused with
// a factor on a half-line); the work area as method 3's.
OscillatoryResult integrate_half_line(const kestrum_problem *problem, const Factor &factor,
                                      const kestrum_integrand *f, const kestrum_options *options,
                                      std::size_t work_size, void *work);

}  // namespace kestrum::extended

// An extended problem with its oscillating factor on an infinite range, in either order of a and
// b: [a, inf) and (-inf, b] by the oscillatory integrals' levels, the whole line as its halves
// (-inf, 0] and [0, inf), where the factor is 0 or 1 (the cosine has levels of its own from 0),
// summed as segments are.
#pragma once

#include <cstddef>

#include "factor.h"
#include "kestrum.h"
#include "segment_sum.h"

namespace kestrum::extended {

// f is the problem's callback as kestrum_integrate's kind (no distances: they are refused with
// a factor on an infinite range). The work area as method 3's: the caller's (its size decides
// the pieces, interval_limit is not read), or method 3's own for a half-line; the whole line
// allocates interval_limit pieces once, before either half, for the halves to share. Status
// KESTRUM_BAD_ARGUMENT, before anything is called, for options or a work area that method 3
// refuses: the finite parts would meet them only after the levels.
Sum integrate_infinite_range(const kestrum_problem *problem, const Factor &factor,
                             const kestrum_integrand *f, const kestrum_options *options,
                             std::size_t work_size, void *work);

}  // namespace kestrum::extended

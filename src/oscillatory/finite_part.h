// A finite part [from, to] of an oscillatory integral (in u), by method 3 with the factor
// multiplied into each batch: the stretch before the first zero of the factor, or the part before
// a split where the levels alone did not converge.
#pragma once

#include <cstdint>

#include "oscillatory.h"
#include "sampler.h"

namespace kestrum::oscillatory {

struct FinitePart {
  int32_t status;  // method 3's
  double value;
  double estimate;
};

// shift: 0 for the sine, 1/2 for the cosine (see phase.h). Tolerances, pieces and work area
// from the problem.
FinitePart integrate_finite_part(Sampler &sampler, double from, double to, double shift,
                                 const OscillatoryProblem &problem);

}  // namespace kestrum::oscillatory

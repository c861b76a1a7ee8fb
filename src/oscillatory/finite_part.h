// A finite part [from, zero] of an oscillatory integral (in u), by method 3 with the factor
// multiplied into each batch: the stretch before the first zero of the factor, or the part before
// a split where the levels alone did not converge. Method 3 integrates over v = u - zero, whose
// doubles are fine near the zero however far it lies from 0, and the factor is formed from v
// exactly; only the argument of f, zero + v, is rounded, which f, varying slowly there, does not
// feel.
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

// The factor on the part is sign sin(w v + phase). Tolerances, pieces and work area from the
// problem.
FinitePart integrate_finite_part(const Sampler &sampler, double from, double zero, double sign,
                                 double phase, const OscillatoryProblem &problem);

}  // namespace kestrum::oscillatory

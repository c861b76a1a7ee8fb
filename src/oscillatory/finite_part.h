// A finite part [from, zero] of an oscillatory integral (in u), by method 3 with the factor
// multiplied into each batch: the stretch before the first zero of the factor, or the part before
// a split where the levels alone did not converge. Method 3 integrates over v = u - zero, whose
// doubles are fine near the zero however far it lies from 0, and the factor is formed from v
// exactly; only the argument of f, zero + v, is rounded, which f, varying slowly there, does not
// feel. Several lanes go through method 3's lanes, the factor multiplying every lane.
#pragma once

#include <cstdint>

#include "automatic/values.h"
#include "oscillatory.h"
#include "sampler.h"

namespace kestrum::oscillatory {

struct FinitePart {
  int32_t status;  // method 3's
  double value;
  double estimate;
};

// The factor on the part is sign sin(w v + phase).
struct PartRange {
  double from, zero, sign, phase;
};

// One real value: tolerances, pieces and work area from the problem.
FinitePart integrate_finite_part(const Sampler &sampler, const PartRange &range,
                                 const OscillatoryProblem &problem);

// Several lanes, in the lane area (its pieces; tolerances from the problem): method 3's status,
// the lanes' values in area.sum, the components' estimates in area.estimate.
int32_t integrate_finite_part(const Sampler &sampler, const PartRange &range,
                              const OscillatoryProblem &problem, const automatic::Lanes &lanes,
                              const automatic::LaneArea &area);

}  // namespace kestrum::oscillatory

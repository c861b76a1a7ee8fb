// Local extrapolation of one leaf: Wynn's epsilon algorithm over the estimates of the leaf's
// integral that its nearest ancestors provide.
#pragma once

#include <cstdint>

#include "node.h"

namespace kestrum {

inline constexpr int32_t kMaxTerms = 20;  // nearest ancestors used
inline constexpr int32_t kMinTerms = 3;   // the fewest that one epsilon step needs

struct Extrapolated {
  double value;
  double error;  // the last two differences of the last step
};

// Runs the epsilon algorithm over terms[0 .. count - 1] (kMinTerms <= count <= kMaxTerms).
// Returns false, before dividing, when a difference vanishes against round-off.
bool epsilonLimit(const double *terms, int32_t count, Extrapolated &out);

// Extrapolates leaf x, just taken from the heap and not yet extrapolated. On success x takes the
// extrapolated value and error, is marked, and its ancestors are refreshed; on failure nothing
// in the work area changes and the leaf is to be split.
bool extrapolateNode(IntervalTree &tree, int32_t x);

}  // namespace kestrum

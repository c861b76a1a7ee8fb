// Reads the final subintervals or leaves from the work area a call has left behind.
#pragma once

#include <vector>

#include "kestrum.hpp"
#include "outcome.h"

namespace kestrum_cli {

// The pieces of [a, b] that the call ended with, in ascending order: the whole range for method
// 0, the subinterval records for method 1, the leaves of the tree for method 2. Every rule
// application is one batch, so the batch count tells how many records were written: method 1
// makes one application and then two per bisection, method 2 fills one slot per batch.
std::vector<Interval> final_intervals(std::int32_t method, double a, double b,
                                      const kestrum::result &result, const kestrum::workspace &ws);

}  // namespace kestrum_cli

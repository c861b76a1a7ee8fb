// Reads the final subintervals or leaves from the work area a call has left behind.
#pragma once

#include <vector>

#include "kestrum.hpp"
#include "outcome.h"

namespace kestrum_cli {

// The pieces of [a, b] that the call ended with, in ascending order: the whole range for method
// 0, the subinterval records for method 1, the leaves of the tree for method 2. How many records
// a call left follows from its batch count, by the rule that kestrum.h states.
std::vector<Interval> final_intervals(kestrum_method method, double a, double b,
                                      const kestrum::result &result, const kestrum::workspace &ws);

}  // namespace kestrum_cli

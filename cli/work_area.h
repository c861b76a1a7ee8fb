// Reads the final subintervals or leaves from the work area a call has left behind.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "kestrum.hpp"
#include "outcome.h"

namespace kestrum_cli {

// The pieces of [a, b] that the call ended with, in ascending order: the whole range for method
// 0, the subinterval records for method 1, the leaves of the tree for method 2, the pieces of
// method 3's bisection mapped back to x, or its whole range when its first application or its
// levels ended the call. None when nothing was evaluated. How many records a
// call left follows from its batch count, by the rule that kestrum.h states.
std::vector<Interval> final_intervals(std::int32_t method, double a, double b,
                                      const kestrum::result &result, const kestrum::workspace &ws);

// Method 3 on a finite range that it split at interior points integrates the sides in turn in one
// work area, which keeps the pieces of the last side that bisected: their results then fall short
// of the value by more than the call's estimate. Adds the stretches of the range beyond those
// pieces (the other sides) to the ascending pieces, whole, their results and estimates unknown as
// a segment's are; true when the pieces were one side's.
bool add_other_sides(double a, double b, const kestrum::result &result,
                     std::vector<Interval> &pieces);

// Method 3: the batches [first, end) of its double-exponential levels, which precede its
// bisection and follow, on a finite range, its first application.
std::pair<std::size_t, std::size_t> automatic_level_batches(double a, double b,
                                                            const kestrum::result &result,
                                                            const kestrum::workspace &ws);

}  // namespace kestrum_cli

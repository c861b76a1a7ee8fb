// The smaller and the larger of two doubles as std::fmin and std::fmax give them, a NaN yielding
// to a number, but inline: without flags that rule out NaN the compiler calls the C library for
// those, a call in loops over every value of a rule.
#pragma once

namespace kestrum::automatic {

inline double smaller(double a, double b) { return b < a || a != a ? b : a; }
inline double larger(double a, double b) { return b > a || a != a ? b : a; }

}  // namespace kestrum::automatic

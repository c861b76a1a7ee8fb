// Machine constants of IEEE double precision and the constants derived from them. Each derived
// constant is the one double that the arithmetic depends on, written out so that no build can
// round it differently.
#pragma once

namespace kestrum {

inline constexpr double kEpsilon = 2.220446049250313e-16;         // 2^-52, spacing of doubles at 1
inline constexpr double kTiny = 2.2250738585072014e-308;          // smallest positive normal double
inline constexpr double kFiftyEps = 1.1102230246251565e-14;       // 50 * eps
inline constexpr double kHundredEps = 2.220446049250313e-14;      // 100 * eps
inline constexpr double kThousandTiny = 2.2250738585072014e-305;  // 1000 * tiny
inline constexpr double kTinyOverFiftyEps = 2.0041683600089728e-294;  // tiny / (50 * eps)
inline constexpr double kOnePlusHundredEps = 1.0000000000000222;      // 1 + 100 * 2^-52, exact

static_assert(kFiftyEps == 50 * kEpsilon && kHundredEps == 100 * kEpsilon);
static_assert(kThousandTiny == 1000 * kTiny && kTinyOverFiftyEps == kTiny / kFiftyEps);
static_assert(kOnePlusHundredEps == 1 + kHundredEps);

}  // namespace kestrum

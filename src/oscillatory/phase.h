// The phase w u of the oscillating factor, reduced exactly enough that the factor keeps its full
// relative accuracy near its zeros and far from 0: w u is formed as an unevaluated sum of two
// doubles, and multiples of pi are taken off with pi in two parts.
#pragma once

#include <cmath>

namespace kestrum::oscillatory {

inline constexpr double kPi = 3.141592653589793;          // pi rounded to a double
inline constexpr double kPiLow = 1.2246467991473532e-16;  // pi - kPi, rounded

// w u - shift pi = turns pi + rest, turns an integer, |rest| about pi / 2 at most. shift is 0
// for the sine and 1/2 for the cosine, whose zeros are then at integer turns.
struct Phase {
  double turns;
  double rest;
};

inline Phase reduce_phase(double w, double u, double shift) {
  const double p = w * u;
  const double p_error = std::fma(w, u, -p);  // w u = p + p_error exactly
  const double turns = std::floor(p / kPi - shift + 0.5);
  const double multiple = turns + shift;  // exact: turns is an integer, shift 0 or 1/2
  const double rest = (std::fma(-multiple, kPi, p) - multiple * kPiLow) + p_error;
  return {turns, rest};
}

inline double parity_sign(double turns) { return std::fmod(turns, 2.0) == 0.0 ? 1.0 : -1.0; }

// sign sin(w u - shift pi + offset), from the reduced phase: sign (-1)^turns sin(rest + offset).
// The factor itself is sin(w x) = factor_value(w, x, 0, 1, 0) and cos(w x) = factor_value(w, x,
// 1/2, -1, 0); an offset carries what rounding a zero to a double left of the phase.
inline double factor_value(double w, double u, double shift, double sign, double offset) {
  const Phase phase = reduce_phase(w, u, shift);
  return sign * parity_sign(phase.turns) * std::sin(phase.rest + offset);
}

// The first zero of the factor at or above u: z = (j + shift) pi / w rounded, with the phase
// that the rounding leaves, w z - shift pi = turns pi + rest (rest tiny).
struct Zero {
  double at;
  Phase phase;
};

inline Zero first_zero_from(double w, double u, double shift) {
  const auto zero = [&](double j) { return (j + shift) * kPi / w; };
  // The quotient is rounded, so j may be one off either way; far beyond 2^53 turns no double
  // tells neighbouring zeros apart and the phase itself is lost.
  double j = std::ceil(u * w / kPi - shift);
  if (zero(j - 1.0) >= u) j -= 1.0;
  if (zero(j) < u) j += 1.0;
  const double at = zero(j);
  return {at, reduce_phase(w, at, shift)};
}

}  // namespace kestrum::oscillatory

// Fourier-type integrals on a half-line. (-inf, b] is reflected onto [-b, inf) in u = -x. The
// tail from the first zero of the factor at or above the finite end goes to the
// double-exponential levels for Fourier integrals (from 0 the cosine has levels of its own); the
// stretch before that zero, shorter than half a period, to method 3 with the factor multiplied
// in. Where the levels do not converge (f not smooth, or not slowly varying, near the start) or
// see a narrow feature of f far out, the range is split further out, past the feature: method 3
// takes everything before the split, the levels the tail beyond it.
//
// Files: phase (the factor's exact phase and zeros), tail (the levels), finite_part (method 3
// with the factor), sampler (f in u).
#include "oscillatory.h"

#include <cmath>
#include <limits>

#include "automatic/estimate.h"
#include "finite_part.h"
#include "fourier_tables.h"
#include "phase.h"
#include "sampler.h"
#include "tail.h"

namespace kestrum {
namespace {

using automatic::Tolerance;
using oscillatory::FinitePart;
using oscillatory::Sampler;
using oscillatory::TailOutcome;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLastExactTurns = 0x1p52;

struct Outcome {
  int32_t status;
  double value, estimate;
  bool levels_gave_up = false;
  double feature = 0.0;  // where the levels saw a narrow feature of f, in u (0: none)
};

// Where the levels start, in u: a zero of the factor rounded to a double, F(w u) =
// sign sin(w (u - at) + phase), or 0 for the cosine, whose levels take F = cos there.
struct TailStart {
  double at;
  double sign;
  double phase;  // w at - (turns + shift) pi: what rounding the zero to a double left
  const oscillatory::FourierGrid *grids;
};

TailStart tail_start(double from, double frequency, double shift) {
  if (from == 0.0 && shift != 0.0) return {0.0, 1.0, 0.0, oscillatory::kCosineGrids};
  oscillatory::Zero zero = oscillatory::first_zero_from(frequency, from, shift);
  // A zero within two doubles of the end leaves no room for a finite part: start there.
  if (zero.at > from && !(zero.at > std::nextafter(std::nextafter(from, kInf), kInf))) {
    zero = {from, oscillatory::reduce_phase(frequency, from, shift)};
  }
  const double sign = (shift == 0.0 ? 1.0 : -1.0) * oscillatory::parity_sign(zero.phase.turns);
  return {zero.at, sign, zero.phase.rest, oscillatory::kSineGrids};
}

// The stretch between the rounded zero, where the finite part ends, and the exact zero, where the
// levels begin, where the doubles lie coarsely against the period: with f constant over it, the
// integral of sign sin(w (u - start) + phase) over it is -2 sign f sin^2(phase / 2) / w. A phase
// below 2^-26 leaves less than 2^-53 of the integral of |F| over a half period there.
double gap_between_zeros(const TailStart &start, double frequency, double f_at_start) {
  if (!(std::fabs(start.phase) > 0x1p-26)) return 0.0;
  const double half = std::sin(0.5 * start.phase);
  return -2.0 * start.sign * f_at_start * half * half / frequency;
}

// The integral over [from, inf) in u with the levels from start (at or above from) and method 3
// before it. When the levels give up, a last attempt still integrates the finite part, for the
// value; another ends at once with KESTRUM_LIMIT_REACHED and an infinite estimate.
Outcome integrate_from(const Sampler &sampler, const OscillatoryProblem &problem, double from,
                       const TailStart &start, bool last_attempt) {
  const Tolerance tolerance{problem.epsabs, problem.epsrel};
  const TailOutcome tail = oscillatory::integrate_tail(sampler, from, start.at, problem.frequency,
                                                       start.grids, tolerance, start.phase);
  if (tail.status == KESTRUM_NOT_FINITE) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
  const bool gave_up = tail.status == KESTRUM_LIMIT_REACHED;
  if (tail.status != KESTRUM_OK && !last_attempt) {
    return {tail.status, tail.value, kInf, gave_up,
            tail.feature > 0.0 ? start.at + tail.feature : 0.0};
  }
  FinitePart part{KESTRUM_OK, 0.0, 0.0};
  if (start.at > from) {
    part = oscillatory::integrate_finite_part(sampler, from, start.at, start.sign, start.phase,
                                              problem);
    if (part.status == KESTRUM_NOT_FINITE) return {KESTRUM_NOT_FINITE, kNaN, kNaN};
  }
  const double value = part.value + start.sign * tail.value +
                       gap_between_zeros(start, problem.frequency, tail.start_value);
  if (tail.status != KESTRUM_OK) return {tail.status, value, kInf};
  const double estimate = automatic::floored(part.estimate + tail.estimate, tail.abs_integral);
  if (part.status != KESTRUM_OK) return {part.status, value, estimate};
  const bool ok = automatic::meets(tolerance, estimate, value, tail.abs_integral);
  return {ok ? KESTRUM_OK : KESTRUM_LIMIT_REACHED, value, estimate};
}

// Where the range is split when the levels from the start do not converge: past at least four
// periods, past four times the end's magnitude (at least 1) where that is within 64 periods, and
// eight periods past a narrow feature the levels saw far out.
double split_point(double from, double frequency, double feature) {
  const double period = 2.0 * oscillatory::kPi / frequency;
  const double magnitude = std::fabs(from) > 1.0 ? std::fabs(from) : 1.0;
  const double scale = 4.0 * magnitude < 64.0 * period ? 4.0 * magnitude : 64.0 * period;
  const double past = from + (scale > 4.0 * period ? scale : 4.0 * period);
  return feature > 0.0 && feature + 8.0 * period > past ? feature + 8.0 * period : past;
}

}  // namespace

OscillatoryResult integrate_oscillatory(const OscillatoryProblem &problem) {
  const bool reflected = problem.side == HalfLine::kLower;
  const double shift = problem.factor == OscillatingFactor::kSin ? 0.0 : 0.5;
  // x = -u: sin(w x) = -sin(w u), cos(w x) = cos(w u).
  const double sign = reflected && problem.factor == OscillatingFactor::kSin ? -1.0 : 1.0;
  const double from = reflected ? -problem.limit : problem.limit;
  Sampler sampler(problem.integrand, reflected);
  const auto end = [&](const Outcome &out) {
    return OscillatoryResult{sign * out.value, out.estimate, out.status};
  };

  // Beyond 2^52 turns of the factor at the end the phase is no longer reduced exactly (turns +
  // 1/2 is not a double, pi's two parts leave more than the result's rounding): nothing is called.
  if (!(std::fabs(from) * problem.frequency < kLastExactTurns * oscillatory::kPi)) {
    return end({KESTRUM_UNRELIABLE, 0.0, kInf});
  }
  // 1. The levels from the first zero at or above the end, method 3 before it.
  const TailStart start = tail_start(from, problem.frequency, shift);
  if (!std::isfinite(start.at) || start.at < from) return end({KESTRUM_UNRELIABLE, 0.0, kInf});
  const Outcome near = integrate_from(sampler, problem, from, start, false);
  if (!near.levels_gave_up) return end(near);

  // 2. The levels gave up: split further out.
  const TailStart split =
      tail_start(split_point(from, problem.frequency, near.feature), problem.frequency, shift);
  if (!std::isfinite(split.at)) return end(near);
  return end(integrate_from(sampler, problem, from, split, true));
}

}  // namespace kestrum

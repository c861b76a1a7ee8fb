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
#include <cstddef>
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

// Where a call keeps its state: the lanes' values and the components' estimates (a finite part
// leaves its own there first, the levels theirs in the store), for one real value or for lanes.
struct Run {
  const Sampler &sampler;
  const OscillatoryProblem &problem;
  const automatic::Lanes &lanes;
  const automatic::LaneArea *area;  // the lanes' area; null for one real value
  oscillatory::TailStore store;
  double *value, *estimate;  // per lane, per component

  void set(double value_to, double estimate_to) const {
    for (std::size_t l = 0; l < lanes.lanes(); ++l) value[l] = value_to;
    for (std::size_t k = 0; k < lanes.components; ++k) estimate[k] = estimate_to;
  }
  // KESTRUM_OK's test on the values, estimates and integrals of |f F| per component.
  bool meets(const Tolerance &tolerance, const double *abs) const {
    if (area == nullptr) return automatic::meets(tolerance, estimate[0], value[0], abs[0]);
    return lanes.meets(tolerance, estimate, value, abs, 1.0);
  }
};

struct Outcome {
  int32_t status;
  bool levels_gave_up = false;
  double feature = 0.0;     // where the levels saw a narrow feature of f, in u (0: none)
  bool sum_missed = false;  // both parts converged, but their sum missed the tolerance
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

// Method 3 with the factor on [from, zero]: the values and estimates in the run's arrays.
int32_t integrate_finite_part(const Run &run, const oscillatory::PartRange &range) {
  if (run.area != nullptr) {
    return oscillatory::integrate_finite_part(run.sampler, range, run.problem, run.lanes,
                                              *run.area);
  }
  const FinitePart part = oscillatory::integrate_finite_part(run.sampler, range, run.problem);
  run.value[0] = part.value;
  run.estimate[0] = part.estimate;
  return part.status;
}

// The integral over [from, inf) in u with the levels from start (at or above from) and method 3
// before it, each to the run's tolerance, their sum tested against goal. When the levels give
// up, a last attempt still integrates the finite part, for the value; another ends at once with
// KESTRUM_LIMIT_REACHED and an infinite estimate.
Outcome integrate_from(const Run &run, double from, const TailStart &start, bool last_attempt,
                       const Tolerance &goal) {
  const OscillatoryProblem &problem = run.problem;
  const Tolerance tolerance{problem.epsabs, problem.epsrel};
  const TailOutcome tail = oscillatory::integrate_tail(
      run.sampler, run.lanes, run.store,
      {from, start.at, problem.frequency, start.phase, start.grids}, tolerance);
  if (tail.status == KESTRUM_NOT_FINITE) {
    run.set(kNaN, kNaN);
    return {KESTRUM_NOT_FINITE};
  }
  const std::size_t lane_count = run.lanes.lanes(), m = run.lanes.components;
  const bool gave_up = tail.status == KESTRUM_LIMIT_REACHED;
  if (tail.status != KESTRUM_OK && !last_attempt) {
    for (std::size_t l = 0; l < lane_count; ++l) run.value[l] = run.store.sum[l];
    for (std::size_t k = 0; k < m; ++k) run.estimate[k] = kInf;
    return {tail.status, gave_up, tail.feature > 0.0 ? start.at + tail.feature : 0.0};
  }
  int32_t part = KESTRUM_OK;
  if (start.at > from) {
    part = integrate_finite_part(run, {from, start.at, start.sign, start.phase});
    if (part == KESTRUM_NOT_FINITE) {
      run.set(kNaN, kNaN);
      return {KESTRUM_NOT_FINITE};
    }
  } else {
    run.set(0.0, 0.0);
  }
  for (std::size_t l = 0; l < lane_count; ++l) {
    run.value[l] = run.value[l] + start.sign * run.store.sum[l] +
                   gap_between_zeros(start, problem.frequency, run.store.start_value[l]);
  }
  if (tail.status != KESTRUM_OK) {
    for (std::size_t k = 0; k < m; ++k) run.estimate[k] = kInf;
    return {tail.status};
  }
  // The sum's rounding floor is the tail's and the finite part's. Method 3's estimate of the part
  // is never below the part's floor, so it stands for the part's integral of |f F| (at the
  // floor's share, rounded up by a few units so that two estimates at their floors meet the
  // sum's) when the tolerance is tested, but never for more than twice |f| where the levels start
  // times the part's length: an estimate above the rounding level is no floor. The estimate
  // itself is the two estimates' sum.
  const double length = start.at - from;
  for (std::size_t k = 0; k < m; ++k) {
    const double part_estimate = run.estimate[k];
    run.estimate[k] = automatic::floored(part_estimate + run.store.estimate[k], run.store.abs[k]);
    const double as_abs = part_estimate / tolerance.floor_share * (1.0 + 0x1p-48);
    const double most = 2.0 * run.lanes.modulus(run.store.start_value, k) * length;
    run.store.abs[k] += as_abs < most ? as_abs : most;
  }
  if (part != KESTRUM_OK) return {part};
  // Method 3's rule: a component that is 0 at every sample is not resolved. A finite part that
  // saw only zeros has said so above; without one, the levels' samples decide.
  bool resolved = true;
  for (std::size_t k = 0; k < m; ++k) {
    if (start.at > from || run.store.abs[k] != 0.0) continue;
    run.estimate[k] = kInf;
    resolved = false;
  }
  if (!resolved) return {KESTRUM_UNRELIABLE};
  // Both parts converged; their sum can still miss the tolerance where their values cancel.
  if (run.meets(goal, run.store.abs)) return {KESTRUM_OK};
  return {KESTRUM_LIMIT_REACHED, false, 0.0, true};
}

// The relative tolerance for both parts that makes their sum meet epsrel where the part and the
// tail cancel: |part| <= |sum| + |tail|, so epsrel |sum| / (|sum| + 2 |tail|) holds the tail to
// half of epsrel |sum| and the part (held to half of what it is given) to the other half. 0
// where that is no tighter, or no tolerance method 3 accepts.
double tighter_epsrel(const Run &run) {
  const double total = run.lanes.norm_of_lanes(run.value);
  const double tail = run.lanes.norm_of_lanes(run.store.sum);
  const double epsrel = run.problem.epsrel * (total / (total + 2.0 * tail));
  return epsrel < run.problem.epsrel && epsrel > 2.0 * kFiftyEps ? epsrel : 0.0;
}

// integrate_from, and where a finite part and the levels both converged but their sum missed the
// tolerance, once more with both to a tighter one (the sum still tested against the caller's).
Outcome integrate_to_tolerance(const Run &run, double from, const TailStart &start,
                               bool last_attempt) {
  const Tolerance goal{run.problem.epsabs, run.problem.epsrel};
  const Outcome first = integrate_from(run, from, start, last_attempt, goal);
  if (!first.sum_missed || !(start.at > from)) return first;
  const double epsrel = tighter_epsrel(run);
  if (!(epsrel > 0.0)) return first;
  OscillatoryProblem tighter = run.problem;
  tighter.epsrel = epsrel;
  tighter.epsabs = 0.5 * run.problem.epsabs;
  const Run again{run.sampler, tighter, run.lanes, run.area, run.store, run.value, run.estimate};
  return integrate_from(again, from, start, last_attempt, goal);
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

// The half-line in u, the results in the run's arrays (before the reflection's sign).
int32_t integrate_half_line(const Run &run, double from, double shift) {
  const OscillatoryProblem &problem = run.problem;
  const auto nothing_called = [&run] {
    run.set(0.0, kInf);
    return KESTRUM_UNRELIABLE;
  };
  // Beyond 2^52 turns of the factor at the end the phase is no longer reduced exactly (turns +
  // 1/2 is not a double, pi's two parts leave more than the result's rounding): nothing is called.
  if (!(std::fabs(from) * problem.frequency < kLastExactTurns * oscillatory::kPi)) {
    return nothing_called();
  }
  // No double lies beyond the largest one: nothing to sample, as for method 3.
  if (!std::isfinite(std::nextafter(from, kInf))) return nothing_called();
  // 1. The levels from the first zero at or above the end, method 3 before it.
  const TailStart start = tail_start(from, problem.frequency, shift);
  if (!std::isfinite(start.at) || start.at < from) return nothing_called();
  const Outcome near = integrate_to_tolerance(run, from, start, false);
  if (!near.levels_gave_up) return near.status;

  // 2. The levels gave up: split further out.
  const TailStart split =
      tail_start(split_point(from, problem.frequency, near.feature), problem.frequency, shift);
  if (!std::isfinite(split.at)) return near.status;
  return integrate_to_tolerance(run, from, split, true).status;
}

// x = -u on (-inf, b]: sin(w x) = -sin(w u), cos(w x) = cos(w u).
double reflection_sign(const OscillatoryProblem &problem) {
  return problem.side == HalfLine::kLower && problem.factor == OscillatingFactor::kSin ? -1.0 : 1.0;
}
double shift_of(const OscillatoryProblem &problem) {
  return problem.factor == OscillatingFactor::kSin ? 0.0 : 0.5;
}
double from_of(const OscillatoryProblem &problem) {
  return problem.side == HalfLine::kLower ? -problem.limit : problem.limit;
}

// Finite values whose sums overflow: never a success, and not the integrand's fault. The
// estimates become inf.
int32_t overflowed(const Run &run, int32_t status) {
  if (status == KESTRUM_NOT_FINITE || status == KESTRUM_DIVERGENT) return status;
  bool finite = true;
  for (std::size_t l = 0; l < run.lanes.lanes(); ++l) finite &= std::isfinite(run.value[l]);
  for (std::size_t k = 0; k < run.lanes.components; ++k) finite &= !std::isnan(run.estimate[k]);
  if (finite) return status;
  for (std::size_t k = 0; k < run.lanes.components; ++k) run.estimate[k] = kInf;
  return KESTRUM_OVERFLOW;
}

}  // namespace

OscillatoryResult integrate_oscillatory(const OscillatoryProblem &problem) {
  static constexpr automatic::Lanes kOne{1, false, KESTRUM_NORM_MAX};
  const Sampler sampler(problem.integrand, problem.side == HalfLine::kLower);
  double block[oscillatory::kOneValueTailDoubles];
  double value = 0.0, estimate = 0.0;
  const Run run{sampler, problem,  kOne, nullptr, oscillatory::tail_store(kOne, block),
                &value,  &estimate};
  const int32_t status =
      overflowed(run, integrate_half_line(run, from_of(problem), shift_of(problem)));
  return {reflection_sign(problem) * value, estimate, status};
}

int32_t integrate_oscillatory(const OscillatoryProblem &problem, const automatic::Lanes &lanes,
                              const automatic::LaneArea &area, double *tail_block) {
  const Sampler sampler(problem.integrand, problem.side == HalfLine::kLower, lanes.lanes());
  const Run run{sampler,  problem,      lanes, &area, oscillatory::tail_store(lanes, tail_block),
                area.sum, area.estimate};
  const int32_t status =
      overflowed(run, integrate_half_line(run, from_of(problem), shift_of(problem)));
  const double sign = reflection_sign(problem);
  for (std::size_t l = 0; l < lanes.lanes(); ++l) area.sum[l] *= sign;
  return status;
}

}  // namespace kestrum

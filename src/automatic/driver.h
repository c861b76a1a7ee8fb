// Method 3's driver, once for every kind of value: the first application, the start decision, an
// interior split, the levels, bisection, an oscillating tail. It reads top-down as the algorithm;
// what differs between one real value (automatic.cpp) and several lanes (lanes.cpp) is the
// values policy's: how a step's values are held, judged and reported.
//
// A policy P provides P::First (what the first application leaves) and these steps:
//   integrand()                          the callback
//   apply_first(lo, hi, first)           the first application, false where it is not made
//   first_ends(first, tolerance, ended)  whether the first application ends the call, with ended
//   empty_range()                        the outcome on lo == hi
//   trouble_inside(first)                whether its values put the trouble inside
//   split(lo, hi, tolerance, first, n)   the outcome of sides split at an interior point, if any
//   nothing_inside()                     the outcome where no double lies inside the range
//   run_levels(transform, tolerance, lo, hi, first or null)   the levels
//   levels_end(levels, scale, tolerance, first)      the outcome where the levels finished
//   report_levels(status, levels, levels_run, scale, tolerance, first)
//                                        the outcome where bisection cannot start after them
//   all_zero(first)                      whether the first application's values were all 0
//   truncation_meets(tolerance, truncation, x_pieces, after_first, levels, scale, first,
//                    levels_run)         whether what the pieces' range leaves out is within it
//   capacity()                           the pieces bisection may create
//   ensure_pieces()                      room for them, false where none could be had
//   seed_in_x(lo, hi, levels, levels_run, scale, first)         the first piece, of x
//   seed_in_t(transform, levels, truncation, witness, scale)    the first pieces, of t; empty
//                                        where a value was not finite
//   bisect(transform or null, tolerance, seed, count, capacity)
//   after_bisection(bisection, in_t, transform, levels, seed, tolerance)   its outcome
//   not_finite()                         the outcome after a value that was not finite
//   with_tail(lo, hi, further)           the outcome with an oscillating tail, where one follows
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "accuracy.h"
#include "bisection.h"
#include "estimate.h"
#include "kestrum.h"
#include "levels.h"
#include "transform.h"
#include "witness.h"

namespace kestrum::automatic {

// A call's (or a side's) end. With lanes, the values themselves are left in the lane area.
struct Outcome {
  int32_t status;
  double result;
  double estimate;
};

// How the call goes on after its first application, or without one.
enum class Start {
  kLevels,            // no first application: an infinite range, or one the rule does not fit
  kLevelsAfterFirst,  // its values put the trouble at an end: the levels, reusing its centre value
  kBisectionInX,      // its values put the trouble inside: bisection of x from it at once
};

// Whether method 3 refuses a call's options: a tolerance that cannot be met, or a NaN one, which
// can be neither met nor judged; and a rule size, which it chooses itself.
inline bool options_refused(const Tolerance &tolerance, const kestrum_options &options) {
  const bool nan_tolerance = std::isnan(tolerance.epsabs) || std::isnan(tolerance.epsrel);
  return tolerance_rejected(tolerance.epsabs, tolerance.epsrel) || nan_tolerance ||
         options.rule_points != 0;
}

// What the levels leave where they did not run: the first application stands in for them, and a
// call that ends before bisection has no estimate.
inline LevelsOutcome levels_not_run() {
  return {.finished = false,
          .status = 0,
          .sum = 0.0,
          .estimate = std::numeric_limits<double>::infinity(),
          .truncation = 0.0,
          .abs_sum = 0.0,
          .t_from = 0.0,
          .t_to = 0.0,
          .t_largest = 0.0,
          .g_largest = 0.0,
          .x_largest = 0.0,
          .f_largest = 0.0,
          .extrapolated = 0.0,
          .beyond_from = 0.0,
          .beyond_to = 0.0};
}

// Everything after the first application (below).
template <class P>
[[gnu::noinline]] Outcome integrate_further(P &values, double lo, double hi,
                                            const Tolerance &tolerance, Start start,
                                            const typename P::First &first);

// Method 3 on lo < hi, both not NaN (or lo == hi); splits is how many more times an interior
// point may split a range.
template <class P>
Outcome integrate_upward(P &values, double lo, double hi, const Tolerance &tolerance, int splits) {
  // 1. One application in x on a finite range that it fits. It calls nothing on a range that it
  // does not fit, which is where NaN, equal and infinite limits go. An integrand that takes the
  // distances to the ends says that its trouble lies there: the levels start at once.
  typename P::First first;
  const bool in_x = values.apply_first(lo, hi, first);
  if (in_x) {
    Outcome ended;
    if (values.first_ends(first, tolerance, ended)) return ended;
  } else if (lo == hi) {
    return values.empty_range();
  }
  const Start start = !in_x                          ? Start::kLevels
                      : values.trouble_inside(first) ? Start::kBisectionInX
                                                     : Start::kLevelsAfterFirst;
  // An interior singularity, kink or jump that the values point to splits the range there.
  if (in_x && splits > 0) {
    if (const std::optional<Outcome> sides = values.split(lo, hi, tolerance, first, splits)) {
      return *sides;
    }
  }
  const Outcome further = integrate_further(values, lo, hi, tolerance, start, first);
  // 4. On a half-line that neither the levels nor bisection could finish, an oscillating tail.
  return values.with_tail(lo, hi, further);
}

// Everything after the first application: the levels and, if they do not converge, bisection.
// Out of line, so that a call that the first application ends stays a small function.
template <class P>
[[gnu::noinline]] Outcome integrate_further(P &values, double lo, double hi,
                                            const Tolerance &tolerance, Start start,
                                            const typename P::First &first) {
  // 2. The trapezoidal levels in t, unless the first application puts the trouble inside.
  const Transform transform(lo, hi, values.integrand().distances);
  if (transform.last(1) < 0) return values.nothing_inside();
  const bool levels_run = start != Start::kBisectionInX;
  const bool after_first = start == Start::kLevelsAfterFirst;
  // The first application's centre value, its last, is the levels' term at t = 0.
  const LevelsOutcome levels =
      levels_run ? values.run_levels(transform, tolerance, lo, hi, after_first ? &first : nullptr)
                 : levels_not_run();
  const double scale = transform.scale();
  if (levels.finished) return values.levels_end(levels, scale, tolerance, first);

  // 3. Bisection (kestrum.h says when it is of x and when of t), in the caller's area or in one
  // allocated now. It cannot shrink the truncation of the t-range, nor start
  // without room for its first pieces. After levels that left mass beyond their reach at an end
  // (a truncation above the floor) it stays in t: a piece of x that touches that end sees too
  // little of the mass near it for its estimate to be trusted, while in t the truncation stays
  // part of the estimate, doubled: beside a finite limit the terms come from abscissae rounded
  // to doubles, whose decay the tail is judged from, and which stop one rounding short of the
  // limit (1/sqrt(1 - x^2) leaves about twice the tail so judged).
  // A first application whose values were all 0 gave bisection of x nothing to refine.
  // Levels that extrapolated a power-law end keep bisection in t, beside the extrapolated part.
  const bool x_pieces = start == Start::kBisectionInX ||
                        (after_first && !values.all_zero(first) && levels.extrapolated == 0.0 &&
                         !(levels.truncation * scale >
                           rounding_floor(levels.abs_sum * scale, tolerance.floor_share)));
  const auto report_levels = [&](int32_t status) {
    return values.report_levels(status, levels, levels_run, scale, tolerance, first);
  };
  const uint64_t capacity = values.capacity();
  const uint64_t first_pieces = x_pieces ? 1 : pieces_in_t(levels);
  const double truncation = x_pieces      ? 0.0
                            : after_first ? 2.0 * levels.truncation
                                          : levels.truncation;
  // A truncation that misses the tolerance is the resolution of the doubles near a limit, which
  // no number of pieces can shrink; too few pieces for the first ones is the limit's doing.
  if (!values.truncation_meets(tolerance, truncation, x_pieces, after_first, levels, scale, first,
                               levels_run)) {
    return report_levels(KESTRUM_UNRELIABLE);
  }
  if (first_pieces == 0 || first_pieces > capacity) return report_levels(KESTRUM_LIMIT_REACHED);
  if (!values.ensure_pieces()) return report_levels(KESTRUM_NO_MEMORY);
  Seed seed;
  if (x_pieces) {
    seed = values.seed_in_x(lo, hi, levels, levels_run, scale, first);
  } else {
    const Witness witness{.at = levels.t_largest, .magnitude = levels.g_largest};
    const std::optional<Seed> in_t =
        values.seed_in_t(transform, levels, truncation, witness, scale);
    if (!in_t) return values.not_finite();
    seed = *in_t;
  }
  const BisectionOutcome bisection =
      values.bisect(x_pieces ? nullptr : &transform, tolerance, seed, first_pieces, capacity);
  return values.after_bisection(bisection, !x_pieces, transform, levels, seed, tolerance);
}

}  // namespace kestrum::automatic

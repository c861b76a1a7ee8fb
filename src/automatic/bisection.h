// The bisection phase: global adaptive 21-point Gauss-Kronrod bisection where the levels stopped
// converging double-exponentially. On a finite range it bisects x, starting from the first
// application; on an infinite one (or a finite one too wide or too narrow for that application,
// or whose levels left mass beyond their reach at an end) it bisects the kept range of t.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "subinterval_heap.h"
#include "estimate.h"
#include "kestrum.h"
#include "levels.h"
#include "rules/kronrod.h"
#include "transform.h"

namespace kestrum::automatic {

// What the first pieces refine, and what the estimate adds to the pieces' errors. All in the
// pieces' own units, which scale multiplies into the integral's.
struct Seed {
  double coarse;        // the coarser result over the pieces' whole range
  double truncation;    // what the pieces' range leaves out
  double abs_integral;  // the integral of |f|, for the rounding floor
  double scale;
};

using Rule = rules::GaussKronrod<21>;

// The rule's largest node, the one nearest the ends of a piece.
constexpr double outermost_node() {
  double outermost = 0.0;
  for (std::size_t i = 0; i < Rule::n; ++i) {
    outermost = Rule::nodes[i] > outermost ? Rule::nodes[i] : outermost;
  }
  return outermost;
}

// Whether the rule's abscissae on [from, to] are finite and all lie strictly inside it: false on
// an infinite range, on one so wide that its length overflows, or so narrow that the outer nodes
// round onto its ends.
inline bool rule_fits(double from, double to) {
  const double mid = (from + to) * 0.5, h = (to - from) * 0.5;
  constexpr double outermost = outermost_node();
  // An infinite or NaN centre or half-length fails one of the two tests: an infinite h makes the
  // lowest abscissa -inf or NaN, an infinite centre puts one abscissa on an infinite end, and
  // NaN compares false.
  return from < mid - h * outermost && mid + h * outermost < to;
}

// The number of first pieces of the kept t-range: one per unit of t near 0, one for each tail.
uint64_t pieces_in_t(const LevelsOutcome &levels);

// Applies the rule to the first pieces of the kept t-range, from pieces[0]. False when a value
// was not finite.
bool apply_pieces_in_t(const kestrum_integrand *integrand, const Transform &transform,
                       const LevelsOutcome &levels, subinterval *pieces);

struct BisectionOutcome {
  int32_t status;
  double result;    // in the pieces' units
  double estimate;  // in the pieces' units, not floored
};

// Bisects from the count first pieces, in t when transform is given, else in x, with room for
// capacity (>= count) pieces.
BisectionOutcome run_bisection(const kestrum_integrand *integrand, const Transform *transform,
                               const Tolerance &tolerance, const Seed &seed, subinterval *pieces,
                               uint64_t count, uint64_t capacity);

}  // namespace kestrum::automatic

// The 21-point Gauss-Kronrod rule of method 3's first application and bisection, and where it
// fits.
#pragma once

#include <cstddef>

#include "rules/interval.h"
#include "rules/kronrod.h"

namespace kestrum::automatic {

using Rule = rules::GaussKronrod<21>;
// The abscissae of one application: +node, -node, then the centre.
inline constexpr std::size_t kRulePoints = 2 * Rule::n + 1;

// The rule's largest node, the one nearest the ends of a piece.
constexpr double outermost_node() {
  double outermost = 0.0;
  for (std::size_t i = 0; i < Rule::n; ++i) {
    outermost = Rule::nodes[i] > outermost ? Rule::nodes[i] : outermost;
  }
  return outermost;
}

// Whether the rule's abscissae on [from, to] are finite and all lie strictly inside it: false on
// an infinite range, or on one so narrow that the outer nodes round onto its ends. The centre and
// half-length are the rule's own, formed from the halved ends where the sum or the difference of
// the ends overflows, so a range that reaches across the doubles fits.
inline bool rule_fits(double from, double to) {
  const double mid = rules::centre_of(from, to), h = rules::half_length_of(from, to);
  constexpr double outermost = outermost_node();
  // An infinite or NaN centre or half-length fails one of the two tests: an infinite h makes the
  // lowest abscissa -inf or NaN, an infinite centre puts one abscissa on an infinite end, and
  // NaN compares false.
  return from < mid - h * outermost && mid + h * outermost < to;
}

// The distances of the rule's abscissae on the piece [from, to] (batch order) to the ends lo and
// hi of the range that holds it: the piece's own distance to each end plus the node's distance to
// the piece's end, so that each is exact to rounding where it is small (1 - node is exact). The
// first form takes the piece's distances (below from lo, above from hi) and half-length.
inline void rule_distances_from(double below, double above, double h, double *xa, double *xb) {
  for (std::size_t i = 0; i < Rule::n; ++i) {
    const double near = h * (1.0 - Rule::nodes[i]), far = h * (1.0 + Rule::nodes[i]);
    xa[i] = below + far;  // the abscissa mid + h node
    xb[i] = above + near;
    xa[Rule::n + i] = below + near;  // mid - h node
    xb[Rule::n + i] = above + far;
  }
  xa[2 * Rule::n] = below + h;
  xb[2 * Rule::n] = above + h;
}
inline void rule_distances(double lo, double hi, double from, double to, double *xa, double *xb) {
  rule_distances_from(from - lo, hi - to, rules::half_length_of(from, to), xa, xb);
}

}  // namespace kestrum::automatic

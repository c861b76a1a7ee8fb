// The 21-point Gauss-Kronrod rule of method 3's first application and bisection, and where it
// fits.
#pragma once

#include <cstddef>

#include "rules/kronrod.h"

namespace kestrum::automatic {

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

}  // namespace kestrum::automatic

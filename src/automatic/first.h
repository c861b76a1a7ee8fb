// The first application: the 21-point rule on the whole of a finite range, in x. A smooth
// integrand ends here, so this path does the rule's own work and little else.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "batch.h"
#include "estimate.h"
#include "kestrum.h"
#include "min_max.h"
#include "rule.h"
#include "rules/kronrod.h"
#include "witness.h"

namespace kestrum::automatic {

inline constexpr std::size_t kFirstPoints = kRulePoints;

// The rule on [lo, hi] when it fits there (rule_fits), with the estimate never below the rounding
// floor; y receives the values in batch order. False, with nothing called, when it does not fit.
inline bool apply_first(const Integrand &integrand, double lo, double hi, rules::Application &out,
                        double *y) {
  if (!rule_fits(lo, hi)) return false;
  const double mid = rules::centre_of(lo, hi), h = rules::half_length_of(lo, hi);
  double x[kFirstPoints], xa[kFirstPoints], xb[kFirstPoints];
  rules::fill_abscissae<Rule>(mid, h, x);
  if (integrand.distances) rule_distances(lo, hi, lo, hi, xa, xb);
  integrand(kFirstPoints, x, xa, xb, y);
  out = rules::scale_sums(rules::sum_rule<Rule>(y, nullptr), h);
  out.abserr = floored(out.abserr, out.resabs);
  return true;
}

// The batch indices of the rule's nodes by increasing position: -node in table order reversed
// by size, the centre, +node (the batch lists +node, then -node, then the centre).
constexpr std::array<std::size_t, kFirstPoints> nodes_by_position() {
  std::array<std::size_t, kFirstPoints> order{};
  std::array<double, kFirstPoints> position{};
  for (std::size_t i = 0; i < Rule::n; ++i) {
    position[i] = Rule::nodes[i];
    position[Rule::n + i] = -Rule::nodes[i];
  }
  position[2 * Rule::n] = 0.0;
  for (std::size_t i = 0; i < kFirstPoints; ++i) order[i] = i;
  for (std::size_t i = 1; i < kFirstPoints; ++i) {
    for (std::size_t j = i; j > 0 && position[order[j]] < position[order[j - 1]]; --j) {
      const std::size_t swap = order[j];
      order[j] = order[j - 1];
      order[j - 1] = swap;
    }
  }
  return order;
}

// Whether the first application's values y (batch order) put the trouble inside the range
// rather than at an end. A singularity at an end, or values that grow toward it, make the
// outermost three secants between neighbouring nodes steepen toward the end, the outermost the
// steepest of all, and the outermost three values monotone; the double-exponential levels are
// for those, bisection for the rest (a peak, a kink, a jump, oscillation, which may be steep at
// an end too, but not in that way).
inline bool trouble_inside(const double *y) {
  constexpr std::array<std::size_t, kFirstPoints> order = nodes_by_position();
  const auto node = [&order](std::size_t k) {
    const std::size_t i = order[k];
    return i < Rule::n ? Rule::nodes[i] : i < 2 * Rule::n ? -Rule::nodes[i - Rule::n] : 0.0;
  };
  const auto rise = [&](std::size_t k) { return y[order[k + 1]] - y[order[k]]; };
  const auto secant = [&](std::size_t k) { return std::fabs(rise(k)) / (node(k + 1) - node(k)); };
  constexpr std::size_t kLast = kFirstPoints - 2;  // the last secant
  double steepest = 0.0;
  for (std::size_t k = 0; k <= kLast; ++k) steepest = larger(steepest, secant(k));
  // The secants outer, middle, inner: the outermost three at an end, from the end inward.
  const auto end_in_trouble = [&](std::size_t outer, std::size_t middle, std::size_t inner) {
    return secant(outer) >= steepest && secant(outer) > secant(middle) &&
           secant(middle) > secant(inner) && rise(outer) * rise(middle) > 0.0;
  };
  return !end_in_trouble(0, 1, 2) && !end_in_trouble(kLast, kLast - 1, kLast - 2);
}

// Whether every value of the first application is exactly 0: a result that says nothing yet
// about a boundary layer or a narrow feature between the nodes, which the levels look for.
inline bool all_zero(const double *y) {
  bool zero = true;
  for (std::size_t i = 0; i < kFirstPoints; ++i) zero &= y[i] == 0.0;
  return zero;
}

// Whether one value carries most of the first application's integral of |f|: then that integral
// says how large one sample was, not how large |f| is, and bisection forms its rounding floor from
// its pieces instead.
inline bool one_value_dominates(const double *y) {
  double total = Rule::kronrod_centre * std::fabs(y[kFirstPoints - 1]), largest = total;
  for (std::size_t i = 0; i < 2 * Rule::n; ++i) {
    const double share = Rule::kronrod[i % Rule::n] * std::fabs(y[i]);
    total += share;
    largest = larger(largest, share);
  }
  return largest > 0.5 * total;
}

// The first application's largest value and its abscissa: the witness that bisection in x is
// held to.
inline Witness largest_value(double lo, double hi, const double *y) {
  double x[kFirstPoints];
  rules::fill_abscissae<Rule>(rules::centre_of(lo, hi), rules::half_length_of(lo, hi), x);
  Witness witness{.at = x[kFirstPoints - 1], .magnitude = 0.0};
  for (std::size_t i = 0; i < kFirstPoints; ++i) {
    if (std::fabs(y[i]) > witness.magnitude) witness = {.at = x[i], .magnitude = std::fabs(y[i])};
  }
  return witness;
}

}  // namespace kestrum::automatic

// The first application: the 21-point rule on the whole of a finite range, in x. A smooth
// integrand ends here, so this path does the rule's own work and little else.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "estimate.h"
#include "kestrum.h"
#include "rule.h"
#include "rules/kronrod.h"

namespace kestrum::automatic {

inline constexpr std::size_t kFirstPoints = 2 * Rule::n + 1;

// The rule on [lo, hi] when it fits there (rule_fits), with the estimate never below the rounding
// floor; y receives the values in batch order. False, with nothing called, when it does not fit.
inline bool apply_first(const kestrum_integrand *integrand, double lo, double hi,
                        rules::Application &out, double *y) {
  // rule_fits' centre and half-length, finite when it holds, so no overflow guard is needed.
  const double mid = (lo + hi) * 0.5, h = (hi - lo) * 0.5;
  if (!rule_fits(lo, hi)) return false;
  double x[kFirstPoints];
  rules::fill_abscissae<Rule>(mid, h, x);
  integrand->evaluate(integrand->context, kFirstPoints, x, y);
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
  for (std::size_t k = 0; k <= kLast; ++k) steepest = std::fmax(steepest, secant(k));
  // The secants outer, middle, inner: the outermost three at an end, from the end inward.
  const auto end_in_trouble = [&](std::size_t outer, std::size_t middle, std::size_t inner) {
    return secant(outer) >= steepest && secant(outer) > secant(middle) &&
           secant(middle) > secant(inner) && rise(outer) * rise(middle) > 0.0;
  };
  return !end_in_trouble(0, 1, 2) && !end_in_trouble(kLast, kLast - 1, kLast - 2);
}

}  // namespace kestrum::automatic

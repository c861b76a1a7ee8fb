// The first application: the 21-point rule on the whole of a finite range, in x. A smooth
// integrand ends here, so this path does the rule's own work and little else.
#pragma once

#include <cmath>

#include "bisection.h"
#include "estimate.h"
#include "kestrum.h"
#include "rules/kronrod.h"

namespace kestrum::automatic {

// The rule on [lo, hi] when it fits there (rule_fits), with the estimate never below the rounding
// floor. False, with nothing called, when it does not fit.
inline bool apply_first(const kestrum_integrand *integrand, double lo, double hi,
                        rules::Application &out) {
  // rule_fits' centre and half-length, finite when it holds, so no overflow guard is needed.
  const double mid = (lo + hi) * 0.5, h = (hi - lo) * 0.5;
  if (!rule_fits(lo, hi)) return false;
  constexpr std::size_t kPoints = 2 * Rule::n + 1;
  double x[kPoints], y[kPoints];
  rules::fill_abscissae<Rule>(mid, h, x);
  integrand->evaluate(integrand->context, kPoints, x, y);
  const rules::RuleSums sums = rules::sum_rule<Rule>(y, nullptr);
  out.result = sums.kronrod * h;
  out.resabs = sums.abs * h;
  out.resasc = sums.asc * h;
  out.abserr = floored(
      rules::qk_error_estimate(std::fabs((sums.kronrod - sums.gauss) * h), out.resabs, out.resasc),
      out.resabs);
  return true;
}

}  // namespace kestrum::automatic

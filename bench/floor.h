// The floor: what any implementation of these rules spends on a call. It forms the same number
// of abscissae, calls the same callback through the same pointer with the same batch sizes and
// forms the same sums, with the library's own code (fill_abscissae, sum_rule and the nested
// stage sums), but with no driver around it: no tests, no error estimate, no work area.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "kestrum.h"
#include "nonadaptive/stages.h"
#include "rules/kronrod.h"

namespace bench {

// One rule application on the interval mid +- h: abscissae, one batch, the four sums.
template <class Rule>
inline void floor_application(const kestrum_integrand *integrand, double mid, double h) {
  constexpr std::size_t points = 2 * Rule::n + 1;
  double x[points];
  double y[points];
  kestrum::rules::fill_abscissae<Rule>(mid, h, x);
  integrand->evaluate(integrand->context, points, x, y);
  const kestrum::rules::RuleSums sums = kestrum::rules::sum_rule<Rule>(y, nullptr);
  benchmark::DoNotOptimize(sums);
}

// One application of Rule on each of the given intervals, in their order.
template <class Rule, class Pieces>
inline void floor_pieces(const kestrum_integrand *integrand, const Pieces &pieces) {
  for (const auto &piece : pieces) floor_application<Rule>(integrand, piece.mid, piece.h);
}

// The nested method's first `stages` stages (1 to 3): 21, then 22 and 44 new abscissae.
inline void floor_nested(const kestrum_integrand *integrand, double a, double b,
                         std::size_t stages) {
  namespace na = kestrum::nonadaptive;
  using Rule21 = kestrum::rules::GaussKronrod<21>;
  const double mid = (a + b) * 0.5;
  const double h = (b - a) * 0.5;
  double x[21];
  double y[21];
  double pair_sums[na::kPairs43];
  kestrum::rules::fill_abscissae<Rule21>(mid, h, x);
  integrand->evaluate(integrand->context, 21, x, y);
  const kestrum::rules::RuleSums sums = kestrum::rules::sum_rule<Rule21>(y, pair_sums);
  benchmark::DoNotOptimize(sums);
  if (stages < 2) return;

  const double fcentr = y[20];
  double y43[2 * na::kNew43];
  na::evaluate_pairs(integrand, mid, h, kestrum::rules::kX3, y43);
  const double res43 = na::sum43(fcentr, pair_sums, y43);
  benchmark::DoNotOptimize(res43);
  if (stages < 3) return;

  double y87[2 * na::kNew87];
  na::evaluate_pairs(integrand, mid, h, kestrum::rules::kX4, y87);
  const double res87 = na::sum87(fcentr, pair_sums, y87);
  benchmark::DoNotOptimize(res87);
}

}  // namespace bench

// The Gauss-Kronrod rules: one generic application over each rule's tables, and the named
// applications that the integrators call.
//
// A rule with N = 2n + 1 points is described by its traits, GaussKronrod<N>, which the table
// generator writes into tables.h: the n positive nodes (the m Gauss nodes first, then the
// Kronrod-only ones, each group descending), their Kronrod weights, the Gauss weights of the
// first m, and the centre weights. The batch lists mid + h * node for each
// node in table order, then mid - h * node in the same order, then mid.
//
// Every sum is one accumulator taking its terms in a fixed order, so that every build gives the
// same bits: the centre term first where a rule has one in front, then the table by increasing
// index, the Gauss centre term last.
#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "error_estimate.h"
#include "interval.h"
#include "kestrum.h"
#include "tables.h"

namespace kestrum::rules {

// The centre is a Gauss node exactly when n is odd.
template <class Rule>
inline constexpr bool kCentreIsGaussNode = Rule::n % 2 == 1;

// The four sums of one application on [-1, 1], before scaling by the half-length.
struct RuleSums {
  double gauss;    // G
  double kronrod;  // K
  double abs;      // the Kronrod rule applied to |f|
  double asc;      // the Kronrod rule applied to |f - K / 2|
};

template <class Rule>
inline void fill_abscissae(double mid, double h, double *x) {
  for (std::size_t i = 0; i < Rule::n; ++i) {
    const double offset = h * Rule::nodes[i];
    x[i] = mid + offset;
    x[Rule::n + i] = mid - offset;
  }
  x[2 * Rule::n] = mid;
}

// Forms the four sums from the values y in batch order. When pairs is not null it receives the
// n pair values y[i] + y[n + i].
template <class Rule>
inline RuleSums sum_rule(const double *y, double *pairs) {
  constexpr std::size_t n = Rule::n;
  const double centre = y[2 * n];
  double pair[n];
  for (std::size_t i = 0; i < n; ++i) pair[i] = y[i] + y[n + i];

  RuleSums s;
  s.kronrod = Rule::kronrod_centre * centre;
  for (std::size_t i = 0; i < n; ++i) s.kronrod += Rule::kronrod[i] * pair[i];

  s.gauss = 0.0;
  for (std::size_t i = 0; i < Rule::m; ++i) s.gauss += Rule::gauss[i] * pair[i];
  if constexpr (kCentreIsGaussNode<Rule>) s.gauss += Rule::gauss_centre * centre;

  s.abs = Rule::kronrod_centre * std::fabs(centre);
  for (std::size_t i = 0; i < n; ++i) {
    s.abs += Rule::kronrod[i] * (std::fabs(y[i]) + std::fabs(y[n + i]));
  }

  const double mean = s.kronrod * 0.5;
  s.asc = Rule::kronrod_centre * std::fabs(centre - mean);
  for (std::size_t i = 0; i < n; ++i) {
    s.asc += Rule::kronrod[i] * (std::fabs(y[i] - mean) + std::fabs(y[n + i] - mean));
  }

  if (pairs != nullptr) {
    for (std::size_t i = 0; i < n; ++i) pairs[i] = pair[i];
  }
  return s;
}

// One application on mid +- h: the batch, the one callback and the four sums. pairs, when not
// null, receives the pair values; centre, when not null, the value at mid.
template <class Rule>
inline RuleSums evaluate_rule(const kestrum_integrand *integrand, double mid, double h,
                              double *pairs, double *centre) {
  constexpr std::size_t points = 2 * Rule::n + 1;
  double x[points];
  double y[points];
  fill_abscissae<Rule>(mid, h, x);
  integrand->evaluate(integrand->context, points, x, y);
  if (centre != nullptr) *centre = y[2 * Rule::n];
  return sum_rule<Rule>(y, pairs);
}

// What a member of the family delivers for one interval.
struct Application {
  double result;  // K * h
  double abserr;  // the error estimate
  double resabs;  // the rule applied to |f|, times |h|
  double resasc;  // the rule applied to |f - mean|, times |h|
};

// The application's outputs from its sums on [-1, 1] and the half-length h that scales them.
inline Application scale_sums(const RuleSums &sums, double h) {
  const double scale = std::fabs(h);
  Application out;
  out.result = sums.kronrod * h;
  out.resabs = sums.abs * scale;
  out.resasc = sums.asc * scale;
  out.abserr =
      qk_error_estimate(std::fabs((sums.kronrod - sums.gauss) * h), out.resabs, out.resasc);
  return out;
}

// One application over [a, b]. Inline, so that a driver instantiated for one rule keeps the
// whole application in its loop.
template <class Rule>
inline Application apply_rule(const kestrum_integrand *integrand, double a, double b) {
  const double h = half_length_of(a, b);
  return scale_sums(evaluate_rule<Rule>(integrand, centre_of(a, b), h, nullptr, nullptr), h);
}

// The family's members by name, each the generic application instantiated for one rule.
inline constexpr auto &integrate_qk15 = apply_rule<GaussKronrod<15>>;
inline constexpr auto &integrate_qk21 = apply_rule<GaussKronrod<21>>;
inline constexpr auto &integrate_qk31 = apply_rule<GaussKronrod<31>>;
inline constexpr auto &integrate_qk41 = apply_rule<GaussKronrod<41>>;
inline constexpr auto &integrate_qk51 = apply_rule<GaussKronrod<51>>;
inline constexpr auto &integrate_qk61 = apply_rule<GaussKronrod<61>>;

// Calls f(std::integral_constant<std::size_t, N>{}) for each rule that method 1 offers, by
// increasing N: the header's list, KESTRUM_RULE_POINTS.
template <std::size_t... Points, class F>
constexpr void for_each_of(F &f) {
  (f(std::integral_constant<std::size_t, Points>{}), ...);
}
template <class F>
constexpr void for_each_rule(F &&f) {
  for_each_of<KESTRUM_RULE_POINTS>(f);
}

// The 21-point rule with kept values, for the nested method, which extends it: the Gauss and
// Kronrod sums on [-1, 1] (unscaled), resabs and resasc scaled by |half_length|, and, when not
// null, the value at the centre and the ten pair sums in table order.
inline void integrate_qk21e(const kestrum_integrand *integrand, double centre, double half_length,
                            double *resg, double *resk, double *resabs, double *resasc,
                            double *fcentr, double *pair_sums) {
  const RuleSums sums =
      evaluate_rule<GaussKronrod<21>>(integrand, centre, half_length, pair_sums, fcentr);
  const double scale = std::fabs(half_length);
  *resg = sums.gauss;
  *resk = sums.kronrod;
  *resabs = sums.abs * scale;
  *resasc = sums.asc * scale;
}

}  // namespace kestrum::rules

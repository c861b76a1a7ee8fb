// The one generic Gauss-Kronrod application, shared by every kernel in this folder.
//
// A rule with N = 2n + 1 points is described by its traits: the n positive nodes (the m Gauss
// nodes first, then the Kronrod-only ones, each group descending), their Kronrod weights, the
// Gauss weights of the first m, and the centre weights. The batch lists mid + h * node for each
// node in table order, then mid - h * node in the same order, then mid.
//
// Every sum is one accumulator taking its terms in a fixed order, so that every build gives the
// same bits: the centre term first where a rule has one in front, then the table by increasing
// index, the Gauss centre term last.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "error_estimate.h"
#include "interval.h"
#include "kestrum.h"
#include "tables.h"

namespace kestrum::rules {

template <std::size_t N>
struct GaussKronrod;

template <>
struct GaussKronrod<15> {
  static constexpr std::size_t n = 7, m = 3;
  static constexpr const double *nodes = kXGKP15, *kronrod = kWK15, *gauss = kWG15;
  static constexpr double kronrod_centre = kWK15Centre, gauss_centre = kWG15Centre;
};

// The 21-point rule is the nested kernel's tables read in the same scheme: the Gauss nodes,
// then the Kronrod-only ones, with the first five Kronrod-only weights (the sixth is the centre).
template <std::size_t P, std::size_t Q>
constexpr std::array<double, P + Q> join(const double *first, const double *second) {
  std::array<double, P + Q> joined{};
  for (std::size_t i = 0; i < P; ++i) joined[i] = first[i];
  for (std::size_t i = 0; i < Q; ++i) joined[P + i] = second[i];
  return joined;
}
inline constexpr auto kNodes21 = join<5, 5>(kX1, kX2);
inline constexpr auto kKronrod21 = join<5, 5>(kW21A, kW21B);

template <>
struct GaussKronrod<21> {
  static constexpr std::size_t n = 10, m = 5;
  static constexpr const double *nodes = kNodes21.data(), *kronrod = kKronrod21.data(),
                                *gauss = kW10;
  static constexpr double kronrod_centre = kW21B[5], gauss_centre = 0.0;
};

template <>
struct GaussKronrod<31> {
  static constexpr std::size_t n = 15, m = 7;
  static constexpr const double *nodes = kXGKP31, *kronrod = kWK31, *gauss = kWG31;
  static constexpr double kronrod_centre = kWK31Centre, gauss_centre = kWG31Centre;
};

template <>
struct GaussKronrod<41> {
  static constexpr std::size_t n = 20, m = 10;
  static constexpr const double *nodes = kXGKP41, *kronrod = kWK41, *gauss = kWG41;
  static constexpr double kronrod_centre = kWK41Centre, gauss_centre = 0.0;
};

template <>
struct GaussKronrod<51> {
  static constexpr std::size_t n = 25, m = 12;
  static constexpr const double *nodes = kXGKP51, *kronrod = kWK51, *gauss = kWG51;
  static constexpr double kronrod_centre = kWK51Centre, gauss_centre = kWG51Centre;
};

template <>
struct GaussKronrod<61> {
  static constexpr std::size_t n = 30, m = 15;
  static constexpr const double *nodes = kXGKP61, *kronrod = kWK61, *gauss = kWG61;
  static constexpr double kronrod_centre = kWK61Centre, gauss_centre = 0.0;
};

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

// One application over [a, b]. Inline, so that a driver instantiated for one rule keeps the
// whole application in its loop.
template <class Rule>
inline Application apply_rule(const kestrum_integrand *integrand, double a, double b) {
  const double mid = centre_of(a, b);
  const double h = half_length_of(a, b);
  const RuleSums sums = evaluate_rule<Rule>(integrand, mid, h, nullptr, nullptr);
  const double scale = std::fabs(h);
  Application out;
  out.result = sums.kronrod * h;
  out.resabs = sums.abs * scale;
  out.resasc = sums.asc * scale;
  out.abserr =
      qk_error_estimate(std::fabs((sums.kronrod - sums.gauss) * h), out.resabs, out.resasc);
  return out;
}

}  // namespace kestrum::rules

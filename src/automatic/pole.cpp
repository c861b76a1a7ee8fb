// Locating an interior singularity. Three neighbouring nodes around the largest |f| fix a law
// c |x - s|^-alpha (s between the outer two); the nodes two further out must follow it. Then
// pairs of probes at s - e and s + e, e shrinking, each correct s: under the law the pair's
// ratio is ((e + d) / (e - d))^alpha for a pole at s + d, and the geometric means of successive
// pairs give alpha. The point is taken once the pairs reach the doubles' spacing around s with
// alpha steady, or once f(s) itself is infinite (the singularity sits at a double).
#include "pole.h"

#include <cmath>
#include <cstddef>

#include "first.h"
#include "rules/interval.h"
#include "rules/kronrod.h"

namespace kestrum::automatic {
namespace {

constexpr int kMostProbes = 40;
// Pairs on one side of the law's pole, each moving s by half a pair's width, before it is given up.
constexpr int kMostMoves = 4;
// Exponents this close to 0 or 1 are not told apart from a smooth maximum or divergence.
constexpr double kLeastAlpha = 0.02;
// Successive exponents must agree within this, over distances shrinking by at least kShrink.
constexpr double kSteadyAlpha = 0.05;
constexpr double kShrink = 16.0;
constexpr double kLargestShrink = 0x1p16;
// The outer nodes' values must lie within this factor of the law through the inner three.
constexpr double kLawAgreement = 1.25;
constexpr double kSharpness = 1.1;

// The exponent of the law through two values at two distances.
double alpha_of(double f_near, double d_near, double f_far, double d_far) {
  return std::log(f_near / f_far) / std::log(d_far / d_near);
}

// The distance from xm (value fm, the largest) to the pole under the law of exponent alpha that
// also passes through its larger neighbour fn, gap away: fm / fn = ((gap - dm) / dm)^alpha.
double distance_for(double fm, double fn, double gap, double alpha) {
  return gap / (1.0 + std::pow(fm / fn, 1.0 / alpha));
}

// The exponent in (0, 1) whose law through the largest value fm and its larger neighbour fn
// (gap away) also passes through the other neighbour fo (other_gap away on the other side), by
// bisection on the exponent; NaN where none does.
double law_exponent(double fo, double other_gap, double fm, double fn, double gap) {
  const auto mismatch = [&](double alpha) {
    const double dm = distance_for(fm, fn, gap, alpha);
    return alpha_of(fm, dm, fo, other_gap + dm) - alpha;
  };
  double a = kLeastAlpha, b = 1.0 - kLeastAlpha;
  const double ma = mismatch(a), mb = mismatch(b);
  if (!(ma * mb < 0.0)) return std::nan("");
  for (int i = 0; i < 60; ++i) {
    const double c = 0.5 * (a + b);
    if ((mismatch(c) < 0.0) == (ma < 0.0)) {
      a = c;
    } else {
      b = c;
    }
  }
  return 0.5 * (a + b);
}

// The law c |x - s|^-alpha that the nodes follow around the largest |f|: its pole s, exponent
// alpha, and the wider of the two gaps between that node and its neighbours, which the probes
// start from.
struct Law {
  bool found;
  double s, alpha, gap;
};

// The law through the nodes around the largest |f|, checked against the nodes beyond them.
Law law_from_nodes(double lo, double hi, const double *y) {
  constexpr auto order = nodes_by_position();
  double x[kFirstPoints];
  rules::fill_abscissae<Rule>(rules::centre_of(lo, hi), rules::half_length_of(lo, hi), x);
  const auto X = [&](std::size_t k) { return x[order[k]]; };
  const auto F = [&](std::size_t k) { return std::fabs(y[order[k]]); };
  // The largest value that rises strictly over two nodes on each side toward it.
  const auto peaks = [&](std::size_t k) {
    return F(k - 2) > 0.0 && F(k - 2) < F(k - 1) && F(k - 1) < F(k) && F(k + 2) < F(k + 1) &&
           F(k + 1) < F(k) && F(k + 2) > 0.0;
  };
  std::size_t m = 0;
  for (std::size_t k = 2; k + 2 < kFirstPoints; ++k) {
    if (peaks(k) && (m == 0 || F(k) > F(m))) m = k;
  }
  const Law none{.found = false, .s = 0.0, .alpha = 0.0, .gap = 0.0};
  if (m == 0) return none;
  // The pole lies between the largest value and its larger neighbour.
  const bool right = F(m + 1) > F(m - 1);
  const std::size_t n = right ? m + 1 : m - 1, o = right ? m - 1 : m + 1;
  // A smooth maximum is nearly flat across a node: a pole stands out above the smaller
  // neighbour even where it lies midway between the largest value and the larger one.
  if (!(F(m) > kSharpness * F(o))) return none;
  const double gap = std::fabs(X(n) - X(m)), other_gap = std::fabs(X(m) - X(o));
  const double alpha = law_exponent(F(o), other_gap, F(m), F(n), gap);
  if (std::isnan(alpha)) return none;
  const double dm = distance_for(F(m), F(n), gap, alpha);
  const double s = right ? X(m) + dm : X(m) - dm;
  const double c = F(m) * std::pow(std::fabs(X(m) - s), alpha);
  for (const std::size_t k : {m - 2, m + 2}) {
    const double law = c * std::pow(std::fabs(X(k) - s), -alpha);
    if (!(law < kLawAgreement * F(k) && F(k) < kLawAgreement * law)) return none;
  }
  return {
      .found = true, .s = s, .alpha = alpha, .gap = std::fmax(X(m + 1) - X(m), X(m) - X(m - 1))};
}

}  // namespace

Pole locate_pole(const Integrand &integrand, double lo, double hi, const double *y) {
  const Law start = law_from_nodes(lo, hi, y);
  if (!start.found) return {};
  double s = start.s, alpha = start.alpha, e = 0.5 * start.gap;
  double previous_mean = 0.0, previous_e = 0.0;
  int steady = 0, moves = 0;
  for (int probe = 0; probe < kMostProbes; ++probe) {
    const double x[3] = {s - e, s + e, s};
    if (!(lo < x[0] && x[1] < hi)) return {};
    double v[3];
    integrand(3, x, nullptr, nullptr, v);
    if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) return {.not_finite = true};
    if (std::isinf(v[0]) || std::isinf(v[1])) return {};  // a pole at a probe beside s: left
    const double below = std::fabs(v[0]), above = std::fabs(v[1]);
    if (!(below > 0.0 && above > 0.0)) return {};
    const double mean = std::sqrt(below) * std::sqrt(above);
    if (previous_e >= 2.0 * e) {
      const double measured = alpha_of(mean, e, previous_mean, previous_e);
      if (!(measured >= kLeastAlpha && measured <= 1.0 - kLeastAlpha)) return {};
      steady = std::fabs(measured - alpha) <= kSteadyAlpha ? steady + 1 : 0;
      alpha = measured;
    }
    // At least two measured exponents, steady, before the point is taken.
    const bool settled = steady >= 2;
    if (std::isinf(v[2]) && settled) return {.found = true, .at = s, .rounding = 0.0};
    const double r = std::pow(above / below, 1.0 / alpha);
    const double d = e * (r - 1.0) / (r + 1.0);
    const double spacing = std::fmax(s - std::nextafter(s, lo), std::nextafter(s, hi) - s);
    if (settled && e <= 4.0 * spacing && std::fabs(d) <= spacing) {
      // The singularity lies within the spacing of s: the law's integral over that much on each
      // side is what splitting at s cannot see.
      const double c = mean * std::pow(e, alpha);
      const double rounding = 2.0 * c * std::pow(spacing, 1.0 - alpha) / (1.0 - alpha);
      return {.found = true, .at = s, .rounding = rounding};
    }
    if (e <= 2.0 * spacing) return {};  // at the doubles' spacing, and not settled
    if (!(std::fabs(d) < 0.5 * e)) {
      // A pair that the law puts on one side of its pole: s moves by half the pair's width
      // toward the larger value, e stays.
      if (++moves > kMostMoves) return {};
      s += above > below ? 0.5 * e : -0.5 * e;
      continue;
    }
    previous_mean = mean;
    previous_e = e;
    s += d;
    // Near 0 the doubles crowd without end: 0 itself, where it lies between the pair, is the
    // candidate that the next batch tries.
    if (lo < 0.0 && 0.0 < hi && std::fabs(s) < 0.5 * e) s = 0.0;
    // Shrink by kShrink, by up to kLargestShrink while the corrections stay far below e, by as
    // little as half where they are large; never below the spacing of the doubles.
    const double shrunk =
        std::fmax(std::fmin(e / kShrink, 64.0 * std::fabs(d)), e / kLargestShrink);
    e = std::fmax(std::fmax(shrunk, std::fmin(4.0 * std::fabs(d), 0.5 * e)), 2.0 * spacing);
  }
  return {};
}

}  // namespace kestrum::automatic

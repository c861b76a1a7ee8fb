// Power-law ends: where the levels' sampling stops short of a limit (the doubles cannot place an
// abscissa closer to a finite end, or the next one would overflow on a tail) while the terms
// there still matter, the values follow f = c d^alpha |log d|^beta in the distance d to the end
// (from the finite end, or from 0, on a tail), and the part beyond is the trapezoidal sum of that
// law's terms on the level's own grid, continued in closed form. Three sampled values fix the
// law; three further in fix a second one, and the two sums' difference is the extrapolation's
// error estimate.
#pragma once

#include <cmath>
#include <limits>

namespace kestrum::automatic {

// f = sign exp(a + alpha l + beta log|l|), l = log d.
struct PowerLaw {
  double sign, a, alpha, beta;
};

// One sampled point: l = log d and f there.
struct EndSample {
  double l, f;
};

// Whether two values are both above 0 or both below (compared, not multiplied: a product of two
// tiny values underflows).
inline bool same_sign(double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); }

// The law through three samples of one sign with |l| >= 1, or false when they do not fix one.
inline bool fit_power_law(const EndSample (&s)[3], PowerLaw &law) {
  if (!(same_sign(s[0].f, s[1].f) && same_sign(s[1].f, s[2].f))) return false;
  double y[3], l[3], m[3];
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(s[i].l) >= 1.0)) return false;
    y[i] = std::log(std::fabs(s[i].f));
    l[i] = s[i].l;
    m[i] = std::log(std::fabs(s[i].l));
  }
  // Differences remove a; the 2 x 2 system in alpha and beta by Cramer's rule.
  const double l1 = l[1] - l[0], l2 = l[2] - l[1], m1 = m[1] - m[0], m2 = m[2] - m[1];
  const double y1 = y[1] - y[0], y2 = y[2] - y[1];
  const double det = l1 * m2 - l2 * m1;
  if (!(std::fabs(det) > 1e-12 * std::fabs(l1 * m2))) return false;
  law.alpha = (y1 * m2 - y2 * m1) / det;
  law.beta = (l1 * y2 - l2 * y1) / det;
  law.a = y[2] - law.alpha * l[2] - law.beta * m[2];
  law.sign = s[2].f > 0.0 ? 1.0 : -1.0;
  return std::isfinite(law.alpha) && std::isfinite(law.beta) && std::isfinite(law.a);
}

// How a side's distance to its end and its weight run with t: tanh-sinh toward a finite end,
// exp-sinh toward its finite end or toward infinity, sinh-sinh toward infinity.
enum class EndKind { kTanhSinh, kExpSinhNear, kExpSinhFar, kSinhSinh };

// log d(t) and log w(t) of the table's distance (in units of the scale) and weight at t >= 0, in
// closed form, so that they hold where d itself would underflow or overflow.
inline void log_distance_and_weight(EndKind kind, double t, double &log_d, double &log_w) {
  const double e = std::exp(t);
  const double sinh_t = (e - 1.0 / e) * 0.5, cosh_t = (e + 1.0 / e) * 0.5;
  switch (kind) {
    case EndKind::kTanhSinh: {
      const double u = 3.141592653589793 * sinh_t;
      const double tail = std::log1p(std::exp(-u));  // log(1 + e^-u)
      log_d = 0.6931471805599453 - u - tail;
      log_w = std::log(3.141592653589793 * cosh_t) + log_d - tail;
      return;
    }
    case EndKind::kExpSinhNear:
    case EndKind::kExpSinhFar: {
      const double u = 1.5707963267948966 * sinh_t;
      log_d = kind == EndKind::kExpSinhNear ? -u : u;
      log_w = std::log(1.5707963267948966 * cosh_t) + log_d;
      return;
    }
    default: {
      const double u = 1.5707963267948966 * sinh_t;
      const double q = std::exp(-2.0 * u);
      log_d = u + std::log1p(-q) - 0.6931471805599453;  // log sinh u
      log_w = std::log(1.5707963267948966 * cosh_t) + u + std::log1p(q) - 0.6931471805599453;
    }
  }
}

// Where the law's terms continue from: the anchor's t (> 0, the side's own direction), the log
// of the scale that turns table distances into distances in x, and the side's kind.
struct EndAnchor {
  double t, log_scale;
  EndKind kind;
};

// The law's term at t: f(d(t)) w(t), d the distance in x.
inline double power_law_term(const PowerLaw &law, const EndAnchor &anchor, double t) {
  double log_d, log_w;
  log_distance_and_weight(anchor.kind, t, log_d, log_w);
  const double l = anchor.log_scale + log_d;
  const double log_term = law.a + law.alpha * l + law.beta * std::log(std::fabs(l)) + log_w;
  return log_term < 700.0 ? law.sign * std::exp(log_term) : std::numeric_limits<double>::infinity();
}

// The trapezoidal sum, with step h, of the law's terms at t_anchor + h, t_anchor + 2h, ...,
// each term times h, until they fall below 2^-100 of the largest; NaN when they do not fall
// (the law does not decay there).
inline double power_law_sum(const PowerLaw &law, const EndAnchor &anchor, double h) {
  double total = 0.0, largest = 0.0;
  constexpr int kMostTerms = 20000;
  for (int k = 1; k <= kMostTerms; ++k) {
    const double term = power_law_term(law, anchor, anchor.t + k * h) * h;
    if (!std::isfinite(term)) break;
    total += term;
    largest = std::fmax(largest, std::fabs(term));
    if (std::fabs(term) < 0x1p-100 * largest && k > 2) return total;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// The law's integral in t from t_anchor on: its trapezoidal sum with a step of 2^-10, the
// anchor's term halved, corrected by the Euler-Maclaurin terms h^2 / 12 g' - h^4 / 720 g''' at
// the anchor (derivatives from the terms up to two steps to either side; the next term is far
// below the rounding level); NaN when the terms do not fall.
inline double power_law_integral(const PowerLaw &law, const EndAnchor &anchor) {
  constexpr double h = 0x1p-10;
  const double beyond = power_law_sum(law, anchor, h);
  const auto term = [&](int k) { return power_law_term(law, anchor, anchor.t + k * h); };
  const double before2 = term(-2), before = term(-1), at = term(0), after = term(1);
  const double after2 = term(2);
  const double first = (after - before) / (2.0 * h);
  const double third = (after2 - 2.0 * after + 2.0 * before - before2) / (2.0 * h * h * h);
  return beyond + h * at * 0.5 + h * h / 12.0 * first - h * h * h * h / 720.0 * third;
}

}  // namespace kestrum::automatic

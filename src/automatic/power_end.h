// Power-law ends: where the levels' sampling stops short of a limit (the doubles cannot place an
// abscissa closer to a finite end, or the next one would overflow on a tail) while the terms
// there still matter, the values follow f = c d^alpha |log d|^beta in the distance d to the end
// (from the finite end, or from 0, on a tail), and the part beyond is the trapezoidal sum of that
// law's terms on the level's own grid; bisection, which needs the law's integral, takes it in
// closed form (an incomplete Gamma function). Three sampled values fix the
// law; three further in fix a second one, and the two sums' difference is the extrapolation's
// error estimate. Beside a smooth part, a finite end's law carries a constant c0, fixed by one
// sample more.
#pragma once

#include <cmath>
#include <limits>
#include <numbers>

namespace kestrum::automatic {

// f = sign exp(a + alpha l + beta log|l|) + c0, l = log d.
struct PowerLaw {
  double sign, a, alpha, beta;
  double c0 = 0.0;
};

// The law's power part at l = log d (without c0), and the same with log |l| given.
inline double power_part_at(const PowerLaw &law, double l, double log_l) {
  return law.sign * std::exp(law.a + law.alpha * l + law.beta * log_l);
}
inline double power_part(const PowerLaw &law, double l) {
  return power_part_at(law, l, std::log(std::fabs(l)));
}

// One sampled point: l = log d and f there.
struct EndSample {
  double l, f;
};

// Whether two values are both above 0 or both below (compared, not multiplied: a product of two
// tiny values underflows).
inline bool same_sign(double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); }

// The law through three samples of one sign with log_l[i] = log |l| of each (|l| >= 1), or false
// when they do not fix one.
inline bool fit_power_law(const EndSample (&s)[3], const double (&log_l)[3], PowerLaw &law) {
  if (!(same_sign(s[0].f, s[1].f) && same_sign(s[1].f, s[2].f))) return false;
  double y[3];
  for (int i = 0; i < 3; ++i) y[i] = std::log(std::fabs(s[i].f));
  // Differences remove a; the 2 x 2 system in alpha and beta by Cramer's rule.
  const double l1 = s[1].l - s[0].l, l2 = s[2].l - s[1].l;
  const double m1 = log_l[1] - log_l[0], m2 = log_l[2] - log_l[1];
  const double y1 = y[1] - y[0], y2 = y[2] - y[1];
  const double det = l1 * m2 - l2 * m1;
  if (!(std::fabs(det) > 1e-12 * std::fabs(l1 * m2))) return false;
  law.alpha = (y1 * m2 - y2 * m1) / det;
  law.beta = (l1 * y2 - l2 * y1) / det;
  law.a = y[2] - law.alpha * s[2].l - law.beta * log_l[2];
  law.sign = s[2].f > 0.0 ? 1.0 : -1.0;
  return std::isfinite(law.alpha) && std::isfinite(law.beta) && std::isfinite(law.a);
}

// log |l| of each of n samples, or false when one has |l| < 1.
template <int N>
bool log_of_l(const EndSample (&s)[N], double (&log_l)[N]) {
  for (int i = 0; i < N; ++i) {
    if (!(std::fabs(s[i].l) >= 1.0)) return false;
    log_l[i] = std::log(std::fabs(s[i].l));
  }
  return true;
}

// The law through three samples of one sign with |l| >= 1, or false when they do not fix one.
inline bool fit_power_law(const EndSample (&s)[3], PowerLaw &law) {
  double log_l[3];
  return log_of_l(s, log_l) && fit_power_law(s, log_l, law);
}

// The law with a constant through four samples, innermost first: for a trial c0, the power law
// through the outer three of f - c0 misses the innermost by r(c0); the secant method on r, from
// c0 = 0 and the constant that closes the power law's miss there, finds the c0 that fits all
// four (to the samples' rounding). False when no such law is found within a few dozen steps,
// and at once where the values' steps shrink toward the end: a power part that vanishes there (a
// smooth end), which the sampled terms or the plain law cover. (The samples' log |l| are formed
// once for every trial.)
inline bool fit_power_law_with_constant(const EndSample (&s)[4], PowerLaw &law) {
  if (!(std::fabs(s[3].f - s[2].f) >= std::fabs(s[1].f - s[0].f))) return false;
  double log_l[4];
  if (!log_of_l(s, log_l)) return false;
  const double outer_log_l[3] = {log_l[1], log_l[2], log_l[3]};
  const auto miss = [&](double c0, double &r) {
    const EndSample outer[3] = {
        {s[1].l, s[1].f - c0}, {s[2].l, s[2].f - c0}, {s[3].l, s[3].f - c0}};
    PowerLaw trial;
    if (!fit_power_law(outer, outer_log_l, trial)) return false;
    r = s[0].f - c0 - power_part_at(trial, s[0].l, log_l[0]);
    law = trial;
    law.c0 = c0;
    return std::isfinite(r);
  };
  double c_a = 0.0, r_a;
  if (!miss(c_a, r_a)) return false;
  double c_b = r_a, r_b;
  if (!miss(c_b, r_b)) return false;
  // The samples' rounding, carried from the outer three, bounds how well r can vanish: to a few
  // dozen units of the innermost value's last place.
  const double tolerance = 0x1p-44 * std::fabs(s[0].f);
  for (int n = 0; n < 40; ++n) {
    if (std::fabs(r_b) <= tolerance) return true;
    if (!(r_b != r_a)) return false;
    const double c = c_b - r_b * (c_b - c_a) / (r_b - r_a);
    c_a = c_b;
    r_a = r_b;
    c_b = c;
    if (!miss(c_b, r_b)) return false;
  }
  return false;
}

// How a side's distance to its end and its weight run with t: tanh-sinh toward a finite end,
// exp-sinh toward its finite end or toward infinity, sinh-sinh toward infinity.
enum class EndKind { kTanhSinh, kExpSinhNear, kExpSinhFar, kSinhSinh };

// log d(t) and log w(t) of the table's distance (in units of the scale) and weight at t >= 0, in
// closed form, so that they hold where d itself would underflow or overflow.
inline void log_distance_and_weight(EndKind kind, double t, double &log_d, double &log_w) {
  constexpr double kPi = std::numbers::pi, kHalfPi = std::numbers::pi / 2, kLn2 = std::numbers::ln2;
  const double e = std::exp(t);
  const double sinh_t = (e - 1.0 / e) * 0.5, cosh_t = (e + 1.0 / e) * 0.5;
  switch (kind) {
    case EndKind::kTanhSinh: {
      const double u = kPi * sinh_t;
      const double tail = std::log1p(std::exp(-u));  // log(1 + e^-u)
      log_d = kLn2 - u - tail;
      log_w = std::log(kPi * cosh_t) + log_d - tail;
      return;
    }
    case EndKind::kExpSinhNear:
    case EndKind::kExpSinhFar: {
      const double u = kHalfPi * sinh_t;
      log_d = kind == EndKind::kExpSinhNear ? -u : u;
      log_w = std::log(kHalfPi * cosh_t) + log_d;
      return;
    }
    default: {
      const double u = kHalfPi * sinh_t;
      const double q = std::exp(-2.0 * u);
      log_d = u + std::log1p(-q) - kLn2;  // log sinh u
      log_w = std::log(kHalfPi * cosh_t) + u + std::log1p(q) - kLn2;
    }
  }
}

// Where the law's terms continue from: the anchor's t (> 0, the side's own direction), the log
// of the scale that turns table distances into distances in x, and the side's kind.
struct EndAnchor {
  double t, log_scale;
  EndKind kind;
};

// One node of a power-law end's sums: l = log d (d the distance in x), log |l| and log w, and w
// itself once a law with a constant has asked for it (NaN until then).
struct EndNode {
  double l, log_l, log_w, w;
};

// The nodes t_anchor + k h, k = 1, 2, ..., of one side's sums, formed once for every pair of
// laws summed over them (the plain laws' and those with a constant): the first kKept are kept,
// any further one is formed again when asked for.
class EndNodes {
 public:
  EndNodes(const EndAnchor &anchor, double h) : anchor_(anchor), h_(h) {}
  double step() const { return h_; }
  EndNode &at(int k) {
    if (k <= formed_) return kept_[k - 1];
    const bool keep = k == formed_ + 1 && k <= kKept;
    EndNode &node = keep ? kept_[k - 1] : scratch_;
    double log_d, log_w;
    log_distance_and_weight(anchor_.kind, anchor_.t + k * h_, log_d, log_w);
    const double l = anchor_.log_scale + log_d;
    node = {.l = l,
            .log_l = std::log(std::fabs(l)),
            .log_w = log_w,
            .w = std::numeric_limits<double>::quiet_NaN()};
    if (keep) formed_ = k;
    return node;
  }

 private:
  static constexpr int kKept = 32;
  EndAnchor anchor_;
  double h_;
  int formed_ = 0;
  EndNode kept_[kKept];
  EndNode scratch_;
};

// The trapezoidal sums, with the nodes' step h, of two laws' terms f(d(t)) w(t) at
// t_anchor + h, t_anchor + 2h, ..., each term times h, until both laws' terms fall below 2^-100
// of their largest; NaN for a law whose terms do not fall (it does not decay there).
inline void power_law_sums(const PowerLaw (&laws)[2], EndNodes &nodes, double (&sums)[2]) {
  constexpr int kMostTerms = 20000;
  const double h = nodes.step();
  double largest[2] = {0.0, 0.0};
  bool done[2] = {false, false};
  sums[0] = sums[1] = 0.0;
  for (int k = 1; k <= kMostTerms && !(done[0] && done[1]); ++k) {
    EndNode &node = nodes.at(k);
    for (int i = 0; i < 2; ++i) {
      if (done[i]) continue;
      const PowerLaw &law = laws[i];
      const double log_term = law.a + law.alpha * node.l + law.beta * node.log_l + node.log_w;
      double term = log_term < 700.0 ? law.sign * std::exp(log_term) * h
                                     : std::numeric_limits<double>::infinity();
      if (law.c0 != 0.0) {
        if (std::isnan(node.w)) node.w = std::exp(node.log_w);
        term += law.c0 * node.w * h;
      }
      if (!std::isfinite(term)) {
        done[i] = true;
        sums[i] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      sums[i] += term;
      largest[i] = std::fmax(largest[i], std::fabs(term));
      done[i] = std::fabs(term) < 0x1p-100 * largest[i] && k > 2;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (!done[i]) sums[i] = std::numeric_limits<double>::quiet_NaN();
  }
}

// The logarithm of the upper incomplete Gamma function, Gamma(a, z) = int_z^inf s^(a-1) e^-s ds,
// for z > 0 and |a| <= 8, or NaN (the logarithm, so that e^-z may underflow). From 2 on, its
// continued fraction
//   e^-z z^a / (z + 1 - a - 1 (1 - a) / (z + 3 - a - 2 (2 - a) / (z + 5 - a - ...))),
// evaluated forward (modified Lentz); below 2, Gamma(a, 2) plus int_z^2 s^(a-1) e^-s ds, whose
// series sum_n (-1)^n / n! int_z^2 s^(a+n-1) ds converges like 2^n / n! and holds for every a,
// including a = 0, -1, ... (where a term is log(2 / z)).
inline double log_upper_gamma(double a, double z) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (!(z > 0.0) || !(std::fabs(a) <= 8.0)) return kNaN;
  constexpr double kSplit = 2.0;
  if (z >= kSplit) {
    constexpr double tiny = 1e-300;
    double b = z + 1.0 - a, c = 1.0 / tiny, d = 1.0 / (std::fabs(b) < tiny ? tiny : b), h = d;
    for (int n = 1; n <= 500; ++n) {
      const double an = -n * (n - a);
      b += 2.0;
      d = an * d + b;
      if (std::fabs(d) < tiny) d = tiny;
      c = b + an / c;
      if (std::fabs(c) < tiny) c = tiny;
      d = 1.0 / d;
      const double delta = d * c;
      h *= delta;
      if (std::fabs(delta - 1.0) < 0x1p-54)
        return h > 0.0 ? a * std::log(z) - z + std::log(h) : kNaN;
    }
    return kNaN;
  }
  // int_z^2 s^(p-1) ds = z^p (e^(p L) - 1) / p, L = log(2 / z): L itself at p = 0.
  const double L = std::log(kSplit / z);
  double part = 0.0, factorial = 1.0;
  for (int n = 0; n <= 40; ++n) {
    if (n > 0) factorial *= n;
    const double p = a + n;
    const double power = p == 0.0 ? L : std::expm1(p * L) / p;
    const double term = std::pow(z, p) * power / factorial;
    part += (n % 2 == 0) ? term : -term;
    if (n > 2 && std::fabs(term) < 0x1p-56 * std::fabs(part)) break;
  }
  const double total = std::exp(log_upper_gamma(a, kSplit)) + part;
  return total > 0.0 ? std::log(total) : kNaN;
}

// The law's integral in t from t_anchor on, which is the integral in x of c d^alpha |log d|^beta
// over the distances beyond the anchor's d0 (toward 0 at a finite end, toward infinity on a
// tail), over the scale. With k = |alpha + 1| and s = k |log d| it is
//   e^a k^-(beta + 1) Gamma(beta + 1, k |log d0|) / scale.
// NaN when the law does not decay there, or when log d0 lies on the wrong side of 0 for the form
// (the fit took |log d| >= 1, so that never happens for a law fitted near the anchor). A constant
// c0 adds c0 d0 / scale at a finite end.
inline double power_law_integral(const PowerLaw &law, const EndAnchor &anchor) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  double log_d, log_w;
  log_distance_and_weight(anchor.kind, anchor.t, log_d, log_w);
  const double l0 = anchor.log_scale + log_d;
  const bool tail = anchor.kind == EndKind::kExpSinhFar || anchor.kind == EndKind::kSinhSinh;
  const double k = tail ? -(law.alpha + 1.0) : law.alpha + 1.0;
  if (!(k > 0.0) || !(tail ? l0 > 0.0 : l0 < 0.0)) return kNaN;
  if (tail && law.c0 != 0.0) return kNaN;  // a constant does not decay on a tail
  const double log_gamma = log_upper_gamma(law.beta + 1.0, k * std::fabs(l0));
  const double log_value = law.a - (law.beta + 1.0) * std::log(k) + log_gamma - anchor.log_scale;
  if (!(log_value < 700.0)) return kNaN;
  const double power = law.sign * std::exp(log_value);
  // The constant over the distances below d0, in units of the scale: c0 d0 / scale.
  return law.c0 != 0.0 ? power + law.c0 * std::exp(log_d) : power;
}

}  // namespace kestrum::automatic

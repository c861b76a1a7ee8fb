// Power-law ends and the divergence test. A side that reaches its last index with terms that
// still matter follows a law c d^alpha |log d|^beta of the distance d to its end: fitted
// through the points up to an anchor, the law's integral beyond it replaces the sampled
// terms there (corrected for the rounding of the abscissae near a finite end), or, with an
// exponent on the divergent side of -1, shows that the integral does not exist. Touches the
// power-law ends alone; reads the stored terms and the kept range.
#pragma once

#include <cmath>
#include <numbers>

#include "levels_state.h"

namespace kestrum::automatic {
namespace {

// How well the exponents over the last two steps must agree to be a power law: an oscillating
// tail such as sin(x)/x, whose partial integrals stay bounded, gives exponents that do not.
constexpr double kExponentAgreement = 1e-2;
// With an exponent of -1 (within kExponentMargin), c d^-1 |log d|^beta diverges for beta >= -1:
// beyond doubt when beta >= -1 + kLogPowerMargin. Between that and -1 - kLogPowerMargin the
// evidence is not conclusive, and such a side is never extrapolated.
constexpr double kLogPowerMargin = 0.1;
// A power-law end's anchor: the outermost point whose abscissa's distance from a finite end is
// within this share of its nominal distance, so that the terms up to it are the change of
// variable's own.
constexpr double kAnchorAccuracy = 1e-8;
// How well the values sampled beyond the anchor must follow its law, besides what the rounding of
// the end itself lets a formula of the distance deviate there.
constexpr double kLawAgreement = 1e-4;
// The largest power of log d a power-law end's fit may carry.
constexpr double kLargestLogPower = 4.0;

// Whether the values sampled beyond the anchor, at their abscissae's own distances d from the end,
// follow the law fitted up to it: within kLawAgreement plus eps |end| / d times the law's
// exponents, more than a formula which forms d from x near that end deviates by (it rounds d by
// up to half a unit of the end's last place, at most eps |end| / 2). A singularity just outside
// the end, at a distance delta, deviates by about alpha delta / d and fails it where delta
// exceeds eps |end|, one or two units of the end's last place.
template <class V>
bool Levels<V>::law_holds_further_in(int side, int stride, int anchor, int outer,
                                     const PowerLaw &law) const {
  const double end = std::fabs(side == 1 ? transform_.hi() : transform_.lo());
  const double exponents = std::fabs(law.alpha) + std::fabs(law.beta);
  for (int i = anchor + stride; i <= outer; i += stride) {
    if (!sampled(side, i)) continue;
    const double d = transform_.gap(side, i);
    if (!(d > 0.0)) continue;
    const double l = std::log(d);
    const double power = power_part(law, l);
    const double expected = law.c0 != 0.0 ? power + law.c0 : power;
    const double f = g(side, i) / transform_.weight(side, i);
    const double allowed = kLawAgreement + kEpsilon * end / d * exponents;
    if (!(std::fabs(f / expected - 1.0) <= allowed)) return false;
  }
  return true;
}

// Whether two fits describe one law: exponents within kExponentAgreement, and a power of the
// logarithm of at most kLargestLogPower (values nearly constant make both meaningless).
bool agree(const PowerLaw &one, const PowerLaw &other) {
  const double alpha_scale = std::fmax(1.0, std::fabs(one.alpha));
  return std::fabs(one.alpha - other.alpha) <= kExponentAgreement * alpha_scale &&
         std::fabs(one.beta - other.beta) <=
             kExponentAgreement * std::fmax(1.0, std::fabs(one.beta)) &&
         std::fabs(one.beta) <= kLargestLogPower;
}

// Whether the side's last three integer points show divergence beyond doubt: the outermost term
// carries a significant share of the integral of |g|, the three values of f have one sign and
// follow one power law of the distance, and its exponent is at most -1 at a finite end or at
// least -1 on a tail (both within kExponentMargin).
template <class V>
bool Levels<V>::diverges_at_end(int side, double abs) const {
  const int j = reach_[side] / kOne * kOne;
  if (j < 2 * kOne) return false;
  if (!(std::fabs(g(side, j)) > kSignificant * abs)) return false;
  const auto f = [&](int index) { return g(side, index) / transform_.weight(side, index); };
  const double outer = f(j), middle = f(j - kOne), inner = f(j - 2 * kOne);
  if (!(same_sign(outer, middle) && same_sign(middle, inner))) return false;
  // Distances as the integrand saw them: beside a finite end, those of the rounded abscissae.
  const auto distance = [&](int index) {
    return transform_.toward_infinity(side) ? transform_.distance(side, index)
                                            : transform_.gap(side, index);
  };
  const auto exponent = [&](double f_out, double f_in, int out, int in) {
    return std::log(f_out / f_in) / std::log(distance(out) / distance(in));
  };
  const double outer_exponent = exponent(outer, middle, j, j - kOne);
  const double inner_exponent = exponent(middle, inner, j - kOne, j - 2 * kOne);
  const double scale = std::fmax(1.0, std::fabs(outer_exponent));
  if (!(std::fabs(outer_exponent - inner_exponent) <= kExponentAgreement * scale)) return false;
  if (transform_.toward_infinity(side) ? outer_exponent >= -1.0 - kExponentMargin
                                       : outer_exponent <= -1.0 + kExponentMargin) {
    return true;
  }
  // Near -1 the local exponent alone cannot tell 1/(d |log d|^(1/2)) from 1/(d log^2 d): the law
  // with a power of log d through the last five points decides.
  PowerLaw near_law, wide_law;
  if (j < 4 * kOne || !fit_at(side, {j - 2 * kOne, j - kOne, j}, near_law) ||
      !fit_at(side, {j - 4 * kOne, j - 2 * kOne, j}, wide_law) || !agree(near_law, wide_law)) {
    return false;
  }
  return std::fabs(near_law.alpha + 1.0) <= kExponentMargin &&
         near_law.beta >= -1.0 + kLogPowerMargin;
}

template <class V>
bool Levels<V>::diverges() const {
  if constexpr (!V::kScalar) return false;  // the power-law test is for one real value
  return diverges_at_end(0, abs_) || diverges_at_end(1, abs_);
}

// The power law through the samples at the three indices of a side (with a constant, at four),
// in the distance to its end: the abscissa's own distance from a finite end, which near it differs
// from the nominal one.
template <class V>
template <int N>
bool Levels<V>::fit_at(int side, const int (&index)[N], PowerLaw &law) const {
  static_assert(N == 3 || N == 4);
  EndSample samples[N];
  for (int k = 0; k < N; ++k) {
    const int i = index[k];
    if (i <= 0 || !sampled(side, i)) return false;
    const double d = transform_.toward_infinity(side)
                         ? transform_.scale() * transform_.distance(side, i)
                         : transform_.gap(side, i);
    if (!(d > 0.0)) return false;
    samples[k] = {.l = std::log(d), .f = g(side, i) / transform_.weight(side, i)};
  }
  if constexpr (N == 3) {
    return fit_power_law(samples, law);
  } else {
    return fit_power_law_with_constant(samples, law);
  }
}

// Near a finite end the sampled abscissae are doubles rounded from the nominal ones, up to the
// anchor's accuracy away: each term up to the anchor is f at the rounded point times the nominal
// weight. The law's local exponent, alpha + beta / log d, turns f there into f at the nominal
// point; the sum of those corrections, with the level's step.
template <class V>
double Levels<V>::rounding_correction(int side, int stride, const PowerLaw &law) const {
  const double scale = transform_.scale();
  double total = 0.0;
  for (int i = anchor_[side]; i > 0; i -= stride) {
    const double nominal = scale * transform_.distance(side, i), actual = transform_.gap(side, i);
    if (nominal == actual) break;  // (and so further in, where the doubles are finer)
    if (!sampled(side, i) || !(actual > 0.0)) continue;
    const double l = std::log(actual);
    double exponent = law.alpha + law.beta / l;
    // Beside a constant, the power part's share of f carries the exponent.
    if (law.c0 != 0.0) {
      const double power = power_part(law, l);
      exponent *= power / (power + law.c0);
    }
    total += g(side, i) * std::expm1(exponent * std::log(nominal / actual));
  }
  return total * (static_cast<double>(stride) / kOne);
}

// Power-law ends at this stride: each side that reaches the last index its change of variable
// allows, with terms there that are not negligible, ends at its anchor (the outermost point of
// the grid whose abscissa lies within 1e-6 of its nominal distance from a finite end), and the
// law through the three points up to it extrapolates the rest, if it decays; the law through
// every other point up to it gives the error estimate.
template <class V>
void Levels<V>::extrapolate(int stride) {
  if constexpr (!V::kScalar) return;  // power-law ends are for one real value
  const double step = static_cast<double>(stride) / kOne;
  for (int side = 0; side < 2; ++side) {
    anchor_[side] = -1;
    extra_[side] = extra_error_[side] = 0.0;
    if (reach_[side] != last_[side] || last_[side] != transform_.last(side)) continue;
    const int outer = on_grid(reach_[side], stride);
    if (!sampled(side, outer) || !(std::fabs(g(side, outer)) > kNegligible * abs_sum(stride))) {
      continue;
    }
    int anchor = outer;
    const bool tail = transform_.toward_infinity(side);
    const double scale = transform_.scale();
    const auto nominal = [&](int i) { return scale * transform_.distance(side, i); };
    while (!tail && anchor > 0 &&
           !(std::fabs(transform_.gap(side, anchor) / nominal(anchor) - 1.0) <= kAnchorAccuracy)) {
      anchor -= stride;
    }
    if (anchor - 4 * stride < stride) continue;
    const Range range = transform_.range();
    const EndKind kind = range == Range::kFinite ? EndKind::kTanhSinh
                         : range == Range::kLine ? EndKind::kSinhSinh
                         : tail                  ? EndKind::kExpSinhFar
                                                 : EndKind::kExpSinhNear;
    const EndAnchor from{
        .t = static_cast<double>(anchor) / kOne, .log_scale = std::log(scale), .kind = kind};
    // Two fits that agree on a law that decays beyond the anchor.
    const auto decaying = [&](const PowerLaw &near, const PowerLaw &wide) {
      const bool decays =
          tail ? near.alpha < -1.0 - kExponentMargin : near.alpha > -1.0 + kExponentMargin;
      return decays && agree(near, wide);
    };
    PowerLaw near_law{}, wide_law{};
    const bool plain = fit_at(side, {anchor - 2 * stride, anchor - stride, anchor}, near_law) &&
                       fit_at(side, {anchor - 4 * stride, anchor - 2 * stride, anchor}, wide_law) &&
                       decaying(near_law, wide_law);
    // Beside a smooth part, a finite end's values are the law plus a constant: the law with one
    // through four points, and through every other point of seven. Fitted only where it is read
    // (its secant costs dozens of logarithms): where the plain law fails, or for its sums.
    PowerLaw near_constant{}, wide_constant{};
    int constant_fit = -1;  // not tried yet
    const auto with_constant = [&] {
      if (constant_fit < 0) {
        constant_fit =
            !tail && anchor - 6 * stride >= stride &&
            fit_at(side, {anchor - 3 * stride, anchor - 2 * stride, anchor - stride, anchor},
                   near_constant) &&
            fit_at(side, {anchor - 6 * stride, anchor - 4 * stride, anchor - 2 * stride, anchor},
                   wide_constant) &&
            decaying(near_constant, wide_constant);
      }
      return constant_fit == 1;
    };
    if (!plain && !with_constant()) continue;
    if (!plain) near_law = near_constant;
    // The part beyond a sampled point is about its term over the law's logarithmic decay there.
    // Where four times that beyond the outermost point, and the terms' rounding to their
    // abscissae since the anchor, are at the rounding level, the sampled terms suffice.
    const double rate = range == Range::kFinite ? std::numbers::pi : std::numbers::pi / 2;
    const auto decay = [&](int i) {
      return std::fabs((near_law.alpha + 1.0) * rate * std::cosh(static_cast<double>(i) / kOne));
    };
    const double floor = rounding_floor(abs_sum(stride));
    double rounding = 0.0;
    for (int i = anchor + stride; !tail && i <= outer; i += stride) {
      if (!sampled(side, i)) continue;
      const double shift = std::fabs(transform_.gap(side, i) / nominal(i) - 1.0);
      rounding += std::fabs(g(side, i)) * std::fabs(near_law.alpha) * shift * step;
    }
    if (!(4.0 * std::fabs(g(side, outer)) > floor * decay(outer)) && !(rounding > floor)) continue;
    // The two fits' sums beyond the anchor; the law with a constant replaces the plain one where
    // that fails or where its two sums agree far better.
    double sums[2], constant_sums[2];
    EndNodes nodes(from, step);
    const auto finite_sums = [&](const PowerLaw &near, const PowerLaw &wide, double(&out)[2]) {
      power_law_sums({near, wide}, nodes, out);
      return std::isfinite(out[0]) && std::isfinite(out[1]);
    };
    const bool plain_sums = plain && finite_sums(near_law, wide_law, sums);
    // Plain sums that agree to a sixteenth of what the tolerance allows leave the law with a
    // constant nothing to better in the level's verdict: it is not fitted.
    const auto settled = [&] {
      const Terms terms = both_terms(stride);
      return meets(tolerance_, 16.0 * std::fabs(sums[0] - sums[1]) * scale, terms.sum * scale,
                   terms.abs * scale);
    };
    if (!(plain_sums && settled()) && with_constant() &&
        finite_sums(near_constant, wide_constant, constant_sums) &&
        (!plain_sums ||
         4.0 * std::fabs(constant_sums[0] - constant_sums[1]) < std::fabs(sums[0] - sums[1]))) {
      near_law = near_constant;
      sums[0] = constant_sums[0];
      sums[1] = constant_sums[1];
    } else if (!plain_sums) {
      continue;
    }
    const double near_sum = sums[0], wide_sum = sums[1];
    // A part beyond at the rounding level leaves the side to the tail its terms' decay shows.
    if (!(std::fabs(near_sum) > floor)) continue;
    anchor_[side] = anchor;
    replaced_[side] = 0.0;
    for (int i = anchor + stride; i <= reach_[side]; i += stride) {
      if (sampled(side, i)) replaced_[side] += g(side, i) * step;
    }
    law_[side] = near_law;
    from_[side] = from;
    extra_[side] = near_sum + (tail ? 0.0 : rounding_correction(side, stride, near_law));
    extra_error_[side] = std::fabs(near_sum - wide_sum);
    // A law that the values further in do not follow extrapolates nothing trustworthy: the whole
    // extrapolated part counts in the estimate.
    if (!tail && !law_holds_further_in(side, stride, anchor, outer, near_law)) {
      extra_error_[side] += std::fabs(extra_[side]);
    }
  }
}

}  // namespace
}  // namespace kestrum::automatic

// The kept range's ends: the cut behind each side's last term that is not negligible, and the
// truncation, what the kept range leaves out beyond it (the tail judged from the outermost
// terms' decay, a power law at a finite limit, a power-law end's error, a far-out
// truncation's terms). The cut touches the reach alone; the truncation reads and returns.
#pragma once

#include <cmath>
#include <cstddef>

#include "levels_state.h"

namespace kestrum::automatic {
namespace {

// The tail beyond a side's last term g is taken as g / rate, rate the terms' logarithmic decay
// per unit of t over the last step (they decay ever faster, so this overestimates), and never
// less than this rate.
constexpr double kSlowestTailRate = 1.0 / 16;

// Cuts each side behind its last term that is not negligible; later levels sample no further.
template <class V>
void Levels<V>::cut(int stride, double abs) {
  if (!(abs > 0.0)) return;  // nothing seen yet: nothing is negligible
  for (int side = 0; side < 2; ++side) {
    // The outermost term that matters, looked for from the outside in.
    int last_kept = on_grid(reach_[side], stride);
    while (last_kept > 0 && !matters(side, last_kept, abs)) last_kept -= stride;
    if (last_kept + stride < reach_[side]) reach_[side] = last_kept + stride;
  }
}

// The integral beyond the abscissa at outer, in t, of the power law c d^alpha of the distance d
// to the limit that f follows at outer and inner; 0 when the values do not fit one (a sign
// change, a 0) or alpha is not above -1.
template <class V>
double Levels<V>::power_law_tail(int side, int outer, int inner, double g_outer,
                                 double g_inner) const {
  const double f_outer = g_outer / transform_.weight(side, outer);
  const double f_inner = g_inner / transform_.weight(side, inner);
  const double d_outer = transform_.gap(side, outer), d_inner = transform_.gap(side, inner);
  if (!(same_sign(f_outer, f_inner) && d_outer > 0.0 && d_inner > d_outer)) return 0.0;
  const double alpha = std::log(f_outer / f_inner) / std::log(d_outer / d_inner);
  if (!(alpha > -1.0 + kExponentMargin)) return 0.0;
  return std::fabs(f_outer) * d_outer / (alpha + 1.0) / transform_.scale();
}

// What the kept range leaves out: the tail beyond each side's outermost kept term, and the first
// level's terms beyond the cut.
template <class V>
template <class Term>
double Levels<V>::truncation_of(int stride, Term term, double abs) const {
  double total = 0.0;
  for (int side = 0; side < 2; ++side) {
    // The term at the side's reach: on the grid, or the limit sampled by the first level.
    const int outer =
        reach_[side] == limit_sampled_[side] ? reach_[side] : on_grid(reach_[side], stride);
    double last = std::fabs(term(side, outer));
    double rate = kSlowestTailRate;
    const int inner = outer > 0 ? on_grid(outer - 1, stride) : 0;
    if (outer >= stride && !(last > 0.0) && inner >= stride) {
      // An outermost term of exactly 0 behind terms that were decaying at a measurable rate
      // proves no sudden end: an integrand whose own formula overflows far out returns 0 there.
      // The tail is then judged from the term before it, at the rate of the step before that.
      // (Behind a rising or level run, a 0 is the double-exponential drop past a feature.)
      const double before = std::fabs(term(side, inner - stride));
      const double kept = std::fabs(term(side, inner));
      if (kept > 0.0 && before > kept) {
        last = kept;
        const double measured = std::log(before / kept) * kOne / stride;
        if (measured > rate) rate = measured;
      } else if (transform_.toward_infinity(side) && outer == transform_.last(side) &&
                 kept > kSignificant * abs) {
        // At the largest abscissa a tail can reach, a 0 behind a level run that still carries
        // mass is the integrand's own formula overflowing, not the end of the mass: the tail
        // beyond is judged from the run at the slowest rate.
        last = kept;
      }
    } else if (outer >= stride && last > 0.0) {
      const double measured =
          std::log(std::fabs(term(side, inner)) / last) * kOne / (outer - inner);
      if (measured > rate) rate = measured;
    }
    if (anchor_[side] >= 0) {
      total += extra_error_[side] + dropped_[side];
      continue;
    }
    double tail = last / rate;
    // At a finite limit the side reaches, the doubles stop the sampling short of it: the part
    // beyond the last abscissa is judged from the power law |f| = c d^alpha that the two
    // outermost values follow, c d^(alpha + 1) / (alpha + 1), counted twice.
    if (reach_[side] == last_[side] && last_[side] == transform_.last(side) &&
        !transform_.toward_infinity(side) && inner >= stride && inner < outer) {
      const double tail_at_limit =
          power_law_tail(side, outer, inner, term(side, outer), term(side, inner));
      tail = std::fmax(tail, 2.0 * tail_at_limit);
    }
    total += tail + dropped_[side];
    for (int i = (reach_[side] / kOne + 1) * kOne; i <= evaluated_[side]; i += kOne) {
      total += std::fabs(term(side, i));
    }
  }
  return total;
}

template <class V>
double Levels<V>::truncation(int stride) const {
  if constexpr (V::kScalar) {
    return truncation_of(
        stride, [this](int side, int index) { return g(side, index); }, abs_);
  } else {
    // Each component's own, from its terms; the representative one their norm.
    for (std::size_t k = 0; k < values_.components; ++k) {
      const auto term = [this, k](int side, int index) { return component(side, index, k); };
      area_->truncation[k] = truncation_of(stride, term, area_->abs[k]);
    }
    return values_.norm_of(area_->truncation);
  }
}

}  // namespace
}  // namespace kestrum::automatic

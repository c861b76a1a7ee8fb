// The term store: each point queued by side and table index, one batch for every queued point,
// and its terms g = f(x) x' stored by side and index, so that a level's sum is formed afresh, in
// one fixed order, over the t-range still kept. Touches the queue, the stored terms, the
// largest |g| and which side's limit was sampled; reads the kept range and the power-law ends'
// extrapolated sums.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "levels_state.h"

namespace kestrum::automatic {
namespace {

// The side's last index, when the first level's integer points miss it: its term measures the
// truncation at the limit.
template <class V>
void Levels<V>::queue_limit(int side) {
  const int last = last_[side];
  if (reach_[side] == last && last % kOne != 0) {
    queue(side, last);
    limit_sampled_[side] = last;
  }
}

template <class V>
inline void Levels<V>::queue(int side, int index) {
  x_[queued_] = transform_.abscissa(side, index);
  if (integrand_.distances) transform_.distances(side, index, xa_[queued_], xb_[queued_]);
  slot_[queued_] = static_cast<uint16_t>(side * kSlotsPerSide + index);
  ++queued_;
}

// One batch with every queued point, on the grid of the given stride; its terms are stored. A
// value that is not finite far out on a side truncates the side before it (truncate_before);
// false when one is not finite anywhere else.
template <class V>
bool Levels<V>::flush(int stride) {
  const std::size_t n = queued_;
  queued_ = 0;
  if (n == 0) return true;
  double *y = y_;
  if constexpr (!V::kScalar) y = area_->values;
  integrand_(n, x_, xa_, xb_, y);
  bool finite = true;  // the values are checked once, as their terms are stored
  struct {
    double magnitude;
    int side, index;
  } largest{g_largest_, side_largest_, index_largest_};
  int bad[2] = {kMaxIndex + 1, kMaxIndex + 1};  // each side's innermost index not finite
  for (std::size_t i = 0; i < n; ++i) {
    const int side = slot_[i] / kSlotsPerSide, index = slot_[i] % kSlotsPerSide;
    bool value_finite;
    if constexpr (V::kScalar) {
      value_finite = std::isfinite(y[i]);
    } else {
      value_finite = true;
      for (std::size_t l = 0; l < lanes(); ++l)
        value_finite &= std::isfinite(values_.value(y, n, i, l));
    }
    if (!value_finite) {
      finite = false;
      bad[side] = index < bad[side] ? index : bad[side];
      failed_[side].add(index);
      continue;
    }
    double term;
    if constexpr (V::kScalar) {
      term = y[i] * transform_.weight(side, index);
    } else {
      double *t = lane_terms(side, index);
      const double weight = transform_.weight(side, index);
      for (std::size_t l = 0; l < lanes(); ++l) t[l] = values_.value(y, n, i, l) * weight;
      term = values_.norm_of_lanes(t);
    }
    term_[side][index] = term;
    sampled_[side].add(index);
    // The largest |g| so far, as note keeps it, held in registers through the loop.
    if (std::fabs(term) > largest.magnitude) largest = {std::fabs(term), side, index};
  }
  g_largest_ = largest.magnitude;
  side_largest_ = largest.side;
  index_largest_ = largest.index;
  term_[0][0] = term_[1][0];  // t = 0 is sampled once, as side 1's
  if constexpr (!V::kScalar) {
    for (std::size_t l = 0; l < lanes(); ++l) lane_terms(0, 0)[l] = lane_terms(1, 0)[l];
  }
  if (sampled_[1].has(0)) sampled_[0].add(0);
  if (finite) return true;
  return truncate_far_out(n, y, bad, stride);
}

// Keeps the largest |g| sampled so far, and its t.
template <class V>
void Levels<V>::note(int side, int index) {
  const double magnitude = std::fabs(term_[side][index]);
  if (magnitude > g_largest_) {
    g_largest_ = magnitude;
    side_largest_ = side;
    index_largest_ = index;
  }
}

// The trapezoidal sum on the grid of the given stride over the kept range: t = 0, then the pairs
// of points at +-t while both sides reach them (an odd integrand's pairs cancel exactly), then
// the longer side's remaining points.
template <class V>
double Levels<V>::sum(int stride) const {
  return with_extrapolated_sum(both_terms(stride).sum);
}

// The sampled terms' sum and the sum of their magnitudes, each in its own fixed order: the sum
// takes t = 0, then the pairs of points at +-t while both sides reach them (an odd integrand's
// pairs cancel exactly), then the longer side's remaining points; the magnitudes take t = 0, then
// side 0, then side 1. One pass where the two orders allow, so that the two chains of additions
// overlap.
template <class V>
typename Levels<V>::Terms Levels<V>::both_terms(int stride) const {
  const int reach[2] = {sum_reach(0), sum_reach(1)};
  const int common = reach[0] < reach[1] ? reach[0] : reach[1];
  if constexpr (!V::kScalar) {
    const double step = static_cast<double>(stride) / kOne;
    // The lanes' sums in the same order, and each component's sum of |g_k| (t = 0, side 0,
    // side 1); the representative sums are their norms.
    const std::size_t l_count = lanes(), m = values_.components;
    double *sums = area_->sum, *abs = area_->abs;
    const double *centre = lane_terms(1, 0);
    for (std::size_t l = 0; l < l_count; ++l) sums[l] = centre[l];
    for (std::size_t k = 0; k < m; ++k) abs[k] = std::fabs(component(1, 0, k));
    const auto add = [&](int side, int index) {
      const double *t = lane_terms(side, index);
      for (std::size_t l = 0; l < l_count; ++l) sums[l] += t[l];
    };
    int p = stride;
    for (; p <= common; p += stride) {
      const double *t0 = lane_terms(0, p), *t1 = lane_terms(1, p);
      for (std::size_t l = 0; l < l_count; ++l) sums[l] += t0[l] + t1[l];
    }
    for (int q = p; q <= reach[0]; q += stride) add(0, q);
    for (int q = p; q <= reach[1]; q += stride) add(1, q);
    for (int side = 0; side < 2; ++side) {
      for (int q = stride; q <= reach[side]; q += stride) {
        for (std::size_t k = 0; k < m; ++k) abs[k] += std::fabs(component(side, q, k));
      }
    }
    for (std::size_t l = 0; l < l_count; ++l) sums[l] *= step;
    for (std::size_t k = 0; k < m; ++k) abs[k] *= step;
    return {.sum = values_.norm_of_lanes(sums), .abs = values_.norm_of(abs)};
  }
  double s = g(1, 0), a = std::fabs(g(1, 0));
  int i = stride;
  for (; i <= common; i += stride) {
    s += g(0, i) + g(1, i);
    a += std::fabs(g(0, i));
  }
  for (int j = i; j <= reach[0]; j += stride) {  // side 0 the longer
    s += g(0, j);
    a += std::fabs(g(0, j));
  }
  int j = stride;
  for (; j < i; j += stride) a += std::fabs(g(1, j));
  for (; j <= reach[1]; j += stride) {  // side 1 the longer
    s += g(1, j);
    a += std::fabs(g(1, j));
  }
  const double step = static_cast<double>(stride) / kOne;
  return {.sum = s * step, .abs = a * step};
}

template <class V>
double Levels<V>::with_extrapolated_sum(double terms) const {
  return terms + (extra_[0] + extra_[1]);
}

template <class V>
double Levels<V>::abs_sum(int stride) const {
  return with_extrapolated(abs_terms(stride));
}

template <class V>
double Levels<V>::abs_terms(int stride) const {
  if constexpr (!V::kScalar) return both_terms(stride).abs;
  double s = std::fabs(g(1, 0));
  for (int side = 0; side < 2; ++side) {
    for (int i = stride; i <= sum_reach(side); i += stride) s += std::fabs(g(side, i));
  }
  return s * (static_cast<double>(stride) / kOne);
}

template <class V>
double Levels<V>::with_extrapolated(double abs_terms) const {
  return abs_terms + (std::fabs(extra_[0]) + std::fabs(extra_[1]));
}

template <class V>
bool Levels<V>::matters(int side, int index, double abs) const {
  if constexpr (!V::kScalar) {
    if (values_.norm == KESTRUM_NORM_EACH) {
      for (std::size_t k = 0; k < values_.components; ++k) {
        if (std::fabs(component(side, index, k)) > kNegligible * area_->abs[k]) return true;
      }
      return false;
    }
  }
  return std::fabs(g(side, index)) > kNegligible * abs;
}

}  // namespace
}  // namespace kestrum::automatic

// The term store: the points queued as runs of table indices by side, one batch for every queued
// point, and its terms g = f(x) x' stored by side and index; each side's running sums over the
// t-range still kept, in one fixed order. Touches the queue, the stored terms, the running sums,
// the largest |g| and which side's limit was sampled; reads the kept range and the power-law
// ends' extrapolated sums.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "batch.h"
#include "levels_state.h"

namespace kestrum::automatic {
namespace {

// The side's last index, when the first level's integer points miss it: its term measures the
// truncation at the limit.
template <class V>
void Levels<V>::queue_limit(int side) {
  const int last = last_[side];
  if (reach_[side] == last && last % kOne != 0) {
    queue(side, last, 1, last);
    limit_sampled_[side] = last;
  }
}

// Queues the side's points first, first + step, ... up to last, as one run of the batch.
template <class V>
void Levels<V>::queue(int side, int first, int step, int last) {
  if (first > last) return;
  const std::size_t n = transform_.abscissae(side, first, step, last, x_ + queued_);
  if (integrand_.distances) {
    std::size_t q = queued_;
    for (int i = first; i <= last; i += step, ++q) transform_.distances(side, i, xa_[q], xb_[q]);
  }
  runs_[run_count_++] = {.side = side, .first = first, .step = step, .count = static_cast<int>(n)};
  queued_ += n;
  if (first % kOne == 0 && last > integer_reach_[side]) integer_reach_[side] = last;
}

// Whether a finite term is stored at the side's index: the points every level queued up to its
// reach then, the side's limit when the first level sampled it, and t = 0, all up to the side's
// last index (a far-out truncation removes the rest).
template <class V>
bool Levels<V>::sampled(int side, int index) const {
  if (index == 0) return true;
  if (index > last_[side]) return false;
  if (index == limit_sampled_[side]) return true;
  if (index % kOne == 0) return index <= integer_reach_[side];
  const int level = kTableLevels - std::countr_zero(static_cast<unsigned>(index));
  return index <= level_reach_[side][level];
}

// One batch with every queued point, on the grid of the given stride; its terms are stored. A
// value that is not finite far out on a side truncates the side before it (truncate_before);
// false when one is not finite anywhere else.
template <class V>
bool Levels<V>::flush(int stride) {
  const std::size_t n = queued_;
  const int runs = run_count_;
  queued_ = 0;
  run_count_ = 0;
  if (n == 0) return true;
  double *y = y_;
  if constexpr (!V::kScalar) y = area_->values;
  integrand_(n, x_, xa_, xb_, y);
  bool finite;
  if constexpr (V::kScalar) {
    finite = store_terms(y, runs);
  } else {
    finite = store_checked(n, y, runs);
  }
  term_[0][0] = term_[1][0];  // t = 0 is sampled once, as side 1's
  if constexpr (!V::kScalar) {
    for (std::size_t l = 0; l < lanes(); ++l) lane_terms(0, 0)[l] = lane_terms(1, 0)[l];
  }
  if (finite) return true;
  if constexpr (V::kScalar) store_checked(n, y, runs);
  // Each side's innermost index not finite, or one beyond its last.
  const int bad[2] = {failed_[0].first(), failed_[1].first()};
  return truncate_far_out(runs, bad, stride);
}

// One real value: the batch's terms stored run by run, and the largest |g| kept, as note keeps
// it; true when every value is finite (otherwise store_checked stores them again). The batch's
// largest |g| is taken in two interleaved chains (a maximum is exact in any order), and only a
// batch whose largest beats the one so far is looked through for the first term that reaches it.
template <class V>
bool Levels<V>::store_terms(const double *y, int runs) {
  bool finite = true;  // as a comparison (false for a NaN), one a value
  double even = 0.0, odd = 0.0;
  std::size_t q = 0;
  const auto store = [&](const Run &run, int i, double &chain) {
    finite &= std::fabs(y[q]) <= kLargestDouble;
    const double term = y[q++] * transform_.weight(run.side, i);
    term_[run.side][i] = term;
    chain = std::fabs(term) > chain ? std::fabs(term) : chain;
  };
  for (int r = 0; r < runs; ++r) {
    const Run run = runs_[r];
    int k = 0, i = run.first;
    for (; k + 1 < run.count; k += 2, i += 2 * run.step) {
      store(run, i, even);
      store(run, i + run.step, odd);
    }
    if (k < run.count) store(run, i, even);
  }
  if (!finite) return false;
  const double batch = even > odd ? even : odd;
  if (!(batch > g_largest_)) return true;
  for (int r = 0; r < runs; ++r) {
    const Run run = runs_[r];
    for (int k = 0, i = run.first; k < run.count; ++k, i += run.step) {
      if (std::fabs(term_[run.side][i]) == batch) {
        g_largest_ = batch;
        side_largest_ = run.side;
        index_largest_ = i;
        return true;
      }
    }
  }
  return true;
}

// The batch's terms stored with each value checked: a value that is not finite leaves no term and
// is noted in failed_ (cleared here, as only the batch's own failures matter); true when every
// value is finite.
template <class V>
bool Levels<V>::store_checked(std::size_t n, const double *y, int runs) {
  failed_[0] = failed_[1] = IndexSet{};
  bool finite = true;
  struct {
    double magnitude;
    int side, index;
  } largest{g_largest_, side_largest_, index_largest_};
  std::size_t q = 0;
  for (int r = 0; r < runs; ++r) {
    const Run run = runs_[r];
    for (int k = 0, index = run.first; k < run.count; ++k, index += run.step, ++q) {
      const int side = run.side;
      bool value_finite;
      if constexpr (V::kScalar) {
        value_finite = std::isfinite(y[q]);
      } else {
        value_finite = true;
        for (std::size_t l = 0; l < lanes(); ++l)
          value_finite &= std::isfinite(values_.value(y, n, q, l));
      }
      if (!value_finite) {
        finite = false;
        failed_[side].add(index);
        continue;
      }
      double term;
      if constexpr (V::kScalar) {
        term = y[q] * transform_.weight(side, index);
      } else {
        double *t = lane_terms(side, index);
        const double weight = transform_.weight(side, index);
        for (std::size_t l = 0; l < lanes(); ++l) t[l] = values_.value(y, n, q, l) * weight;
        term = values_.norm_of_lanes(t);
      }
      term_[side][index] = term;
      if (std::fabs(term) > largest.magnitude) largest = {std::fabs(term), side, index};
    }
  }
  g_largest_ = largest.magnitude;
  side_largest_ = largest.side;
  index_largest_ = largest.index;
  return finite;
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

// The trapezoidal sum on the grid of the given stride over the kept range, with the power-law
// ends' extrapolated parts.
template <class V>
double Levels<V>::sum(int stride) {
  return with_extrapolated_sum(both_terms(stride).sum);
}

// The sampled terms' sum and the sum of their magnitudes over the kept range. With one real value
// each side keeps running totals of both over the grid points it has covered: a finer level adds
// its new points (summed by side from t = 0 outward, then added), and a kept range that moves in
// takes its points off again, from the outside in (out again: adds them, from the inside out).
// Each side's totals see the same additions in the same order, so an odd integrand's sides
// cancel exactly in their sum, which t = 0's term then joins. With lanes, both are formed afresh
// (t = 0, then the pairs of points at +-t while both sides reach them, then the longer side's
// remaining points; the magnitudes t = 0, side 0, side 1).
template <class V>
typename Levels<V>::Terms Levels<V>::both_terms(int stride) {
  const double step = static_cast<double>(stride) / kOne;
  if constexpr (V::kScalar) {
    cover(stride);
    const double s = g(1, 0) + (covered_[0].sum + covered_[1].sum);
    const double a = std::fabs(g(1, 0)) + (covered_[0].abs + covered_[1].abs);
    return {.sum = s * step, .abs = a * step};
  } else {
    const int reach[2] = {sum_reach(0), sum_reach(1)};
    const int common = reach[0] < reach[1] ? reach[0] : reach[1];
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
}

// Brings each side's totals to the kept range on the grid of the given stride: first the range on
// the grid they cover, then, on a finer grid, that grid's new points inside it.
template <class V>
void Levels<V>::cover(int stride) {
  for (int side = 0; side < 2; ++side) {
    Covered &c = covered_[side];
    const int reach = sum_reach(side);
    if (reach < c.reach) {
      const int outer = on_grid(c.reach, c.stride);
      for (int i = outer; i > reach; i -= c.stride) {
        c.sum -= g(side, i);
        c.abs -= std::fabs(g(side, i));
      }
    } else if (reach > c.reach) {
      for (int i = on_grid(c.reach, c.stride) + c.stride; i <= reach; i += c.stride) {
        c.sum += g(side, i);
        c.abs += std::fabs(g(side, i));
      }
    }
    c.reach = reach;
  }
  // Each finer grid's new points, the odd multiples of its stride, summed on each side from t = 0
  // outward (both sides in one loop while both reach them, so that the four chains of additions
  // overlap), then added to the totals.
  const int r0 = covered_[0].reach, r1 = covered_[1].reach, common = r0 < r1 ? r0 : r1;
  for (int finer = covered_[0].stride / 2; finer >= stride; finer /= 2) {
    double s0 = 0.0, a0 = 0.0, s1 = 0.0, a1 = 0.0;
    int i = finer;
    for (; i <= common; i += 2 * finer) {
      s0 += g(0, i);
      a0 += std::fabs(g(0, i));
      s1 += g(1, i);
      a1 += std::fabs(g(1, i));
    }
    for (int j = i; j <= r0; j += 2 * finer) {
      s0 += g(0, j);
      a0 += std::fabs(g(0, j));
    }
    for (int j = i; j <= r1; j += 2 * finer) {
      s1 += g(1, j);
      a1 += std::fabs(g(1, j));
    }
    covered_[0].sum += s0;
    covered_[0].abs += a0;
    covered_[1].sum += s1;
    covered_[1].abs += a1;
    covered_[0].stride = covered_[1].stride = finer;
  }
}

template <class V>
double Levels<V>::with_extrapolated_sum(double terms) const {
  return terms + (extra_[0] + extra_[1]);
}

template <class V>
double Levels<V>::abs_sum(int stride) {
  return with_extrapolated(both_terms(stride).abs);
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

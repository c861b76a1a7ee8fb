// A side ended before a value that is not finite far out on it: a formula that overflows or
// divides 0 by 0 where the transformed integrand is already negligible ends the side there
// instead of the call. Touches the side's last index, its kept range and stored terms beyond
// the new end, a power-law end anchored beyond it, and what it left out.
#pragma once

#include <cmath>
#include <cstddef>

#include "levels_state.h"

namespace kestrum::automatic {
namespace {

// After a batch with values that are not finite (bad: each side's innermost such index), ends
// each side before its own where it lies far enough out; false when one does not.
template <class V>
bool Levels<V>::truncate_far_out(int runs, const int (&bad)[2], int stride) {
  // The integral of |g| so far, with this batch's finite terms, for the floor that decides
  // whether a value that is not finite lies far enough out to truncate its side.
  double abs = abs_;
  for (int r = 0; r < runs; ++r) {
    const Run run = runs_[r];
    for (int k = 0, index = run.first; k < run.count; ++k, index += run.step) {
      if (!failed_[run.side].has(index)) abs += std::fabs(term_[run.side][index]) * stride / kOne;
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (bad[side] <= static_cast<int>(kMaxIndex) &&
        !truncate_before(side, bad[side], rounding_floor(abs))) {
      return false;
    }
  }
  return true;
}

// A value that is not finite at index bad, so far out on its side that its weight times the
// value of f at the nearest sampled point inside it lies below the rounding floor of the sum so
// far, as does every finite term sampled beyond it: the side ends just before bad, its terms
// beyond are left out and their sizes (the weight times that value for each one not finite)
// join the truncation, beside the tail judged from the side's new outermost term. Later levels
// sample only inside, and may end the side further in. False, with nothing changed, when the
// value is not that far out.
template <class V>
bool Levels<V>::truncate_before(int side, int bad, double floor) {
  int inner = bad - 1;
  while (inner > 0 && !sampled(side, inner)) --inner;
  if (inner <= 0 || !sampled(side, inner)) return false;
  const double value = std::fabs(term_[side][inner] / transform_.weight(side, inner));
  double beyond = 0.0;
  for (int i = bad; i <= last_[side]; ++i) {
    const double part = failed_[side].has(i) ? transform_.weight(side, i) * value
                        : sampled(side, i)   ? std::fabs(term_[side][i])
                                             : 0.0;
    if (!(part <= floor)) return false;
    beyond += part;
  }
  last_[side] = bad - 1;
  if (reach_[side] > bad - 1) reach_[side] = bad - 1;
  if (evaluated_[side] > bad - 1) evaluated_[side] = bad - 1;
  if (limit_sampled_[side] >= bad) limit_sampled_[side] = -1;
  // A power-law end anchored beyond the new end goes with the terms it stood on; until the next
  // extrapolation the sums stop at the new end.
  if (anchor_[side] >= bad) {
    anchor_[side] = -1;
    extra_[side] = extra_error_[side] = 0.0;
  }
  dropped_[side] += beyond;  // each term with the first level's step, 1: never too small
  return true;
}

// The side's reach as bisection keeps it: on a side ended before a value that was not finite,
// its outermost sampled point, so that no piece reaches into the unsampled stretch before it.
template <class V>
int Levels<V>::kept(int side) const {
  if (anchor_[side] >= 0) return anchor_[side];
  if (last_[side] == transform_.last(side)) return reach_[side];
  int index = reach_[side];
  while (index > 0 && !sampled(side, index)) --index;
  return index;
}

}  // namespace
}  // namespace kestrum::automatic

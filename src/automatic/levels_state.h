// The levels' state: the Levels class, what it keeps from one step to the next, and which of its
// files may touch what. Its members are defined across the files below, all included by
// levels.cpp alone (the one unit that instantiates the class):
//   levels.cpp             the steps in order (first level, extending the sides, the next level)
//                          and each level's verdict; reads everything, writes the reach, the
//                          level's integral of |g| and truncation, and t = 0's term when the
//                          first application's centre already gave f there
//   levels_terms.h         the term store: the batches, the stored terms and their fixed-order
//                          sums, the largest |g|
//   levels_far_out.h       a side ended before a value that is not finite far out on it
//   levels_tails.h         the cut behind negligible terms and the truncation the kept range
//                          leaves out
//   levels_power_ends.h    power-law ends (fit, anchor, rounding correction, extrapolation) and
//                          the divergence test
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "batch.h"
#include "estimate.h"
#include "levels.h"
#include "power_end.h"
#include "transform.h"
#include "values.h"

namespace kestrum::automatic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A term below this share of the integral of |g| is negligible: the t-range is cut behind it.
constexpr double kNegligible = 0x1p-60;
// An outermost term that carries this share of the integral of |g|, behind values of one sign
// that follow a power law |f| = c d^alpha of the distance d to the end (to 0 or the finite end on
// a tail) with alpha on the divergent side of -1, shows that the integral does not exist.
constexpr double kSignificant = 1e-3;
// How close to -1 an exponent counts as -1 itself (1/x on a tail or at an end diverges).
constexpr double kExponentMargin = 1e-6;

// A level's sum and what it says about the error, in t.
struct Level {
  double sum;         // the trapezoidal sum
  double difference;  // its difference from the level before
  double estimate;    // difference plus truncation
};

// What the levels so far have shown, passed from one level's verdict to the next.
struct Trend {
  double sum;                             // the last level's sum that the next one is compared with
  double difference = kInf;               // its difference from the one before
  bool double_exponential = false;        // whether that difference fell double-exponentially
  bool extrapolated[2] = {false, false};  // whether each side's power-law end was extrapolated
  double truncation = kInf;               // the truncation of the last level that waited for it
};

// A level's verdict: the levels end (converged, or a truncation no level can shrink), go on to
// the next level, or give up to bisection.
enum class Verdict { kConverged, kTruncated, kNothingSeen, kNext, kSlow };

// A set of a side's table indices, one bit each, so that the levels stay small on the stack.
// IndexSet{} is empty; a set declared without it holds nothing meaningful until assigned.
class IndexSet {
 public:
  bool has(int i) const { return (words_[i / 64] >> (i % 64)) & 1u; }
  void add(int i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  // The smallest index in the set, or kMaxIndex + 1 when it is empty.
  int first() const {
    for (std::size_t w = 0; w < kWords; ++w) {
      if (words_[w] != 0) return static_cast<int>(64 * w) + std::countr_zero(words_[w]);
    }
    return static_cast<int>(kMaxIndex) + 1;
  }

 private:
  static constexpr std::size_t kWords = (kMaxIndex + 64) / 64;
  std::uint64_t words_[kWords];
};

// The largest multiple of stride (a power of 2) at or below index >= 0: index / stride * stride,
// without a division.
constexpr int on_grid(int index, int stride) { return index & -stride; }

// A run of a batch: the side's points first, first + step, ..., count of them.
struct Run {
  int side, first, step, count;
};
// The most runs one batch has: t = 0, and each side's integer points and its limit.
constexpr int kMostRuns = 5;

// V is OneReal (term_ holds the terms) or Lanes (term_ holds each index's norm of the components'
// terms, which the decisions that look at single terms take; the lanes' terms, sums, integrals
// of |f_k|, truncations and estimates live in the lane area).
template <class V>
class Levels {
 public:
  // xa and xb hold a batch's distances when the integrand takes them (else they are null).
  Levels(const Integrand &integrand, const Transform &transform, const Tolerance &tolerance,
         const KnownValue *centre, double *xa, double *xb, V values = {},
         const LaneArea *area = nullptr)
      : integrand_(integrand),
        transform_(transform),
        tolerance_(tolerance),
        centre_(centre),
        xa_(xa),
        xb_(xb),
        values_(values),
        area_(area) {
    last_[0] = transform.last(0);
    last_[1] = transform.last(1);
    for (auto &side : level_reach_) {
      for (int &reach : side) reach = -1;
    }
    // The components' truncations start at 0: levels that end before judging one leave none.
    if constexpr (!V::kScalar) {
      for (std::size_t k = 0; k < values_.components; ++k) area_->truncation[k] = 0.0;
    }
  }

  LevelsOutcome run();

 private:
  // The steps of run, in order (levels.cpp). Each of the first two returns the outcome when the
  // call ends in it.
  std::optional<LevelsOutcome> first_level();
  std::optional<LevelsOutcome> extend_sides();
  bool queue_level(int stride);
  Level next_level(int stride, double previous_sum);
  Verdict judge(int level, const Level &now, Trend &trend) const;
  // With lanes: the per-component differences from the previous level's sums, their norm.
  double lane_difference() const;
  // Whether the truncation alone, or the level's whole estimate, meets the tolerance.
  bool truncation_meets(const Level &now) const;
  bool estimate_meets(const Level &now) const;
  // Whether every component has shown a value that is not 0.
  bool seen_all() const {
    if constexpr (!V::kScalar) {
      for (std::size_t k = 0; k < values_.components; ++k) {
        if (!(area_->abs[k] > 0.0)) return false;
      }
    }
    return abs_ > 0.0;
  }
  // Keeps the level's sums as those the next level is compared with.
  void keep_sum(Trend &trend, const Level &now) const;
  LevelsOutcome outcome(bool finished, int32_t status, double sum, double estimate) const;
  LevelsOutcome finish(int32_t status, double sum, double estimate) const {
    return outcome(true, status, sum, estimate);
  }

  // The term store (levels_terms.h): queued points, their batch, the stored terms and their sums.
  void queue(int side, int first, int step, int last);
  void queue_limit(int side);
  void note(int side, int index);
  bool flush(int stride);
  bool store_terms(const double *y, int runs);
  bool store_checked(std::size_t n, const double *y, int runs);
  bool sampled(int side, int index) const;
  double g(int side, int index) const { return term_[side][index]; }
  // With lanes: lane l's term at a side's index, and component k's (a complex one's modulus).
  double *lane_terms(int side, int index) const {
    return area_->terms + (static_cast<std::size_t>(side) * (kMaxIndex + 1) + index) * lanes();
  }
  double component(int side, int index, std::size_t k) const {
    const double *t = lane_terms(side, index);
    return values_.complex_values ? modulus_of(t[2 * k], t[2 * k + 1]) : t[k];
  }
  std::size_t lanes() const {
    if constexpr (V::kScalar) {
      return 1;
    } else {
      return values_.lanes();
    }
  }
  // Whether the term at a side's index is not negligible beside the integral of |g| (with lanes
  // and EACH: beside its own component's).
  bool matters(int side, int index, double abs) const;
  int sum_reach(int side) const { return anchor_[side] >= 0 ? anchor_[side] : reach_[side]; }
  double sum(int stride);
  double abs_sum(int stride);
  double with_extrapolated(double abs_terms) const;
  struct Terms {
    double sum, abs;  // sum's and abs_sum's parts from the sampled terms
  };
  Terms both_terms(int stride);
  void cover(int stride);
  double with_extrapolated_sum(double terms) const;

  // A side ended before a value that is not finite far out on it (levels_far_out.h).
  bool truncate_far_out(int runs, const int (&bad)[2], int stride);
  bool truncate_before(int side, int bad, double floor);
  int kept(int side) const;

  // The kept range's cut and its truncation (levels_tails.h).
  void cut(int stride, double abs);
  double truncation(int stride) const;
  // The truncation of the kept range, from the terms that term(side, index) gives, with abs the
  // integral of their |g|.
  template <class Term>
  double truncation_of(int stride, Term term, double abs) const;
  double power_law_tail(int side, int outer, int inner, double g_outer, double g_inner) const;

  // Power-law ends and divergence (levels_power_ends.h).
  void extrapolate(int stride);
  double rounding_correction(int side, int stride, const PowerLaw &law) const;
  bool law_holds_further_in(int side, int stride, int anchor, int outer, const PowerLaw &law) const;
  template <int N>
  bool fit_at(int side, const int (&index)[N], PowerLaw &law) const;
  double beyond(int side) const {
    return anchor_[side] >= 0 ? power_law_integral(law_[side], from_[side]) : 0.0;
  }
  bool diverges_at_end(int side, double abs) const;
  bool diverges() const;

  // The call's inputs.
  const Integrand &integrand_;
  const Transform &transform_;
  Tolerance tolerance_;
  const KnownValue *centre_;
  // The kept range: the steps extend it, the cut and a far-out truncation shrink it.
  int reach_[2] = {0, 0};            // the last index of each side that the sums take
  int evaluated_[2] = {0, 0};        // the last index of each side at which the first level sampled
  int limit_sampled_[2] = {-1, -1};  // a side's last index, when the first level sampled it
  // A far-out truncation's (levels_far_out.h).
  int last_[2];                     // the last index a side may reach: the transform's, or one
                                    // before a value that was not finite far out on it
  double dropped_[2] = {0.0, 0.0};  // what such a truncation left out, in t
  // The power-law ends' (levels_power_ends.h; a far-out truncation may drop an end).
  int anchor_[2] = {-1, -1};            // a power-law end's last sampled index, or -1
  double extra_[2] = {0.0, 0.0};        // its extrapolated sum beyond the anchor, and that sum's
  double extra_error_[2] = {0.0, 0.0};  // error estimate, in t
  double replaced_[2] = {0.0, 0.0};     // the sampled terms beyond the anchor it replaces, in t
  PowerLaw law_[2] = {};                // a power-law end's law, and where it starts
  EndAnchor from_[2] = {};
  // The term store's (levels_terms.h; a far-out truncation removes terms beyond its end).
  double term_[2][kMaxIndex + 1];
  // What was queued, for sampled(): each side's last integer point, and each finer level's
  // reach when it was queued (-1 before).
  int integer_reach_[2] = {0, 0};
  int level_reach_[2][kTableLevels + 1];
  IndexSet failed_[2];  // where the last batch's value was not finite, once store_checked ran
  // With one real value, each side's running totals (both_terms): the sum and the sum of
  // magnitudes of the terms on the grid of stride up to reach, in t, before the step multiplies
  // them.
  struct Covered {
    int stride = kOne, reach = 0;
    double sum = 0.0, abs = 0.0;
  };
  Covered covered_[2];
  std::size_t queued_ = 0;
  double x_[kLargestBatch];
  double *xa_;  // the distances, when the integrand takes them: kLargestBatch each
  double *xb_;
  double y_[V::kScalar ? kLargestBatch : 1];  // with lanes, the area's values
  Run runs_[kMostRuns];                       // the queued batch's runs
  int run_count_ = 0;
  // The last level's truncation and integral of |g|: the steps keep them.
  double truncation_ = 0.0, abs_ = 0.0;
  int side_largest_ = 1, index_largest_ = 0;  // where the largest |g| sampled lies
  double g_largest_ = 0.0;                    // and its size
  [[no_unique_address]] V values_;
  const LaneArea *area_;
};

}  // namespace
}  // namespace kestrum::automatic

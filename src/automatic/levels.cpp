// The trapezoidal levels, as their algorithm runs: the first level, the sides extended to
// where their terms become negligible, then each finer level and its verdict (converged, a
// truncation no level can shrink, on to the next level, or bisection). The term store, the
// far-out truncation, the kept range's tails and the power-law ends each have a file of their
// own; levels_state.h says what each may touch.
#include "levels.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "batch.h"
#include "levels_far_out.h"
#include "levels_power_ends.h"
#include "levels_state.h"
#include "levels_tails.h"
#include "levels_terms.h"
#include "values.h"

namespace kestrum::automatic {
namespace {

// A level difference that does not fall at least like this power of the one before shows that
// the double-exponential convergence is not happening (a peak, a kink, a jump, oscillation).
constexpr double kConvergenceOrder = 1.5;
// A first level difference above this share of the integral of |g| on a finite range.
constexpr double kFirstDifferenceInside = 0.15;

template <class V>
LevelsOutcome Levels<V>::outcome(bool finished, int32_t status, double sum, double estimate) const {
  if constexpr (!V::kScalar) {
    // The components' estimates are the level's (next_level's), unless the outcome has none.
    if (!std::isfinite(estimate)) {
      for (std::size_t k = 0; k < values_.components; ++k) area_->estimate[k] = estimate;
    }
  }
  return {.finished = finished,
          .status = status,
          .sum = sum,
          .estimate = estimate,
          .truncation = truncation_,
          .abs_sum = abs_,
          .t_from = -static_cast<double>(kept(0)) / kOne,
          .t_to = static_cast<double>(kept(1)) / kOne,
          .t_largest = (side_largest_ == 0 ? -1.0 : 1.0) * index_largest_ / kOne,
          .g_largest = g_largest_,
          .x_largest = transform_.abscissa(side_largest_, index_largest_),
          .f_largest = g_largest_ / transform_.weight(side_largest_, index_largest_),
          .extrapolated = extra_[0] + extra_[1],
          // (Only bisection, which follows levels that did not finish, needs these integrals.)
          .beyond_from = finished ? 0.0 : beyond(0),
          .beyond_to = finished ? 0.0 : beyond(1)};
}

// The first level: t = 0 and the integer points up to |t| = kFirstBatchReach, one batch, which
// must not grow toward an end.
template <class V>
std::optional<LevelsOutcome> Levels<V>::first_level() {
  for (int side = 0; side < 2; ++side) {
    const int limit = kFirstBatchReach * kOne;
    reach_[side] = last_[side] < limit ? last_[side] : limit;
  }
  if (centre_ != nullptr && centre_->x == transform_.abscissa(1, 0)) {
    term_[0][0] = term_[1][0] = centre_->y * transform_.weight(1, 0);
    if constexpr (!V::kScalar) {
      double *t0 = lane_terms(0, 0), *t1 = lane_terms(1, 0);
      for (std::size_t l = 0; l < lanes(); ++l)
        t0[l] = t1[l] = centre_->lanes[l] * transform_.weight(1, 0);
      term_[0][0] = term_[1][0] = values_.norm_of_lanes(t1);
    }
    note(1, 0);
  } else {
    queue(1, 0, 1, 0);
  }
  for (int side = 0; side < 2; ++side) {
    queue(side, kOne, kOne, reach_[side]);
    queue_limit(side);
  }
  if (!flush(kOne)) return finish(KESTRUM_NOT_FINITE, kNaN, kNaN);
  abs_ = abs_sum(kOne);
  if (diverges()) return finish(KESTRUM_DIVERGENT, sum(kOne), kInf);
  return std::nullopt;
}

// Sides whose terms have not yet become negligible, or all sides while every term is 0, reach on
// to their last index: one more batch
// of integer points, after which the terms must not grow or stay large at the end. Then each side
// is cut behind its last term that is not negligible.
template <class V>
std::optional<LevelsOutcome> Levels<V>::extend_sides() {
  bool extended = false;
  for (int side = 0; side < 2; ++side) {
    const int outer = reach_[side] / kOne * kOne;
    // (When every term so far is 0, both sides look all the way toward their ends.)
    const bool seen = abs_ > 0.0;
    if (reach_[side] < last_[side] && (!seen || matters(side, outer, abs_))) {
      queue(side, outer + kOne, kOne, last_[side]);
      reach_[side] = last_[side];
      queue_limit(side);
      extended = true;
    }
  }
  if (!flush(kOne)) return finish(KESTRUM_NOT_FINITE, kNaN, kNaN);
  if (extended) {
    abs_ = abs_sum(kOne);
    if (diverges()) return finish(KESTRUM_DIVERGENT, sum(kOne), kInf);
  }
  evaluated_[0] = reach_[0];
  evaluated_[1] = reach_[1];
  cut(kOne, abs_);
  extrapolate(kOne);
  return std::nullopt;
}

// Queues the points that the level of this stride adds inside the kept range. False when there
// are none.
template <class V>
bool Levels<V>::queue_level(int stride) {
  for (int side = 0; side < 2; ++side) {
    // (A side's limit sampled by the first level lies at its reach or beyond.)
    const int last = reach_[side] == limit_sampled_[side] ? reach_[side] - 1 : reach_[side];
    queue(side, stride, 2 * stride, last);
    level_reach_[side][kTableLevels - std::countr_zero(static_cast<unsigned>(stride))] =
        reach_[side];
  }
  return queued_ != 0;
}

// The level of this stride once its points are sampled: the kept range cut again, its sums and
// its truncation.
template <class V>
Level Levels<V>::next_level(int stride, double previous_sum) {
  const int reach[2] = {sum_reach(0), sum_reach(1)};
  Terms terms = both_terms(stride);
  cut(stride, with_extrapolated(terms.abs));
  extrapolate(stride);
  // The sampled terms' sums again, unless the cut or an extrapolated end took terms away.
  if (sum_reach(0) != reach[0] || sum_reach(1) != reach[1]) terms = both_terms(stride);
  abs_ = with_extrapolated(terms.abs);
  const double current = with_extrapolated_sum(terms.sum);
  if constexpr (V::kScalar) {
    const double difference = std::fabs(current - previous_sum);
    truncation_ = truncation(stride);
    return {.sum = current, .difference = difference, .estimate = difference + truncation_};
  } else {
    const double difference = lane_difference();
    truncation_ = truncation(stride);
    for (std::size_t k = 0; k < values_.components; ++k) {
      area_->estimate[k] += area_->truncation[k];
    }
    return {.sum = current, .difference = difference, .estimate = values_.norm_of(area_->estimate)};
  }
}

template <class V>
double Levels<V>::lane_difference() const {
  const std::size_t m = values_.components;
  const bool complex_values = values_.complex_values;
  for (std::size_t k = 0; k < m; ++k) {
    if (complex_values) {
      area_->estimate[k] = modulus_of(area_->sum[2 * k] - area_->previous[2 * k],
                                      area_->sum[2 * k + 1] - area_->previous[2 * k + 1]);
    } else {
      area_->estimate[k] = std::fabs(area_->sum[k] - area_->previous[k]);
    }
  }
  return values_.norm_of(area_->estimate);
}

template <class V>
bool Levels<V>::truncation_meets(const Level &now) const {
  const double scale = transform_.scale();
  if constexpr (V::kScalar) {
    return meets(tolerance_, truncation_ * scale, now.sum * scale, abs_ * scale);
  } else {
    return values_.meets(tolerance_, area_->truncation, area_->sum, area_->abs, scale);
  }
}

template <class V>
bool Levels<V>::estimate_meets(const Level &now) const {
  const double scale = transform_.scale();
  if constexpr (V::kScalar) {
    return meets(tolerance_, now.estimate * scale, now.sum * scale, abs_ * scale);
  } else {
    return values_.meets(tolerance_, area_->estimate, area_->sum, area_->abs, scale);
  }
}

template <class V>
void Levels<V>::keep_sum(Trend &trend, const Level &now) const {
  trend.sum = now.sum;
  if constexpr (!V::kScalar) {
    for (std::size_t l = 0; l < lanes(); ++l) area_->previous[l] = area_->sum[l];
  }
}

template <class V>
Verdict Levels<V>::judge(int level, const Level &now, Trend &trend) const {
  const double scale = transform_.scale();
  // A truncation beyond the tolerance that comes from a side at its limit, not extrapolated,
  // cannot shrink any further: more work cannot help. (A cut side's tail, judged from the decay
  // of its last terms, and a power-law end's estimate shrink as the levels refine: they stop the
  // levels only at the finest.)
  // A level whose power-law ends differ from the last one's by more than the tolerance is a new
  // sequence: its difference from the last says nothing yet.
  double jump = 0.0;
  bool changed = false;
  for (int side = 0; side < 2; ++side) {
    if ((anchor_[side] >= 0) != trend.extrapolated[side]) {
      changed = true;
      jump += anchor_[side] >= 0 ? extra_[side] - replaced_[side] : 0.0;
    }
    trend.extrapolated[side] = anchor_[side] >= 0;
  }
  const bool restarted =
      changed && !meets(tolerance_, std::fabs(jump) * scale, now.sum * scale, abs_ * scale);
  if (restarted && level < kTableLevels) {
    keep_sum(trend, now);
    trend.difference = kInf;
    trend.double_exponential = false;
    return Verdict::kNext;
  }
  // (Before the third level, a power-law end may still lack the points its fit needs.)
  const bool truncation_met = truncation_meets(now);
  bool stuck = level == kTableLevels;
  for (int side = 0; side < 2; ++side) {
    stuck |= level >= 3 && reach_[side] == last_[side] && anchor_[side] < 0;
  }
  if (!truncation_met && stuck) {
    return Verdict::kTruncated;
  }
  // While every sample is 0 (a narrow feature far out, or f = 0), only the finest level
  // decides, and when it too saw only 0, nothing bounds what lies between the samples.
  // (With lanes, while any component has shown nothing, as for that component alone; at the
  // finest level the others decide, and the call ends that component unresolved.)
  if (!seen_all() && level < kTableLevels) return Verdict::kNext;
  if (!(abs_ > 0.0)) return Verdict::kNothingSeen;
  // A side at its limit that no power law extrapolates yet may still be fitted at the next
  // levels: before the third, its unresolved end says nothing about trouble inside.
  for (int side = 0; side < 2; ++side) {
    if (level < 3 && reach_[side] == last_[side] && anchor_[side] < 0 &&
        !transform_.toward_infinity(side) && !truncation_met) {
      keep_sum(trend, now);
      trend.difference = now.difference;
      return Verdict::kNext;
    }
  }
  // A side whose outermost term is exactly 0 behind terms that matter leaves a truncation judged
  // from their decay (a formula that overflows to 0 there); a peak between the grid points ends
  // the same way. The next level samples between them and shows whether the drop is real: while
  // the truncation halves from level to level, the levels go on. (Behind terms of changing sign
  // the 0 ends an oscillation, not a peak: bisection and an oscillating tail see to those.)
  if (level < kTableLevels && !truncation_met && truncation_ <= 0.5 * trend.truncation) {
    const int stride = kOne >> level;
    for (int side = 0; side < 2; ++side) {
      const int outer = on_grid(reach_[side], stride);
      if (anchor_[side] < 0 && outer >= 2 * stride && !(std::fabs(g(side, outer)) > 0.0) &&
          same_sign(g(side, outer - stride), g(side, outer - 2 * stride))) {
        keep_sum(trend, now);
        trend.difference = now.difference;
        trend.truncation = truncation_;
        return Verdict::kNext;
      }
    }
  }
  const double relative = now.difference / abs_, previous_relative = trend.difference / abs_;
  // Converged: on the second difference or later, the estimate meets the tolerance and the
  // last two differences fell double-exponentially (or sit at the rounding level). Differences
  // that shrink more slowly, or only now and then (a jump, a kink), say too little about the
  // error.
  const bool at_floor =
      now.difference * scale <= rounding_floor(abs_ * scale, tolerance_.floor_share);
  // The previous difference raised to the convergence order: the most this one may be (level 1
  // has none before it).
  const double most = level == 1 ? 0.0 : std::pow(previous_relative, kConvergenceOrder);
  const bool double_exponential =
      at_floor || (level == 1 ? relative <= kFirstDifferenceInside : relative <= most);
  const bool converging = double_exponential && (trend.double_exponential || at_floor);
  trend.double_exponential = double_exponential;
  if (level >= 2 && converging && estimate_meets(now)) {
    return Verdict::kConverged;
  }
  bool slow;
  if (level == 1) {
    // On a finite range the first rule failed, and an end singularity alone leaves the first
    // difference small: a large one points to trouble inside, which bisection handles.
    slow = transform_.range() == Range::kFinite && !(relative <= kFirstDifferenceInside);
  } else if (level == 2) {
    slow = !(relative <= 0.5 * previous_relative);
  } else {
    slow = !(relative <= most);
  }
  if (slow) return Verdict::kSlow;
  keep_sum(trend, now);
  trend.difference = now.difference;
  return Verdict::kNext;
}

template <class V>
LevelsOutcome Levels<V>::run() {
  if (const auto end = first_level()) return *end;
  if (const auto end = extend_sides()) return *end;
  Trend trend{.sum = sum(kOne)};
  if constexpr (!V::kScalar) {
    for (std::size_t l = 0; l < lanes(); ++l) area_->previous[l] = area_->sum[l];
  }
  double latest = trend.sum;
  for (int level = 1; level <= kTableLevels; ++level) {
    const int stride = kOne >> level;
    if (!queue_level(stride)) break;  // a range too narrow for finer levels: bisection decides
    if (!flush(stride)) return finish(KESTRUM_NOT_FINITE, kNaN, kNaN);
    const Level now = next_level(stride, trend.sum);
    latest = now.sum;
    const Verdict verdict = judge(level, now, trend);
    if (verdict == Verdict::kConverged) return finish(KESTRUM_OK, now.sum, now.estimate);
    // The doubles near a limit, not the work allowed, stopped the levels: more pieces cannot help.
    if (verdict == Verdict::kTruncated) return finish(KESTRUM_UNRELIABLE, now.sum, now.estimate);
    if (verdict == Verdict::kNothingSeen) return finish(KESTRUM_UNRELIABLE, now.sum, kInf);
    if (verdict == Verdict::kSlow) break;
  }
  // Levels that gave up say nothing trustworthy about their error.
  return outcome(false, 0, latest, kInf);
}

// The levels on a frame of their own, with the distances' buffers only for an integrand that
// takes them: neither kind of call carries the other's stack.
[[gnu::noinline]] LevelsOutcome run_levels_with_distances(const Integrand &integrand,
                                                          const Transform &transform,
                                                          const Tolerance &tolerance,
                                                          const KnownValue *centre) {
  double xa[kLargestBatch], xb[kLargestBatch];
  Levels<OneReal> levels(integrand, transform, tolerance, centre, xa, xb);
  return levels.run();
}

[[gnu::noinline]] LevelsOutcome run_levels_without_distances(const Integrand &integrand,
                                                             const Transform &transform,
                                                             const Tolerance &tolerance,
                                                             const KnownValue *centre) {
  Levels<OneReal> levels(integrand, transform, tolerance, centre, nullptr, nullptr);
  return levels.run();
}

}  // namespace

LevelsOutcome run_levels(const Integrand &integrand, const Transform &transform,
                         const Tolerance &tolerance, const KnownValue *centre) {
  return integrand.distances
             ? run_levels_with_distances(integrand, transform, tolerance, centre)
             : run_levels_without_distances(integrand, transform, tolerance, centre);
}

LevelsOutcome run_levels(const Integrand &integrand, const Transform &transform,
                         const Tolerance &tolerance, const KnownValue *centre, const Lanes &lanes,
                         const LaneArea &area) {
  double xa[kLargestBatch], xb[kLargestBatch];
  const bool distances = integrand.distances;
  Levels<Lanes> levels(integrand, transform, tolerance, centre, distances ? xa : nullptr,
                       distances ? xb : nullptr, lanes, &area);
  return levels.run();
}

}  // namespace kestrum::automatic

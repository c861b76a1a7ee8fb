// The levels of a Fourier tail. Each level samples its grid over a range of t: the first level
// the whole of its table, every later one the range where the level before had terms that were not
// negligible, widened by what the finer grid may need beyond it (toward t = -inf its alpha is
// smaller, so its points approach the start more slowly). A level's sum is formed in table order.
// The acceptance follows method 3's levels; the step's halving about squares these levels' error,
// but before that regime sets in a difference may fall only like a power 1.4 of the one before.
#include "tail.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>

#include "phase.h"

namespace kestrum::oscillatory {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A term below this share of the integral of |f F| is negligible.
constexpr double kNegligible = 0x1p-60;
// The tail beyond a side's last term T is taken as T / rate, rate the terms' logarithmic decay
// per step over the last step, never less than this.
constexpr double kSlowestTailRate = 1.0 / 16;
// Differences that do not fall at least like this power of the one before are not converging
// double-exponentially (each halving of the step about squares the error of these levels).
constexpr double kConvergenceOrder = 1.25;
// The far probes of f (see probe_far_out), and the share of the largest |f| before the last
// probes that the largest at them must stay below.
constexpr int kProbes = static_cast<int>(kProbeBatch) - 1;
constexpr int kEvenProbes = 10;  // sqrt(2) apart; the rest 8 apart
constexpr int kLastProbes = 3;   // the ones f must have fallen at
// The bend of log |f| over three neighbouring probes beyond which a probe above the rest marks a
// peak.
constexpr double kProbeBend = 1.0;
constexpr double kDecay = 1.0 - 0x1p-10;
// Far out (t >= kFarT) the points lie about half a period apart, next to the zeros of F, where
// they see f but not f F: the sum takes f there as varying slowly against the period, as the
// levels' convergence assumes. A peak of f there narrower than some ten half periods would be
// missed by every level alike; its second differences between neighbouring points give it away.
constexpr double kFarT = 2.0;
constexpr double kCurvature = 0.01;
// The first difference, against the coarsest level: at most this share of the integral of |f F|
// to count as falling.
constexpr double kFirstDifference = 0.15;
// An entry this far from the zero (in units of 1 / w) or further always counts, at the nearest
// double inside the range when its abscissa rounds onto the start or below it (where the doubles
// lie coarsely against the period). Nearer entries that round so are left out: with F below
// this there, they carry less than 2^-53 of the integral of |F| over the first half period.
constexpr double kCountedDistance = 0x1p-26;

using automatic::Lanes;

// Values is automatic::OneReal (one real value, known at compile time: the lane loops and norms
// fold away) or automatic::Lanes.
template <class Values>
class TailLevels {
 public:
  static constexpr bool kScalar = Values::kScalar;

  TailLevels(const Sampler &sampler, const Lanes &lanes, const TailStore &store,
             const TailRange &range, const automatic::Tolerance &tolerance)
      : sampler_(sampler),
        lanes_(lanes),
        store_(store),
        inside_(std::nextafter(range.end, kInf)),
        start_(range.start),
        frequency_(range.frequency),
        scale_(1.0 / range.frequency),
        grids_(range.grids),
        tolerance_(tolerance),
        phase_(range.phase) {}

  TailOutcome run();
  // The levels, then f at the lowest point sampled kept in the store.
  TailOutcome run_from_start() {
    const TailOutcome out = run();
    keep_start_values();
    return out;
  }
  // f at the lowest point sampled by the last level: f at the start, as near as the levels came.
  void keep_start_values() const {
    for (std::size_t l = 0; l < lane_count(); ++l) {
      store_.start_value[l] = hi_ >= lo_ ? value(l, lo_) : 0.0;
    }
  }

 private:
  // The abscissa of an entry, in u: its distance from the exact zero of F.
  double point(const FourierGrid &grid, int i) const {
    return start_ + (grid.entries[i].distance - phase_) / frequency_;
  }
  std::size_t lane_count() const {
    if constexpr (kScalar) return 1;
    return lanes_.lanes();
  }
  std::size_t components() const {
    if constexpr (kScalar) return 1;
    return lanes_.components;
  }
  double &value(std::size_t l, int i) const { return store_.value[l * kLargestGrid + i]; }
  double &term(std::size_t l, int i) const { return store_.term[l * kLargestGrid + i]; }
  double &low(std::size_t l, int i) const { return store_.low[l * kLargestGrid + i]; }
  // Component k's modulus at entry i of a lane array, and the norm of the components' moduli.
  double modulus(const double *lanes, int i, std::size_t k) const {
    if (kScalar || !lanes_.complex_values) return std::fabs(lanes[k * kLargestGrid + i]);
    return automatic::modulus_of(lanes[2 * k * kLargestGrid + i],
                                 lanes[(2 * k + 1) * kLargestGrid + i]);
  }
  double magnitude(const double *lanes, int i) const {
    if (components() == 1) return modulus(lanes, i, 0);
    return lanes_.norm_over([&](std::size_t k) { return modulus(lanes, i, k); });
  }
  // The norm of per-component magnitudes (one component: its own, NaN included).
  double norm(const double *magnitudes) const {
    return components() == 1 ? magnitudes[0] : lanes_.norm_of(magnitudes);
  }
  bool valid_range(const FourierGrid &grid);
  bool sample(const FourierGrid &grid, int from, int to);
  bool sample_level(int level);
  void sum() const;
  double abs_sum() const;
  double side_tail(std::size_t k, int outer, int inner) const;
  int first_beyond(const FourierGrid &grid, int level, double from_t) const;
  double largest_beyond(const FourierGrid &grid, int level, double from_t) const;
  double narrow_feature(const FourierGrid &grid, int level) const;
  struct FarOut {
    enum Kind { kDecays, kDoesNotDecay, kFeature, kNotFinite } kind;
    double feature;  // kFeature: the distance of the probe that marks it
  };
  FarOut probe_far_out(const FourierGrid &grid, int level);
  bool meets(const double *estimate) const {
    if (kScalar) {
      return automatic::meets(tolerance_, estimate[0] * scale_, store_.sum[0] * scale_,
                              store_.abs[0] * scale_);
    }
    return lanes_.meets(tolerance_, estimate, store_.sum, store_.abs, scale_);
  }
  TailOutcome end(int32_t status, double feature = 0.0) const;

  const Sampler &sampler_;
  const Lanes &lanes_;
  const TailStore &store_;
  double inside_;  // the lowest double inside the half-line
  double start_, frequency_, scale_;
  const FourierGrid *grids_;
  automatic::Tolerance tolerance_;
  double phase_;                                // the zero lies at start - phase / w
  int valid_lo_ = 0, valid_hi_ = -1;            // the entries whose abscissae lie strictly inside
  int lo_ = 0, hi_ = -1;                        // the entries sampled at this level
  double abs_ = 0.0;                            // the norm of the components' sums of |terms|
  double kept_from_t_ = 0.0, kept_to_t_ = 0.0;  // where they are not negligible
  double x_[kLargestGrid];
};

// The entries whose abscissa lies above start, or whose distance counts, and is finite:
// distances increase, so they form one run. False when there is none.
template <class Values>
bool TailLevels<Values>::valid_range(const FourierGrid &grid) {
  const auto abscissa = [&](int i) { return point(grid, i); };
  int lo = 0, hi = grid.size - 1;
  while (lo <= hi && !(abscissa(lo) > start_) && !(grid.entries[lo].distance > kCountedDistance)) {
    ++lo;
  }
  while (hi >= lo && !std::isfinite(abscissa(hi))) --hi;
  valid_lo_ = lo;
  valid_hi_ = hi;
  return lo <= hi;
}

// One batch with the entries from..to; their terms f w are stored as two doubles, the rounded
// product with the weight and what the product and the weight's own rounding left.
template <class Values>
bool TailLevels<Values>::sample(const FourierGrid &grid, int from, int to) {
  if (from > to) return true;
  for (int i = from; i <= to; ++i) {
    const double at = point(grid, i);
    x_[i] = sampler_.argument(at >= inside_ ? at : inside_);
  }
  const std::size_t n = static_cast<std::size_t>(to - from + 1);
  // One value: straight into the terms, which the loop below reads back.
  double *batch = kScalar ? &term(0, from) : store_.batch;
  if (!sampler_.evaluate_finite(n, x_ + from, batch)) return false;
  for (std::size_t l = 0; l < lane_count(); ++l) {
    for (int i = from; i <= to; ++i) {
      const double y =
          kScalar ? batch[i - from] : lanes_.value(batch, n, static_cast<std::size_t>(i - from), l);
      const double weight = grid.entries[i].weight;
      value(l, i) = y;
      term(l, i) = y * weight;
      low(l, i) = std::fma(y, weight, -term(l, i)) + y * grid.entries[i].weight_low;
    }
  }
  return true;
}

// Each lane's sum of the terms in table order, with the rounding error of every addition carried
// along with the terms' low parts (the integral may lie far below the sum of the |terms|).
template <class Values>
void TailLevels<Values>::sum() const {
  for (std::size_t l = 0; l < lane_count(); ++l) {
    double s = 0.0, carried = 0.0;
    for (int i = lo_; i <= hi_; ++i) {
      const double t = s + term(l, i);
      const double seen = t - s;
      carried += ((s - (t - seen)) + (term(l, i) - seen)) + low(l, i);
      s = t;
    }
    store_.sum[l] = s + carried;
  }
}

// The components' sums of |terms| (a complex one's the modulus of its two lanes'), and their norm.
template <class Values>
double TailLevels<Values>::abs_sum() const {
  for (std::size_t l = 0; l < lane_count(); ++l) {
    double s = 0.0;
    for (int i = lo_; i <= hi_; ++i) s += std::fabs(term(l, i));
    store_.lane_abs[l] = s;
  }
  for (std::size_t k = 0; k < components(); ++k) {
    store_.abs[k] = kScalar ? store_.lane_abs[0] : lanes_.modulus(store_.lane_abs, k);
  }
  return norm(store_.abs);
}

// What lies beyond a component's outermost sampled term of a side, from its decay over the last
// step.
template <class Values>
double TailLevels<Values>::side_tail(std::size_t k, int outer, int inner) const {
  const double last = modulus(store_.term, outer, k);
  if (!(last > 0.0)) return 0.0;
  const double before = inner >= lo_ && inner <= hi_ ? modulus(store_.term, inner, k) : 0.0;
  const double measured = before > last ? std::log(before / last) : 0.0;
  return last / (measured > kSlowestTailRate ? measured : kSlowestTailRate);
}

// The first index of the points sampled at t >= from_t at this level.
template <class Values>
int TailLevels<Values>::first_beyond(const FourierGrid &grid, int level, double from_t) const {
  const int first = static_cast<int>(std::ceil((from_t - grid.first_t) / kStep[level]));
  return first > lo_ ? first : lo_;
}

// The largest |f| (the norm of the components' moduli) among the points sampled at t >= from_t.
template <class Values>
double TailLevels<Values>::largest_beyond(const FourierGrid &grid, int level, double from_t) const {
  double largest = 0.0;
  for (int i = first_beyond(grid, level, from_t); i <= hi_; ++i) {
    const double at = magnitude(store_.value, i);
    largest = at > largest ? at : largest;
  }
  return largest;
}

// How far beyond the start the outermost narrow feature of f lies among the points far out, in u;
// 0 when there is none. A feature is a second difference of a lane between neighbouring points
// that bends toward 0 (a peak of |f|; the decay of a power or an exponential bends away from 0)
// by more than kCurvature times the largest |f| there.
template <class Values>
double TailLevels<Values>::narrow_feature(const FourierGrid &grid, int level) const {
  const double largest = largest_beyond(grid, level, kFarT);
  double feature = 0.0;
  for (int i = first_beyond(grid, level, kFarT) + 1; i < hi_; ++i) {
    for (std::size_t l = 0; l < lane_count(); ++l) {
      const double bend = value(l, i + 1) - 2.0 * value(l, i) + value(l, i - 1);
      const double toward_zero = value(l, i) > 0.0 ? -bend : bend;
      if (toward_zero > kCurvature * largest) feature = grid.entries[i].distance / frequency_;
    }
  }
  return feature;
}

// What f does beyond the points sampled, where the levels take it to vary slowly: it must fall,
// for the integral to exist, and the terms of an f that grows, stays level or has a peak there die
// out at the zeros of F all the same (at a high frequency the levels reach only some 200 periods
// out). One batch probes f at sqrt(2), 2, ..., 32 times the reach of the points, then eight times
// further each, from no less than the start's distance from 0 (the probes that are finite and lie
// beyond start once rounded). f falls when |f| at the last kLastProbes probes lies below
// everything before them, on the far side of the points (t >= 0) and at the other probes, and
// still falls from the last but one probe to the last. A probe among the first, evenly spaced in
// log x, that lies above everything on the far side and whose log |f| bends sharply against its
// neighbours' (a power bends not at all, a wide hump little) marks a peak. |f| is the norm of the
// components' moduli.
template <class Values>
typename TailLevels<Values>::FarOut TailLevels<Values>::probe_far_out(const FourierGrid &grid,
                                                                      int level) {
  const double reach = grid.entries[hi_].distance / frequency_;
  double distance[kProbes];
  int n = 0, even = 0;  // the probes taken, and those of them evenly spaced in log x
  // f varies on the scale of x itself: from a start far from 0 a power falls by less than the
  // probes can tell within some 256 reaches of the points.
  const double far_from_zero = std::fabs(start_);
  double d = 0.0;
  for (int k = 0; k < kProbes; ++k) {
    d = k < kEvenProbes ? reach * std::exp2(0.5 * (k + 1)) : d * 8.0;
    if (k == kEvenProbes && d < far_from_zero) d = far_from_zero;
    const double at = start_ + d;
    if (!std::isfinite(at)) break;
    // Far from 0 a short distance is lost in the rounding of start: no abscissa beyond it.
    if (!(at > start_)) continue;
    distance[n] = d;
    x_[n++] = sampler_.argument(at);
    even += k < kEvenProbes;
  }
  // 0, where f's features usually lie (an f centred at 0 on a half-line from far below it), beyond
  // the points of a start below 0: one more probe there, after the others.
  const bool origin = start_ < 0.0 && -start_ > reach;
  if (origin) x_[n] = sampler_.argument(0.0);
  if (n <= kLastProbes && !origin) return {FarOut::kDecays, 0.0};  // no room beyond the points
  const std::size_t count = static_cast<std::size_t>(n + (origin ? 1 : 0));
  if (!sampler_.evaluate_finite(count, x_, store_.batch)) return {FarOut::kNotFinite, 0.0};
  double y[kProbes + 1];  // |f| at each probe
  for (std::size_t j = 0; j < count; ++j) {
    const auto component = [&](std::size_t k) {
      if (kScalar) return std::fabs(store_.batch[j]);
      if (!lanes_.complex_values) return std::fabs(lanes_.value(store_.batch, count, j, k));
      return automatic::modulus_of(lanes_.value(store_.batch, count, j, 2 * k),
                                   lanes_.value(store_.batch, count, j, 2 * k + 1));
    };
    y[j] = components() == 1 ? component(0) : lanes_.norm_over(component);
  }
  const double far_side = largest_beyond(grid, level, 0.0);
  // A value that stands above everything on the far side of the points, and not so low that a
  // peak of a half period, pi / w, carries less than the rounding floor.
  const auto stands_out = [&](double height) {
    return height > far_side / kDecay && height * kPi > automatic::rounding_floor(abs_);
  };
  const double at_origin = origin && stands_out(y[n]) ? -start_ : 0.0;
  if (n <= kLastProbes) return {at_origin > 0.0 ? FarOut::kFeature : FarOut::kDecays, at_origin};
  double before = far_side, last = 0.0;
  for (int j = 0; j < n; ++j) {
    double &largest = j < n - kLastProbes ? before : last;
    largest = y[j] > largest ? y[j] : largest;
  }
  // An f that levels off at a value other than 0 (1/x + c) lies below everything before the
  // last probes too: it must still fall between the last two, eight times as far out.
  const double outermost = y[n - 1];
  const bool still_falls = outermost == 0.0 || outermost < kDecay * y[n - 2];
  if (!(last < kDecay * before || (before == 0.0 && last == 0.0)) || !still_falls) {
    return {FarOut::kDoesNotDecay, 0.0};
  }
  double feature = 0.0;
  for (int j = 0; j + 1 < n && j + 1 < even; ++j) {
    if (!stands_out(y[j])) continue;
    const double previous = j > 0 ? y[j - 1] : magnitude(store_.value, hi_);
    const double bend = std::log(previous) - 2.0 * std::log(y[j]) + std::log(y[j + 1]);
    if (!(std::fabs(bend) <= kProbeBend)) feature = distance[j];
  }
  if (at_origin > feature) feature = at_origin;
  return {feature > 0.0 ? FarOut::kFeature : FarOut::kDecays, feature};
}

// One level's samples: the range where the level before had terms that were not negligible
// (the whole table for the first level), widened for the finer grid, in one batch; then, while a
// side's outermost term is not negligible and its table goes on, one more unit of t on that side
// per batch. The kept range is where this level's terms are not negligible (the norm of the
// components' moduli against abs_). False when a value is not finite.
template <class Values>
bool TailLevels<Values>::sample_level(int level) {
  const FourierGrid &grid = grids_[level];
  const double step = kStep[level];
  lo_ = valid_lo_;
  hi_ = valid_hi_;
  if (level > 0) {
    const double from_t = kept_from_t_ - kLowerMargin[level - 1] - kStep[level - 1];
    const double to_t = kept_to_t_ + 1.5 * kStep[level - 1];
    const int from = static_cast<int>(std::floor((from_t - grid.first_t) / step));
    const int to = static_cast<int>(std::ceil((to_t - grid.first_t) / step));
    if (from > lo_) lo_ = from;
    if (to < hi_) hi_ = to;
    // The last level's kept range may lie beyond this level's valid entries (abscissae that
    // overflow): start from the outermost valid one, never beyond it.
    if (lo_ > hi_) lo_ = hi_ = lo_ > valid_hi_ ? valid_hi_ : valid_lo_;
  }
  if (!sample(grid, lo_, hi_)) return false;
  const int unit = static_cast<int>(std::ceil(1.0 / step));
  const auto counts = [&](int i) { return magnitude(store_.term, i) > kNegligible * abs_; };
  for (;;) {
    abs_ = abs_sum();
    const bool lower = lo_ > valid_lo_ && counts(lo_);
    const bool upper = hi_ < valid_hi_ && counts(hi_);
    if (!lower && !upper) break;
    if (lower) {
      const int from = lo_ - unit > valid_lo_ ? lo_ - unit : valid_lo_;
      if (!sample(grid, from, lo_ - 1)) return false;
      lo_ = from;
    }
    if (upper) {
      const int to = hi_ + unit < valid_hi_ ? hi_ + unit : valid_hi_;
      if (!sample(grid, hi_ + 1, to)) return false;
      hi_ = to;
    }
  }
  int kept_from = lo_, kept_to = hi_;
  if (abs_ > 0.0) {
    while (kept_from < hi_ && !counts(kept_from)) ++kept_from;
    while (kept_to > kept_from && !counts(kept_to)) --kept_to;
  }
  kept_from_t_ = grid.first_t + kept_from * step;
  kept_to_t_ = grid.first_t + kept_to * step;
  return true;
}

// The outcome: the sums and integrals of |f F| in u, and the estimates (floored with OK, inf
// otherwise).
template <class Values>
TailOutcome TailLevels<Values>::end(int32_t status, double feature) const {
  for (std::size_t l = 0; l < lane_count(); ++l) store_.sum[l] *= scale_;
  for (std::size_t k = 0; k < components(); ++k) {
    store_.abs[k] *= scale_;
    store_.estimate[k] = status == KESTRUM_OK
                             ? automatic::floored(store_.estimate[k] * scale_, store_.abs[k])
                             : kInf;
  }
  return {status, feature};
}

// The levels, as method 3's: a level is accepted from the third on when its estimate (the last
// difference, the truncation and the phase's share) meets the tolerance after two differences that
// fell double-exponentially (or sit at the rounding floor); differences that stop falling so end
// the levels, and so does a truncation that cannot meet the tolerance.
template <class Values>
TailOutcome TailLevels<Values>::run() {
  const std::size_t m = components();
  double previous_relative = kInf;
  bool previous_double_exponential = false;
  int last_level = -1;
  const auto keep_previous = [&] {
    for (std::size_t l = 0; l < lane_count(); ++l) store_.previous[l] = store_.sum[l];
  };
  for (std::size_t l = 0; l < lane_count(); ++l) store_.sum[l] = 0.0;
  for (std::size_t k = 0; k < m; ++k) store_.abs[k] = 0.0;
  for (int level = 0; level < kLevels; ++level) {
    const FourierGrid &grid = grids_[level];
    if (!valid_range(grid)) break;
    if (!sample_level(level)) {
      for (std::size_t l = 0; l < lane_count(); ++l) store_.sum[l] = kNaN;
      for (std::size_t k = 0; k < m; ++k) store_.estimate[k] = store_.abs[k] = kNaN;
      return {KESTRUM_NOT_FINITE};
    }
    last_level = level;
    sum();
    const double abs = abs_;
    if (level == 0) {
      keep_previous();
      continue;
    }
    for (std::size_t k = 0; k < m; ++k) {
      store_.truncation[k] = side_tail(k, lo_, lo_ + 1) + side_tail(k, hi_, hi_ - 1);
    }
    if (!meets(store_.truncation)) break;  // a side reached its table's end too soon
    for (std::size_t l = 0; l < lane_count(); ++l) {
      store_.lane_abs[l] = store_.sum[l] - store_.previous[l];  // the lanes' differences
    }
    for (std::size_t k = 0; k < m; ++k) {
      store_.difference[k] =
          kScalar ? std::fabs(store_.lane_abs[0]) : lanes_.modulus(store_.lane_abs, k);
      store_.estimate[k] = store_.difference[k] + store_.truncation[k];
    }
    if (!(abs > 0.0) && level < kLevels - 1) {  // every sample 0: only the finest level decides
      keep_previous();
      continue;
    }
    const double difference = norm(store_.difference);
    const double relative = difference / abs;
    const bool at_floor = difference <= automatic::rounding_floor(abs);
    const bool double_exponential =
        at_floor || (level == 1 ? relative <= kFirstDifference
                                : relative <= std::pow(previous_relative, kConvergenceOrder));
    const bool converging = double_exponential && (previous_double_exponential || at_floor);
    if (level >= 2 && converging && meets(store_.estimate)) {
      const double feature = narrow_feature(grid, level);
      if (feature > 0.0) return end(KESTRUM_LIMIT_REACHED, feature);
      const FarOut far_out = probe_far_out(grid, level);
      if (far_out.kind == FarOut::kNotFinite) {
        for (std::size_t l = 0; l < lane_count(); ++l) store_.sum[l] = kNaN;
        for (std::size_t k = 0; k < m; ++k) store_.estimate[k] = store_.abs[k] = kNaN;
        return {KESTRUM_NOT_FINITE};
      }
      if (far_out.kind == FarOut::kDoesNotDecay) return end(KESTRUM_DIVERGENT);
      if (far_out.kind == FarOut::kFeature) return end(KESTRUM_LIMIT_REACHED, far_out.feature);
      return end(KESTRUM_OK);
    }
    const bool slow = level == 2  ? !(relative <= 0.5 * previous_relative)
                      : level > 2 ? !(relative <= std::pow(previous_relative, kConvergenceOrder))
                                  : false;
    if (slow) break;
    previous_double_exponential = double_exponential;
    keep_previous();
    previous_relative = relative;
  }
  // Levels that gave up say nothing trustworthy about their error.
  const double feature = last_level >= 0 ? narrow_feature(grids_[last_level], last_level) : 0.0;
  return end(KESTRUM_LIMIT_REACHED, feature);
}

}  // namespace

TailStore tail_store(const Lanes &lanes, double *block) {
  const std::size_t l = lanes.lanes();
  double *next = block;
  const auto take = [&next](std::size_t count) {
    double *start = next;
    next += count;
    return start;
  };
  TailStore store{};
  for (double *TailStore::*grid_sized : {&TailStore::value, &TailStore::term, &TailStore::low}) {
    store.*grid_sized = take(l * kLargestGrid);
  }
  store.batch =
      take(lanes.components == 1 && !lanes.complex_values ? kProbeBatch : l * kLargestGrid);
  for (double *TailStore::*per_lane :
       {&TailStore::sum, &TailStore::previous, &TailStore::start_value, &TailStore::lane_abs,
        &TailStore::abs, &TailStore::difference, &TailStore::truncation, &TailStore::estimate}) {
    store.*per_lane = take(l);
  }
  return store;
}

TailOutcome integrate_tail(const Sampler &sampler, const Lanes &lanes, const TailStore &store,
                           const TailRange &range, const automatic::Tolerance &tolerance) {
  if (lanes.components == 1 && !lanes.complex_values) {
    TailLevels<automatic::OneReal> levels(sampler, lanes, store, range, tolerance);
    return levels.run_from_start();
  }
  TailLevels<Lanes> levels(sampler, lanes, store, range, tolerance);
  return levels.run_from_start();
}

}  // namespace kestrum::oscillatory

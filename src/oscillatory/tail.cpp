// The levels of a Fourier tail. Each level samples its grid over a range of t: the first level
// the whole of its table, every later one the range where the level before had terms that were not
// negligible, widened by what the finer grid may need beyond it (toward t = -inf its alpha is
// smaller, so its points approach the start more slowly). A level's sum is formed in table order.
// The acceptance follows method 3's levels; the step's halving about squares these levels' error,
// but before that regime sets in a difference may fall only like a power 1.4 of the one before.
#include "tail.h"

#include <cmath>
#include <cstddef>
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
constexpr int kProbes = 16;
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

class TailLevels {
 public:
  TailLevels(const Sampler &sampler, double end, double start, double frequency,
             const FourierGrid *grids, const automatic::Tolerance &tolerance, double phase)
      : sampler_(sampler),
        inside_(std::nextafter(end, kInf)),
        start_(start),
        frequency_(frequency),
        scale_(1.0 / frequency),
        grids_(grids),
        tolerance_(tolerance),
        phase_(phase) {}

  TailOutcome run();
  // f at the lowest point sampled by the last level: f at the start, as near as the levels came.
  double start_value() const { return hi_ >= lo_ ? value_[lo_] : 0.0; }

 private:
  // The abscissa of an entry, in u: its distance from the exact zero of F.
  double point(const FourierGrid &grid, int i) const {
    return start_ + (grid.entries[i].distance - phase_) / frequency_;
  }
  bool valid_range(const FourierGrid &grid);
  bool sample(const FourierGrid &grid, int from, int to);
  bool sample_level(int level);
  double sum() const;
  double abs_sum() const;
  double side_tail(int outer, int inner) const;
  int first_beyond(const FourierGrid &grid, int level, double from_t) const;
  double largest_beyond(const FourierGrid &grid, int level, double from_t) const;
  double narrow_feature(const FourierGrid &grid, int level) const;
  struct FarOut {
    enum Kind { kDecays, kDoesNotDecay, kFeature, kNotFinite } kind;
    double feature;  // kFeature: the distance of the probe that marks it
  };
  FarOut probe_far_out(const FourierGrid &grid, int level);
  bool meets(double estimate, double sum, double abs) const {
    return automatic::meets(tolerance_, estimate * scale_, sum * scale_, abs * scale_);
  }

  const Sampler &sampler_;
  double inside_;  // the lowest double inside the half-line
  double start_, frequency_, scale_;
  const FourierGrid *grids_;
  automatic::Tolerance tolerance_;
  double phase_;                                // the zero lies at start - phase / w
  int valid_lo_ = 0, valid_hi_ = -1;            // the entries whose abscissae lie strictly inside
  int lo_ = 0, hi_ = -1;                        // the entries sampled at this level
  double abs_ = 0.0;                            // the sum of their |terms|
  double kept_from_t_ = 0.0, kept_to_t_ = 0.0;  // where they are not negligible
  double x_[kLargestGrid];
  double value_[kLargestGrid];  // f
  double term_[kLargestGrid];
  double low_[kLargestGrid];
};

// The entries whose abscissa lies above start, or whose distance counts, and is finite:
// distances increase, so they form one run. False when there is none.
bool TailLevels::valid_range(const FourierGrid &grid) {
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
bool TailLevels::sample(const FourierGrid &grid, int from, int to) {
  if (from > to) return true;
  for (int i = from; i <= to; ++i) {
    const double at = point(grid, i);
    x_[i] = sampler_.argument(at >= inside_ ? at : inside_);
  }
  const std::size_t n = static_cast<std::size_t>(to - from + 1);
  if (!sampler_.evaluate_finite(n, x_ + from, term_ + from)) return false;
  for (int i = from; i <= to; ++i) {
    const double y = term_[i], weight = grid.entries[i].weight;
    value_[i] = y;
    term_[i] = y * weight;
    low_[i] = std::fma(y, weight, -term_[i]) + y * grid.entries[i].weight_low;
  }
  return true;
}

// The sum of the terms in table order, with the rounding error of every addition carried along
// with the terms' low parts (the integral may lie far below the sum of the |terms|).
double TailLevels::sum() const {
  double s = 0.0, carried = 0.0;
  for (int i = lo_; i <= hi_; ++i) {
    const double t = s + term_[i];
    const double seen = t - s;
    carried += ((s - (t - seen)) + (term_[i] - seen)) + low_[i];
    s = t;
  }
  return s + carried;
}

double TailLevels::abs_sum() const {
  double s = 0.0;
  for (int i = lo_; i <= hi_; ++i) s += std::fabs(term_[i]);
  return s;
}

// What lies beyond the outermost sampled term of a side, from its decay over the last step.
double TailLevels::side_tail(int outer, int inner) const {
  const double last = std::fabs(term_[outer]);
  if (!(last > 0.0)) return 0.0;
  const double before = inner >= lo_ && inner <= hi_ ? std::fabs(term_[inner]) : 0.0;
  const double measured = before > last ? std::log(before / last) : 0.0;
  return last / (measured > kSlowestTailRate ? measured : kSlowestTailRate);
}

// The first index of the points sampled at t >= from_t at this level.
int TailLevels::first_beyond(const FourierGrid &grid, int level, double from_t) const {
  const int first = static_cast<int>(std::ceil((from_t - grid.first_t) / kStep[level]));
  return first > lo_ ? first : lo_;
}

// The largest |f| among the points sampled at t >= from_t.
double TailLevels::largest_beyond(const FourierGrid &grid, int level, double from_t) const {
  double largest = 0.0;
  for (int i = first_beyond(grid, level, from_t); i <= hi_; ++i) {
    largest = std::fabs(value_[i]) > largest ? std::fabs(value_[i]) : largest;
  }
  return largest;
}

// How far beyond the start the outermost narrow feature of f lies among the points far out, in u;
// 0 when there is none. A feature is a second difference of f between neighbouring points that
// bends toward 0 (a peak of |f|; the decay of a power or an exponential bends away from 0) by more
// than kCurvature times the largest |f| there.
double TailLevels::narrow_feature(const FourierGrid &grid, int level) const {
  const double largest = largest_beyond(grid, level, kFarT);
  double feature = 0.0;
  for (int i = first_beyond(grid, level, kFarT) + 1; i < hi_; ++i) {
    const double bend = value_[i + 1] - 2.0 * value_[i] + value_[i - 1];
    const double toward_zero = value_[i] > 0.0 ? -bend : bend;
    if (toward_zero > kCurvature * largest) feature = grid.entries[i].distance / frequency_;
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
// neighbours' (a power bends not at all, a wide hump little) marks a peak.
TailLevels::FarOut TailLevels::probe_far_out(const FourierGrid &grid, int level) {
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
  double y[kProbes + 1];
  if (!sampler_.evaluate_finite(static_cast<std::size_t>(n + (origin ? 1 : 0)), x_, y)) {
    return {FarOut::kNotFinite, 0.0};
  }
  const double far_side = largest_beyond(grid, level, 0.0);
  // A value that stands above everything on the far side of the points, and not so low that a
  // peak of a half period, pi / w, carries less than the rounding floor.
  const auto stands_out = [&](double height) {
    return height > far_side / kDecay && height * kPi > automatic::rounding_floor(abs_);
  };
  const double at_origin = origin && stands_out(std::fabs(y[n])) ? -start_ : 0.0;
  if (n <= kLastProbes) return {at_origin > 0.0 ? FarOut::kFeature : FarOut::kDecays, at_origin};
  double before = far_side, last = 0.0;
  for (int j = 0; j < n; ++j) {
    double &largest = j < n - kLastProbes ? before : last;
    largest = std::fabs(y[j]) > largest ? std::fabs(y[j]) : largest;
  }
  // An f that levels off at a value other than 0 (1/x + c) lies below everything before the
  // last probes too: it must still fall between the last two, eight times as far out.
  const double outermost = std::fabs(y[n - 1]);
  const bool still_falls = outermost == 0.0 || outermost < kDecay * std::fabs(y[n - 2]);
  if (!(last < kDecay * before || (before == 0.0 && last == 0.0)) || !still_falls) {
    return {FarOut::kDoesNotDecay, 0.0};
  }
  const auto log_abs = [](double v) { return std::log(std::fabs(v)); };
  double feature = 0.0;
  for (int j = 0; j + 1 < n && j + 1 < even; ++j) {
    if (!stands_out(std::fabs(y[j]))) continue;
    const double previous = j > 0 ? y[j - 1] : value_[hi_];
    const double bend = log_abs(previous) - 2.0 * log_abs(y[j]) + log_abs(y[j + 1]);
    if (!(std::fabs(bend) <= kProbeBend)) feature = distance[j];
  }
  if (at_origin > feature) feature = at_origin;
  return {feature > 0.0 ? FarOut::kFeature : FarOut::kDecays, feature};
}

// One level's samples: the range where the level before had terms that were not negligible
// (the whole table for the first level), widened for the finer grid, in one batch; then, while a
// side's outermost term is not negligible and its table goes on, one more unit of t on that side
// per batch. The kept range is where this level's terms are not negligible. False when a value is
// not finite.
bool TailLevels::sample_level(int level) {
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
  }
  if (!sample(grid, lo_, hi_)) return false;
  const int unit = static_cast<int>(std::ceil(1.0 / step));
  for (;;) {
    abs_ = abs_sum();
    const bool lower = lo_ > valid_lo_ && std::fabs(term_[lo_]) > kNegligible * abs_;
    const bool upper = hi_ < valid_hi_ && std::fabs(term_[hi_]) > kNegligible * abs_;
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
    while (kept_from < hi_ && !(std::fabs(term_[kept_from]) > kNegligible * abs_)) ++kept_from;
    while (kept_to > kept_from && !(std::fabs(term_[kept_to]) > kNegligible * abs_)) --kept_to;
  }
  kept_from_t_ = grid.first_t + kept_from * step;
  kept_to_t_ = grid.first_t + kept_to * step;
  return true;
}

// The levels, as method 3's: a level is accepted from the third on when its estimate (the last
// difference, the truncation and the phase's share) meets the tolerance after two differences that
// fell double-exponentially (or sit at the rounding floor); differences that stop falling so end
// the levels, and so does a truncation that cannot meet the tolerance.
TailOutcome TailLevels::run() {
  constexpr TailOutcome kNotFinite{KESTRUM_NOT_FINITE, kNaN, kNaN, kNaN};
  double previous = 0.0, previous_relative = kInf, latest = 0.0;
  bool previous_double_exponential = false;
  int last_level = -1;
  for (int level = 0; level < kLevels; ++level) {
    const FourierGrid &grid = grids_[level];
    if (!valid_range(grid)) break;
    if (!sample_level(level)) return kNotFinite;
    last_level = level;
    const double sum = this->sum(), abs = abs_;
    latest = sum;
    if (level == 0) {
      previous = sum;
      continue;
    }
    const double truncation = side_tail(lo_, lo_ + 1) + side_tail(hi_, hi_ - 1);
    if (!meets(truncation, sum, abs)) break;  // a side reached its table's end too soon
    const double difference = std::fabs(sum - previous);
    const double estimate = difference + truncation;
    if (!(abs > 0.0) && level < kLevels - 1) {  // every sample 0: only the finest level decides
      previous = sum;
      continue;
    }
    const double relative = difference / abs;
    const bool at_floor = difference <= automatic::rounding_floor(abs);
    const bool double_exponential =
        at_floor || (level == 1 ? relative <= kFirstDifference
                                : relative <= std::pow(previous_relative, kConvergenceOrder));
    const bool converging = double_exponential && (previous_double_exponential || at_floor);
    if (level >= 2 && converging && meets(estimate, sum, abs)) {
      const double feature = narrow_feature(grid, level);
      if (feature > 0.0) return {KESTRUM_LIMIT_REACHED, sum * scale_, kInf, abs * scale_, feature};
      const FarOut far_out = probe_far_out(grid, level);
      if (far_out.kind == FarOut::kNotFinite) return kNotFinite;
      if (far_out.kind == FarOut::kDoesNotDecay) {
        return {KESTRUM_DIVERGENT, sum * scale_, kInf, abs * scale_};
      }
      if (far_out.kind == FarOut::kFeature) {
        return {KESTRUM_LIMIT_REACHED, sum * scale_, kInf, abs * scale_, far_out.feature};
      }
      return {KESTRUM_OK, sum * scale_, automatic::floored(estimate * scale_, abs * scale_),
              abs * scale_};
    }
    const bool slow = level == 2  ? !(relative <= 0.5 * previous_relative)
                      : level > 2 ? !(relative <= std::pow(previous_relative, kConvergenceOrder))
                                  : false;
    if (slow) break;
    previous_double_exponential = double_exponential;
    previous = sum;
    previous_relative = relative;
  }
  // Levels that gave up say nothing trustworthy about their error.
  const double feature = last_level >= 0 ? narrow_feature(grids_[last_level], last_level) : 0.0;
  return {KESTRUM_LIMIT_REACHED, latest * scale_, kInf, abs_ * scale_, feature};
}

}  // namespace

TailOutcome integrate_tail(const Sampler &sampler, double end, double start, double frequency,
                           const FourierGrid *grids, const automatic::Tolerance &tolerance,
                           double phase) {
  TailLevels levels(sampler, end, start, frequency, grids, tolerance, phase);
  TailOutcome out = levels.run();
  out.start_value = levels.start_value();
  return out;
}

}  // namespace kestrum::oscillatory

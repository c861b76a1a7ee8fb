// The trapezoidal levels. Every sampled term g = f(x) x' is kept by side and table index, so a
// level's sum is formed afresh, in one fixed order, over the t-range still kept.
#include "levels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "batch.h"
#include "power_end.h"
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
// How close to -1 an exponent counts as -1 itself (1/x on a tail or at an end diverges), and how
// well the exponents over the last two steps must agree to be a power law: an oscillating tail
// such as sin(x)/x, whose partial integrals stay bounded, gives exponents that do not.
constexpr double kExponentMargin = 1e-6;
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
// The tail beyond a side's last term g is taken as g / rate, rate the terms' logarithmic decay
// per unit of t over the last step (they decay ever faster, so this overestimates), and never
// less than this rate.
constexpr double kSlowestTailRate = 1.0 / 16;
// A level difference that does not fall at least like this power of the one before shows that
// the double-exponential convergence is not happening (a peak, a kink, a jump, oscillation).
constexpr double kConvergenceOrder = 1.5;
// A first level difference above this share of the integral of |g| on a finite range.
constexpr double kFirstDifferenceInside = 0.15;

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

// A queued point's side and index in one slot number.
constexpr int kSlotsPerSide = 1024;
static_assert(kMaxIndex < kSlotsPerSide && 2 * kSlotsPerSide <= 65535);

// A set of a side's table indices, one bit each, so that the levels stay small on the stack.
class IndexSet {
 public:
  bool has(int i) const { return (words_[i / 64] >> (i % 64)) & 1u; }
  void add(int i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  void remove(int i) { words_[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }

 private:
  std::uint64_t words_[(kMaxIndex + 64) / 64] = {};
};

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
  }

  LevelsOutcome run();

 private:
  // The steps of run, in order. Each of the first two returns the outcome when the call ends in
  // it.
  std::optional<LevelsOutcome> first_level();
  std::optional<LevelsOutcome> extend_sides();
  bool queue_level(int stride);
  Level next_level(int stride, double previous_sum);
  Verdict judge(int level, const Level &now, Trend &trend) const;

  [[gnu::always_inline]] void queue(int side, int index);
  void queue_limit(int side);
  void note(int side, int index);
  bool flush(int stride);
  bool truncate_before(int side, int bad, double floor);
  int kept(int side) const;
  void extrapolate(int stride);
  double rounding_correction(int side, int stride, const PowerLaw &law) const;
  bool law_holds_further_in(int side, int stride, int anchor, int outer, const PowerLaw &law) const;
  bool fit_at(int side, const int (&index)[3], PowerLaw &law) const;
  double beyond(int side) const {
    return anchor_[side] >= 0 ? power_law_integral(law_[side], from_[side]) : 0.0;
  }
  int sum_reach(int side) const { return anchor_[side] >= 0 ? anchor_[side] : reach_[side]; }
  double power_law_tail(int side, int outer, int inner, double g_outer, double g_inner) const;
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
  // The truncation of the kept range, from the terms that term(side, index) gives, with abs the
  // integral of their |g|.
  template <class Term>
  double truncation_of(int stride, Term term, double abs) const;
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
  double sum(int stride) const;
  double abs_sum(int stride) const;
  double abs_terms(int stride) const;  // abs_sum's part from the sampled terms
  double with_extrapolated(double abs_terms) const;
  struct Terms {
    double sum, abs;  // sum's and abs_sum's parts from the sampled terms
  };
  Terms both_terms(int stride) const;
  double with_extrapolated_sum(double terms) const;
  bool diverges_at_end(int side, double abs) const;
  bool diverges() const;
  void cut(int stride, double abs);
  double truncation(int stride) const;
  LevelsOutcome outcome(bool finished, int32_t status, double sum, double estimate) const;
  LevelsOutcome finish(int32_t status, double sum, double estimate) const {
    return outcome(true, status, sum, estimate);
  }

  const Integrand &integrand_;
  const Transform &transform_;
  Tolerance tolerance_;
  const KnownValue *centre_;
  int reach_[2] = {0, 0};            // the last index of each side that the sums take
  int evaluated_[2] = {0, 0};        // the last index of each side at which the first level sampled
  int limit_sampled_[2] = {-1, -1};  // a side's last index, when the first level sampled it
  int last_[2];                      // the last index a side may reach: the transform's, or one
                                     // before a value that was not finite far out on it
  double dropped_[2] = {0.0, 0.0};   // what such a truncation left out, in t
  int anchor_[2] = {-1, -1};         // a power-law end's last sampled index, or -1
  double extra_[2] = {0.0, 0.0};     // its extrapolated sum beyond the anchor, and that sum's
  double extra_error_[2] = {0.0, 0.0};  // error estimate, in t
  double replaced_[2] = {0.0, 0.0};     // the sampled terms beyond the anchor it replaces, in t
  PowerLaw law_[2] = {};                // a power-law end's law, and where it starts
  EndAnchor from_[2] = {};
  double term_[2][kMaxIndex + 1];
  IndexSet sampled_[2];  // where a finite term is stored
  IndexSet failed_[2];   // where the value was not finite
  std::size_t queued_ = 0;
  double x_[kLargestBatch];
  double *xa_;  // the distances, when the integrand takes them: kLargestBatch each
  double *xb_;
  double y_[V::kScalar ? kLargestBatch : 1];  // with lanes, the area's values
  uint16_t slot_[kLargestBatch];              // each queued point's side * kSlotsPerSide + index
  double truncation_ = 0.0, abs_ = 0.0;
  int side_largest_ = 1, index_largest_ = 0;  // where the largest |g| sampled lies
  double g_largest_ = 0.0;                    // and its size
  [[no_unique_address]] V values_;
  const LaneArea *area_;
};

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
  // The integral of |g| so far, with this batch's finite terms, for the floor that decides
  // whether a value that is not finite lies far enough out to truncate its side.
  double abs = abs_;
  for (std::size_t i = 0; i < n; ++i) {
    const int side = slot_[i] / kSlotsPerSide, index = slot_[i] % kSlotsPerSide;
    const bool value_finite = V::kScalar ? std::isfinite(y[i]) : !failed_[side].has(index);
    if (value_finite) abs += std::fabs(term_[side][index]) * stride / kOne;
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
  while (inner > 0 && !sampled_[side].has(inner)) --inner;
  if (inner <= 0 || !sampled_[side].has(inner)) return false;
  const double value = std::fabs(term_[side][inner] / transform_.weight(side, inner));
  double beyond = 0.0;
  for (int i = bad; i <= last_[side]; ++i) {
    const double part = sampled_[side].has(i)  ? std::fabs(term_[side][i])
                        : failed_[side].has(i) ? transform_.weight(side, i) * value
                                               : 0.0;
    if (!(part <= floor)) return false;
    beyond += part;
    sampled_[side].remove(i);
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
  while (index > 0 && !sampled_[side].has(index)) --index;
  return index;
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
    if (!sampled_[side].has(i)) continue;
    const double d = transform_.gap(side, i);
    if (!(d > 0.0)) continue;
    const double l = std::log(d);
    const double expected =
        law.sign * std::exp(law.a + law.alpha * l + law.beta * std::log(std::fabs(l)));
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

// Cuts each side behind its last term that is not negligible; later levels sample no further.
template <class V>
void Levels<V>::cut(int stride, double abs) {
  if (!(abs > 0.0)) return;  // nothing seen yet: nothing is negligible
  for (int side = 0; side < 2; ++side) {
    // The outermost term that matters, looked for from the outside in.
    int last_kept = reach_[side] / stride * stride;
    while (last_kept > 0 && !matters(side, last_kept, abs)) last_kept -= stride;
    if (last_kept + stride < reach_[side]) reach_[side] = last_kept + stride;
  }
}

// The power law through the samples at the three indices of a side, in the distance to its end:
// the abscissa's own distance from a finite end, which near it differs from the nominal one.
template <class V>
bool Levels<V>::fit_at(int side, const int (&index)[3], PowerLaw &law) const {
  EndSample samples[3];
  for (int k = 0; k < 3; ++k) {
    const int i = index[k];
    if (i <= 0 || !sampled_[side].has(i)) return false;
    const double d = transform_.toward_infinity(side)
                         ? transform_.scale() * transform_.distance(side, i)
                         : transform_.gap(side, i);
    if (!(d > 0.0)) return false;
    samples[k] = {.l = std::log(d), .f = g(side, i) / transform_.weight(side, i)};
  }
  return fit_power_law(samples, law);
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
    if (!sampled_[side].has(i) || !(actual > 0.0)) continue;
    const double l = std::log(actual);
    const double exponent = law.alpha + law.beta / l;
    total += g(side, i) * std::expm1(exponent * std::log(nominal / actual));
  }
  return total * (static_cast<double>(stride) / kOne);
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
    const int outer = reach_[side] / stride * stride;
    if (!sampled_[side].has(outer) ||
        !(std::fabs(g(side, outer)) > kNegligible * abs_sum(stride))) {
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
    PowerLaw near_law, wide_law;
    if (!fit_at(side, {anchor - 2 * stride, anchor - stride, anchor}, near_law) ||
        !fit_at(side, {anchor - 4 * stride, anchor - 2 * stride, anchor}, wide_law)) {
      continue;
    }
    const bool decays =
        tail ? near_law.alpha < -1.0 - kExponentMargin : near_law.alpha > -1.0 + kExponentMargin;
    if (!decays || !agree(near_law, wide_law)) continue;
    const Range range = transform_.range();
    const EndKind kind = range == Range::kFinite ? EndKind::kTanhSinh
                         : range == Range::kLine ? EndKind::kSinhSinh
                         : tail                  ? EndKind::kExpSinhFar
                                                 : EndKind::kExpSinhNear;
    const EndAnchor from{
        .t = static_cast<double>(anchor) / kOne, .log_scale = std::log(scale), .kind = kind};
    // The part beyond a sampled point is about its term over the law's logarithmic decay there.
    // Where four times that beyond the outermost point, and the terms' rounding to their
    // abscissae since the anchor, are at the rounding level, the sampled terms suffice.
    const double rate = range == Range::kFinite ? 3.141592653589793 : 1.5707963267948966;
    const auto decay = [&](int i) {
      return std::fabs((near_law.alpha + 1.0) * rate * std::cosh(static_cast<double>(i) / kOne));
    };
    const double floor = rounding_floor(abs_sum(stride));
    double rounding = 0.0;
    for (int i = anchor + stride; !tail && i <= outer; i += stride) {
      if (!sampled_[side].has(i)) continue;
      const double shift = std::fabs(transform_.gap(side, i) / nominal(i) - 1.0);
      rounding += std::fabs(g(side, i)) * std::fabs(near_law.alpha) * shift * step;
    }
    if (!(4.0 * std::fabs(g(side, outer)) > floor * decay(outer)) && !(rounding > floor)) continue;
    double sums[2];
    power_law_sums({near_law, wide_law}, from, step, sums);
    const double near_sum = sums[0], wide_sum = sums[1];
    if (!std::isfinite(near_sum) || !std::isfinite(wide_sum)) continue;
    // A part beyond at the rounding level leaves the side to the tail its terms' decay shows.
    if (!(std::fabs(near_sum) > floor)) continue;
    anchor_[side] = anchor;
    replaced_[side] = 0.0;
    for (int i = anchor + stride; i <= reach_[side]; i += stride) {
      if (sampled_[side].has(i)) replaced_[side] += g(side, i) * step;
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
        reach_[side] == limit_sampled_[side] ? reach_[side] : reach_[side] / stride * stride;
    double last = std::fabs(term(side, outer));
    double rate = kSlowestTailRate;
    const int inner = (outer - 1) / stride * stride;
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
    sampled_[0].add(0);
    sampled_[1].add(0);
    note(1, 0);
  } else {
    queue(1, 0);
  }
  for (int side = 0; side < 2; ++side) {
    for (int i = kOne; i <= reach_[side]; i += kOne) queue(side, i);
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
      for (int i = outer + kOne; i <= last_[side]; i += kOne) queue(side, i);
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
    for (int i = stride; i <= reach_[side]; i += 2 * stride) {
      if (i != limit_sampled_[side]) queue(side, i);
    }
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
  bool stuck = level == kTableLevels;
  for (int side = 0; side < 2; ++side) {
    stuck |= level >= 3 && reach_[side] == last_[side] && anchor_[side] < 0;
  }
  if (!truncation_meets(now) && stuck) {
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
        !transform_.toward_infinity(side) && !truncation_meets(now)) {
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
  const bool truncation_met = truncation_meets(now);
  if (level < kTableLevels && !truncation_met && truncation_ <= 0.5 * trend.truncation) {
    const int stride = kOne >> level;
    for (int side = 0; side < 2; ++side) {
      const int outer = reach_[side] / stride * stride;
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

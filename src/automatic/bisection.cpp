// Bisection. Each piece is one 21-point application (bisection_batch.h: to f in x, or for a piece
// of t to f on its image in x or to g(t) = f(x(t)) x'(t)); the piece with the largest error is
// halved, both halves in one batch. A set of pieces is never trusted below its disagreement with
// the coarser application it refines: the first pieces with the last level's sum (or the first
// application's result), two halves with their parent. That holds for one generation; for all of
// them, the largest value the coarser application saw is a witness: a piece that contains its
// abscissa and has not seen half of it is not trusted below that half times its length. Pieces of
// t replace it by any larger value they see, as both halves of a tail piece can miss a peak their
// parent sampled. So a narrow peak once seen cannot vanish into an OK when the pieces that
// border it sample elsewhere: the pieces around it are halved until they see it.
#include "bisection.h"

#include <cmath>
#include <limits>

#include "batch.h"
#include "bisection_batch.h"
#include "honest_totals.h"
#include "min_max.h"
#include "rule.h"
#include "rules/kronrod.h"
#include "values.h"

namespace kestrum::automatic {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Round-off: an estimate within this factor of the rounding floor (of the larger of the integral
// of |f| and the pieces' sum of |results|) that has not halved over as many halvings as there
// were pieces when it last did, and at least kStallHalvings of them, is the rounding of the
// pieces' own sums, which no further halving reduces.
constexpr double kNearFloor = 16.0;
constexpr uint64_t kStallHalvings = 32;

// The end of the first piece that starts at from.
double first_piece_end(double from, double t_to) {
  double next = std::floor(from) + 1.0;
  if (next < -kInnerReach) next = -kInnerReach;
  if (next > kInnerReach) next = t_to;
  return next < t_to ? next : t_to;
}

// Raises the errors of a set of pieces so that they add up to at least the set's disagreement
// with the coarser application, in proportion to their own errors. Each piece's share (at most 1)
// multiplies the disagreement, so no quotient of a large disagreement by small errors overflows.
void trust_no_less_than(subinterval *set, uint64_t count, double disagreement) {
  double total = 0.0;
  for (uint64_t i = 0; i < count; ++i) total += set[i].error;
  if (!(disagreement > total)) return;
  for (uint64_t i = 0; i < count; ++i) {
    set[i].error = total > 0.0 ? set[i].error / total * disagreement
                               : disagreement / static_cast<double>(count);
  }
}

// The pieces' shares of the totals, for the shared re-summing.
auto estimates_of(const subinterval *pieces) {
  return [pieces](uint64_t i) {
    return Estimate{.result = pieces[i].result, .error = pieces[i].error};
  };
}

// The sum of the pieces' |results|: what the pieces themselves show of the integral of |f|. The
// differences that update it leave it negative (or NaN) only by cancellation.
struct Magnitude {
  const subinterval *pieces;
  double &total;

  void zero() const { total = 0.0; }
  void add(uint64_t i) const { total += std::fabs(pieces[i].result); }
  bool dishonest() const { return !(total >= 0.0); }
};

}  // namespace

uint64_t pieces_in_t(const LevelsOutcome &levels) {
  uint64_t count = 0;
  for (double from = levels.t_from; from < levels.t_to; from = first_piece_end(from, levels.t_to)) {
    ++count;
  }
  return count;
}

namespace {

// Each component's weight in the pieces' keys: with EACH, its integral of |f_k| (1 where that is
// 0), so that the piece bisected next is the one furthest from its components' own bounds; 1
// with the other norms.
void set_weights(const Lanes &lanes, const LaneArea &area) {
  for (std::size_t c = 0; c < lanes.components; ++c) {
    const bool own = lanes.norm == KESTRUM_NORM_EACH && area.abs[c] > 0.0;
    area.weights[c] = own ? area.abs[c] : 1.0;
  }
}

// What the running totals say at each step of the loop: the estimate in the pieces' units, whether
// it meets the tolerance, and the magnitude whose rounding floor judges a stall.
struct Verdict {
  double estimate;
  bool met;
  double floor_magnitude;
};

// Bisection's bookkeeping of one real value, as plain doubles: the running totals of the pieces'
// results, errors and |results|, and the trust in a set of pieces.
class ValueBook {
 public:
  ValueBook(subinterval *pieces, const Seed &seed) : pieces_(pieces), seed_(seed) {}

  // The first pieces trusted no less than their disagreement with the seed's coarser result.
  void start(subinterval *first, uint64_t count) {
    sum_totals(count, estimates_of(first), area_, error_);
    trust_no_less_than(first, count, std::fabs(area_ - seed_.coarse));
  }
  // The totals afresh from the pieces, in storage order.
  void resum(uint64_t count) {
    sum_totals(count, estimates_of(pieces_), area_, error_);
    sum_afresh(count, Magnitude{.pieces = pieces_, .total = magnitude_});
  }
  // The tolerance is relative to the whole result, the parts beyond the pieces included.
  Verdict verdict(const Tolerance &tolerance) const {
    const double scale = seed_.scale, estimate = error_ + seed_.truncation, base = floor_base();
    return {.estimate = estimate,
            .met = meets(tolerance, estimate * scale, (area_ + seed_.beyond) * scale, base * scale),
            .floor_magnitude = larger(base, magnitude_)};
  }
  // The slot the worst piece's first half takes: one value needs none.
  static uint64_t set_aside(const subinterval & /*worst*/) { return 0; }
  void trust_halves(subinterval *halves, const subinterval &worst) const {
    trust_no_less_than(halves, 2, std::fabs(halves[0].result + halves[1].result - worst.result));
  }
  // The totals with the worst piece replaced by its halves, of count pieces now.
  void replace(const subinterval *halves, const subinterval &worst, uint64_t /*worst_slot*/,
               uint64_t count) {
    area_ += halves[0].result + halves[1].result - worst.result;
    error_ += halves[0].error + halves[1].error - worst.error;
    magnitude_ +=
        std::fabs(halves[0].result) + std::fabs(halves[1].result) - std::fabs(worst.result);
    keep_honest(count, Magnitude{.pieces = pieces_, .total = magnitude_});
    keep_totals_honest(count, estimates_of(pieces_), area_, error_);
  }
  // The result summed afresh from the pieces, in storage order; the estimate stands.
  double result(uint64_t count, double & /*estimate*/) const {
    double result, unused;
    sum_totals(count, estimates_of(pieces_), result, unused);
    return result;
  }
  // The rounding floor comes from the coarser application's integral of |f|, or, where one
  // sample on a narrow peak made that far too large, from the sum of the pieces' |results|.
  double floor_base() const {
    return seed_.floor_from_pieces ? smaller(seed_.abs_integral, magnitude_) : seed_.abs_integral;
  }

 private:
  subinterval *pieces_;
  const Seed seed_;  // a copy, which the pieces' stores cannot alias: kept in registers
  double area_ = 0.0, error_ = 0.0, magnitude_ = 0.0;
};

// The lanes' bookkeeping of bisection: totals of the pieces' lanes and components' errors and
// |results| (lanes in area.bisection, errors in area.errors, |results| in area.pieces_abs, summed
// afresh in slot order by the shared re-summing), and each component's trust in a set of pieces.
// Each component's rounding floor is formed from its integral of |f_k| in area.abs.
class LaneBook {
 public:
  LaneBook(const Lanes &lanes, const LaneArea &area, const Seed &seed)
      : lanes_(lanes), area_(area), seed_(seed) {}

  // The keys' weights, and the first pieces trusted no less than their disagreement with the
  // coarser lanes in area.sum.
  void start(subinterval *first, uint64_t count) const {
    set_weights(lanes_, area_);
    trust(first, count, area_.sum);
  }
  void resum(uint64_t count) const { sum_afresh(count, *this); }
  Verdict verdict(const Tolerance &tolerance) const {
    const double estimate = this->estimate();
    return {
        .estimate = estimate,
        .met = lanes_.meets(tolerance, area_.estimate, area_.bisection, area_.abs, seed_.scale),
        .floor_magnitude = std::fmax(lanes_.norm_of(area_.abs), lanes_.norm_of(area_.pieces_abs))};
  }
  // The worst piece's lanes and errors, kept in area.sum and area.estimate while its halves are
  // formed; the first half takes its slot, which is returned, the second the next free one.
  uint64_t set_aside(const subinterval &worst) const {
    const uint64_t slot = slot_of(worst);
    const double *v = lanes_of(slot);
    const double *e = errors_of(slot);
    for (std::size_t l = 0; l < lanes_.lanes(); ++l) area_.sum[l] = v[l];
    for (std::size_t c = 0; c < lanes_.components; ++c) area_.estimate[c] = e[c];
    return slot;
  }
  void trust_halves(subinterval *halves, const subinterval & /*worst*/) const {
    trust(halves, 2, area_.sum);
  }
  void replace(const subinterval * /*halves*/, const subinterval & /*worst*/, uint64_t worst_slot,
               uint64_t count) const {
    add(area_.sum, area_.estimate, -1.0);
    add(worst_slot, 1.0);
    add(count - 1, 1.0);
    keep_honest(count, *this);
  }
  // The lanes' result summed afresh, left in area.sum, and its norm; the components' estimates
  // in area.estimate, and theirs.
  double result(uint64_t count, double &estimate) const {
    resum(count);
    estimate = this->estimate();
    for (std::size_t l = 0; l < lanes_.lanes(); ++l) area_.sum[l] = area_.bisection[l];
    return lanes_.norm_of_lanes(area_.sum);
  }
  double floor_base() const { return seed_.abs_integral; }

  const double *lanes_of(uint64_t slot) const { return area_.piece_values + slot * lanes_.lanes(); }
  double *errors_of(uint64_t slot) const { return area_.piece_errors + slot * lanes_.components; }
  static uint64_t slot_of(const subinterval &piece) { return static_cast<uint64_t>(piece.result); }

  // Raises each component's errors of the set so that they add up to at least its
  // disagreement with the coarser lanes, as for one value; then the set's keys.
  void trust(subinterval *set, uint64_t count, const double *coarse) const {
    const std::size_t l_count = lanes_.lanes(), m = lanes_.components;
    double *difference = area_.previous;
    for (std::size_t l = 0; l < l_count; ++l) difference[l] = -coarse[l];
    for (uint64_t i = 0; i < count; ++i) {
      const double *v = lanes_of(slot_of(set[i]));
      for (std::size_t l = 0; l < l_count; ++l) difference[l] += v[l];
    }
    for (std::size_t c = 0; c < m; ++c) {
      const double disagreement = lanes_.modulus(difference, c);
      double total = 0.0;
      for (uint64_t i = 0; i < count; ++i) total += errors_of(slot_of(set[i]))[c];
      if (!(disagreement > total)) continue;
      for (uint64_t i = 0; i < count; ++i) {
        double &e = errors_of(slot_of(set[i]))[c];
        e = total > 0.0 ? e / total * disagreement : disagreement / static_cast<double>(count);
      }
    }
    for (uint64_t i = 0; i < count; ++i) {
      set[i].error = lane_key(lanes_, area_, errors_of(slot_of(set[i])));
    }
  }

  void zero() const {
    for (std::size_t l = 0; l < lanes_.lanes(); ++l) area_.bisection[l] = 0.0;
    for (std::size_t c = 0; c < lanes_.components; ++c) area_.errors[c] = area_.pieces_abs[c] = 0.0;
  }
  void add(uint64_t slot) const { add(slot, 1.0); }
  // Adds (sign 1) or takes away (sign -1) a piece's share of the totals.
  void add(uint64_t slot, double sign) const { add(lanes_of(slot), errors_of(slot), sign); }
  void add(const double *v, const double *e, double sign) const {
    for (std::size_t l = 0; l < lanes_.lanes(); ++l) area_.bisection[l] += sign * v[l];
    for (std::size_t c = 0; c < lanes_.components; ++c) {
      area_.errors[c] += sign * e[c];
      area_.pieces_abs[c] += sign * lanes_.modulus(v, c);
    }
  }
  // Whether cancellation left an error total negative (or NaN).
  bool dishonest() const {
    bool negative = false;
    for (std::size_t c = 0; c < lanes_.components; ++c) negative |= !(area_.errors[c] >= 0.0);
    return negative;
  }
  // The components' estimates, errors plus the seed's truncation, in area.estimate; their norm.
  double estimate() const {
    for (std::size_t c = 0; c < lanes_.components; ++c) {
      area_.estimate[c] = area_.errors[c] + area_.truncation[c];
    }
    return lanes_.norm_of(area_.estimate);
  }

 private:
  const Lanes &lanes_;
  const LaneArea &area_;
  const Seed seed_;
};

template <class V>
bool apply_pieces(const Integrand &integrand, const Transform &transform,
                  const LevelsOutcome &levels, Witness &witness, subinterval *pieces, V values,
                  const LaneArea *area) {
  Batch<V> batch(integrand, &transform, witness, transform.lo(), transform.hi(), values, area);
  uint64_t slot = 0;
  for (double from = levels.t_from; from < levels.t_to; ++slot) {
    const double to = first_piece_end(from, levels.t_to);
    batch.add(from, to, slot);
    from = to;
  }
  const bool finite = batch.evaluate(pieces);
  witness = batch.witness();
  return finite;
}

template <class V>
BisectionOutcome bisect(const Integrand &integrand, const Transform *transform,
                        const Tolerance &tolerance, const Seed &seed, subinterval *pieces,
                        uint64_t count, uint64_t capacity, V values, const LaneArea *lane_area) {
  // In x the first piece is the whole range.
  Batch<V> batch(integrand, transform, seed.witness,
                 transform != nullptr ? transform->lo() : pieces[0].a,
                 transform != nullptr ? transform->hi() : pieces[0].b, values, lane_area);
  auto book = [&] {
    if constexpr (V::kScalar) {
      return ValueBook(pieces, seed);
    } else {
      return LaneBook(values, *lane_area, seed);
    }
  }();
  book.start(pieces, count);
  for (uint64_t i = 1; i < count; ++i) {
    const subinterval piece = pieces[i];
    push_subinterval(pieces, i, piece);
  }
  book.resum(count);

  const double scale = seed.scale;
  // The result is summed afresh from the pieces, in storage order.
  const auto end = [&](int32_t status, double estimate) {
    const double result = book.result(count, estimate);
    return BisectionOutcome{.status = status,
                            .result = result,
                            .estimate = estimate,
                            .abs_integral = book.floor_base(),
                            .pieces = count};
  };
  // The estimate when it last halved, and the number of pieces then.
  double reference = kInfinity;
  uint64_t reference_count = count;
  for (;;) {
    const Verdict verdict = book.verdict(tolerance);
    const double estimate = verdict.estimate;
    if (verdict.met) return end(KESTRUM_OK, estimate);
    if (!(estimate > 0.5 * reference)) {
      reference = estimate;
      reference_count = count;
    } else if (count >= 2 * reference_count + kStallHalvings &&
               estimate * scale <= kNearFloor * rounding_floor(verdict.floor_magnitude * scale,
                                                               tolerance.floor_share)) {
      return end(KESTRUM_UNRELIABLE, estimate);
    }
    if (count >= capacity) return end(KESTRUM_LIMIT_REACHED, estimate);
    const subinterval worst = pieces[0];
    const double mid = rules::centre_of(worst.a, worst.b);
    // Halves whose abscissae would round onto their ends are too small to halve.
    if (!rule_fits(worst.a, mid) || !rule_fits(mid, worst.b)) {
      return end(KESTRUM_UNRELIABLE, estimate);
    }
    pop_subinterval(pieces, count);

    // Both halves in one batch: after a value that is not finite, nothing further is called.
    const uint64_t worst_slot = book.set_aside(worst);
    subinterval halves[2];
    batch.add(worst.a, mid, worst_slot);
    batch.add(mid, worst.b, count);
    if (!batch.evaluate(halves)) {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      return {.status = KESTRUM_NOT_FINITE,
              .result = nan,
              .estimate = nan,
              .abs_integral = nan,
              .pieces = count};
    }
    book.trust_halves(halves, worst);
    push_subinterval(pieces, count - 1, halves[0]);
    push_subinterval(pieces, count, halves[1]);
    ++count;
    book.replace(halves, worst, worst_slot, count);
  }
}

}  // namespace

bool apply_pieces_in_t(const Integrand &integrand, const Transform &transform,
                       const LevelsOutcome &levels, Witness &witness, subinterval *pieces) {
  return apply_pieces(integrand, transform, levels, witness, pieces, OneReal{}, nullptr);
}

bool apply_pieces_in_t(const Integrand &integrand, const Transform &transform,
                       const LevelsOutcome &levels, Witness &witness, subinterval *pieces,
                       const Lanes &lanes, const LaneArea &area) {
  set_weights(lanes, area);
  return apply_pieces(integrand, transform, levels, witness, pieces, lanes, &area);
}

BisectionOutcome run_bisection(const Integrand &integrand, const Transform *transform,
                               const Tolerance &tolerance, const Seed &seed, subinterval *pieces,
                               uint64_t count, uint64_t capacity) {
  return bisect(integrand, transform, tolerance, seed, pieces, count, capacity, OneReal{}, nullptr);
}

BisectionOutcome run_bisection(const Integrand &integrand, const Transform *transform,
                               const Tolerance &tolerance, const Seed &seed, subinterval *pieces,
                               uint64_t count, uint64_t capacity, const Lanes &lanes,
                               const LaneArea &area) {
  return bisect(integrand, transform, tolerance, seed, pieces, count, capacity, lanes, &area);
}

void add_to_outermost(subinterval *pieces, uint64_t count, double from_part, double to_part) {
  if (count == 0) return;
  uint64_t lowest = 0, highest = 0;
  for (uint64_t i = 1; i < count; ++i) {
    if (pieces[i].a < pieces[lowest].a) lowest = i;
    if (pieces[i].b > pieces[highest].b) highest = i;
  }
  pieces[lowest].result += from_part;
  pieces[highest].result += to_part;
}

void store_in_x(const Transform &transform, subinterval *pieces, uint64_t count) {
  const double scale = transform.scale();
  for (uint64_t i = 0; i < count; ++i) {
    pieces[i] = {.a = transform.x_at(pieces[i].a),
                 .b = transform.x_at(pieces[i].b),
                 .result = pieces[i].result * scale,
                 .error = pieces[i].error * scale};
  }
}

}  // namespace kestrum::automatic

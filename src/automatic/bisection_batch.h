// One batch of bisection's rule applications: the points of several pieces, in x or in t, go to
// the integrand in one call, and each piece's result and error come back as its record.
// Included by bisection.cpp alone, the one unit that instantiates it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "batch.h"
#include "bisection.h"
#include "min_max.h"
#include "rule.h"
#include "rules/kronrod.h"
#include "values.h"

namespace kestrum::automatic {
namespace {

// The first pieces end at the integers of t up to this far from 0; beyond, one piece takes each
// side's tail, where the transformed integrand decays double-exponentially.
constexpr double kInnerReach = 1.0;
// Those first pieces, one per unit of t within the reach and one per tail, go in one batch.
static_assert(2.0 * kInnerReach + 2.0 <= static_cast<double>(kPiecesPerBatch));
constexpr std::size_t kPoints = kRulePoints;
// A batch's values fit where the lanes keep one batch's values.
static_assert(kPiecesPerBatch * kPoints <= kLargestBatch);
static_assert(Rule::n <= NodeExponentials::kMaxNodes);

// One batch of rule applications: the points of up to kPiecesPerBatch pieces go to the
// integrand in one call. A piece of x takes the rule in x. A piece of t takes it in x too, on the
// image of the piece, where the transform finds the image narrow enough for that (no wider than
// its distance from a finite limit, and far out on the real line from 0) and the rule fits it:
// no change of variable per abscissa, only x(t) at the piece's ends. Elsewhere, on the wide
// images of the tails and beside finite limits, the rule is applied to g(t) = f(x(t)) x'(t),
// each abscissa mapped. Each piece is
// held to the witness: a piece that contains the witness's abscissa but saw less than half of its
// value is not trusted below half its value times the piece's length. When the integrand takes
// distances, they are measured to the ends lo and hi of the range (in x, the pieces' first one).
//
// With lanes (V = Lanes), each piece's lanes' results and components' errors go to its slot in
// the lane area, and its record carries the slot as its result and, as its error, the norm of its
// components' errors, each divided by its weight (the heap key).
template <class V>
class Batch {
 public:
  Batch(const Integrand &integrand, const Transform *transform, const Witness &witness, double lo,
        double hi, V values = {}, const LaneArea *area = nullptr)
      : integrand_(integrand),
        transform_(transform),
        witness_(witness),
        lo_(lo),
        hi_(hi),
        values_(values),
        area_(area) {}

  // Queues the piece [from, to] (with lanes: to be stored in the given slot).
  void add(double from, double to, uint64_t slot = 0);
  // The witness, with the largest value that the pieces of t evaluated so far saw.
  const Witness &witness() const { return witness_; }
  // Evaluates every queued piece in one call and writes their records from out[0]; the queue is
  // then empty. False when a value was not finite.
  bool evaluate(subinterval *out);

 private:
  struct Queued {
    double from, to;
    double h;          // the half-length that scales the rule's sums, in the pieces' units
    double per_value;  // what turns the largest value the rule sees into the pieces' units
    bool weighted;     // whether the values are multiplied by x'(t)
    uint64_t slot;     // with lanes: where its lanes are stored
  };
  // With lanes: the rule on each lane of queued piece k, stored in its slot; the record's
  // result is the slot, its error the key.
  void apply_lanes(std::size_t k, std::size_t n, subinterval &out) const;

  // Whether the piece contains the witness's abscissa, and the witness's half: a piece that holds
  // it and saw less is not trusted below that half times its length. (Without a witness nothing
  // is below its half.) A witness in x is held by the piece whose image contains it.
  bool holds_witness(const Queued &piece) const {
    if (!(witness_.magnitude > 0.0)) return false;
    if (!witness_.in_x) return piece.from <= witness_.at && witness_.at <= piece.to;
    return transform_->x_at(piece.from) <= witness_.at && witness_.at <= transform_->x_at(piece.to);
  }
  double half_witness() const { return 0.5 * witness_.magnitude; }
  // A piece of t keeps its largest value (at abscissa i of the batch order, in the pieces' units
  // by per_value) as the witness when it is larger: its halves must see it again, or a narrow
  // peak that one application sampled is lost where halves take the rule on a wide image and
  // both see nothing of it. Bisection in x keeps the first witness alone: its pieces' values are
  // not searched.
  bool keeps_largest() const { return transform_ != nullptr; }
  void keep_largest(const Queued &piece, std::size_t i, double magnitude) {
    magnitude *= piece.per_value;
    if (!(magnitude > witness_.magnitude)) return;
    if (!piece.weighted) {
      witness_ = {.at = x_[(&piece - queued_) * kPoints + i], .magnitude = magnitude, .in_x = true};
      return;
    }
    const double mid = (piece.from + piece.to) * 0.5;
    const double offset = i < 2 * Rule::n ? piece.h * Rule::nodes[i % Rule::n] : 0.0;
    witness_ = {.at = i < Rule::n ? mid + offset : mid - offset, .magnitude = magnitude};
  }
  // The index of the largest |value| of one piece's rule, its values finite, and that value.
  static std::size_t index_of_largest(const double *y) {
    std::size_t index = 0;
    for (std::size_t i = 1; i < kPoints; ++i)
      index = std::fabs(y[i]) > std::fabs(y[index]) ? i : index;
    return index;
  }
  static double largest_of(const double *y) { return std::fabs(y[index_of_largest(y)]); }
  // With lanes: the largest |value| of any lane at abscissa i of queued piece k, in the pieces'
  // units, and the abscissa where it is largest.
  double largest_lane_at(std::size_t k, std::size_t n, std::size_t i) const {
    const double magnitude = values_.largest_at(area_->values, n, k * kPoints + i);
    return queued_[k].weighted ? magnitude * weight_[k * kPoints + i] : magnitude;
  }
  std::size_t index_of_largest_lane(std::size_t k, std::size_t n) const {
    std::size_t index = 0;
    double largest = largest_lane_at(k, n, 0);
    for (std::size_t i = 1; i < kPoints; ++i) {
      const double next = largest_lane_at(k, n, i);
      if (next > largest) {
        index = i;
        largest = next;
      }
    }
    return index;
  }

  const Integrand &integrand_;
  const Transform *transform_;
  Witness witness_;
  double lo_, hi_;
  std::size_t count_ = 0;
  Queued queued_[kPiecesPerBatch];
  double x_[kPiecesPerBatch * kPoints];
  double xa_[kPiecesPerBatch * kPoints];  // the distances, when the integrand takes them
  double xb_[kPiecesPerBatch * kPoints];
  double weight_[kPiecesPerBatch * kPoints];
  double y_[V::kScalar ? kPiecesPerBatch * kPoints : 1];  // with lanes, the area's values
  [[no_unique_address]] V values_;
  const LaneArea *area_;
  NodeExponentials exponentials_;  // of the pieces of t last mapped
};

template <class V>
void Batch<V>::add(double from, double to, uint64_t slot) {
  Queued &piece = queued_[count_];
  double *x = x_ + count_ * kPoints;
  double *weight = weight_ + count_ * kPoints;
  double *xa = xa_ + count_ * kPoints, *xb = xb_ + count_ * kPoints;
  const bool distances = integrand_.distances;
  ++count_;
  piece = {.from = from, .to = to, .h = 0.0, .per_value = 1.0, .weighted = false, .slot = slot};
  if (transform_ == nullptr) {
    piece.h = rules::half_length_of(from, to);
    rules::fill_abscissae<Rule>(rules::centre_of(from, to), piece.h, x);
    if (distances) rule_distances(lo_, hi_, from, to, xa, xb);
    return;
  }
  double x_from, x_to;
  if (transform_->takes_rule_in_x(from, to, x_from, x_to) && rule_fits(x_from, x_to)) {
    // The halved-ends form where the image reaches across half the doubles.
    const double h = rules::half_length_of(x_from, x_to);
    rules::fill_abscissae<Rule>(rules::centre_of(x_from, x_to), h, x);
    if (distances) {
      // From the image's own distances, which x(from) and x(to) as doubles round away near a
      // finite limit: pieces of x and of t then meet where they should.
      double below, above;
      transform_->image_distances(from, to, below, above);
      rule_distances_from(below, above, h, xa, xb);
    }
    piece.h = h / transform_->scale();  // the rule's integral over x, in units of t
    // Values of f, in units of g by the mean of x'(t) over the piece.
    piece.per_value = piece.h / ((to - from) * 0.5);
    return;
  }
  piece.h = (to - from) * 0.5;
  piece.weighted = true;
  transform_->map_rule((from + to) * 0.5, piece.h, Rule::nodes, Rule::n, exponentials_, x, weight,
                       distances ? xa : nullptr, distances ? xb : nullptr);
}

template <class V>
bool Batch<V>::evaluate(subinterval *out) {
  const std::size_t count = count_;
  count_ = 0;
  if constexpr (!V::kScalar) {
    const std::size_t n = count * kPoints;
    integrand_(n, x_, xa_, xb_, area_->values);
    if (!all_finite(area_->values, n * values_.lanes())) return false;
    for (std::size_t k = 0; k < count; ++k) {
      apply_lanes(k, n, out[k]);
      if (!keeps_largest()) continue;
      const std::size_t i = index_of_largest_lane(k, n);
      keep_largest(queued_[k], i, largest_lane_at(k, n, i));
    }
    return true;
  }
  integrand_(count * kPoints, x_, xa_, xb_, y_);
  // The rule's sum of |f| has positive weights: it is finite when every value is, so only a piece
  // whose sum is not has its values looked at (finite values may overflow it). A weighted piece's
  // values are looked at before the weights can overflow them.
  rules::RuleSums sums[kPiecesPerBatch];
  for (std::size_t k = 0; k < count; ++k) {
    double *y = y_ + k * kPoints;
    if (queued_[k].weighted) {
      if (!all_finite(y, kPoints)) return false;
      for (std::size_t i = 0; i < kPoints; ++i) y[i] *= weight_[k * kPoints + i];
    }
    sums[k] = rules::sum_rule<Rule>(y, nullptr);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const bool unchecked = !queued_[k].weighted && !(sums[k].abs <= kLargestDouble);
    if (unchecked && !all_finite(y_ + k * kPoints, kPoints)) return false;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const Queued &piece = queued_[k];
    const rules::Application applied = rules::scale_sums(sums[k], piece.h);
    out[k] = {.a = piece.from, .b = piece.to, .result = applied.result, .error = applied.abserr};
    if (holds_witness(piece) && largest_of(y_ + k * kPoints) * piece.per_value < half_witness()) {
      out[k].error = larger(out[k].error, half_witness() * (piece.to - piece.from));
    }
  }
  for (std::size_t k = 0; keeps_largest() && k < count; ++k) {
    const double *y = y_ + k * kPoints;
    const std::size_t i = index_of_largest(y);
    keep_largest(queued_[k], i, std::fabs(y[i]));
  }
  return true;
}

// The key of a piece with lanes: the norm of its components' errors, each divided by its weight.
inline double lane_key(const Lanes &lanes, const LaneArea &area, const double *errors) {
  for (std::size_t k = 0; k < lanes.components; ++k) area.scratch[k] = errors[k] / area.weights[k];
  return lanes.norm_of(area.scratch);
}

template <class V>
void Batch<V>::apply_lanes(std::size_t k, std::size_t n, subinterval &out) const {
  const Queued &piece = queued_[k];
  const std::size_t l_count = values_.lanes(), m = values_.components;
  double *results = area_->piece_values + piece.slot * l_count;
  double *errors = area_->piece_errors + piece.slot * m;
  // Per lane the rule as for one value; area->previous holds the lanes' errors meanwhile.
  // The largest value of any lane, looked for only where the witness lies.
  const auto largest = [&] { return largest_lane_at(k, n, index_of_largest_lane(k, n)); };
  for (std::size_t l = 0; l < l_count; ++l) {
    double y[kPoints];
    for (std::size_t i = 0; i < kPoints; ++i) {
      y[i] = values_.value(area_->values, n, k * kPoints + i, l);
      if (piece.weighted) y[i] *= weight_[k * kPoints + i];
    }
    const rules::Application applied =
        rules::scale_sums(rules::sum_rule<Rule>(y, nullptr), piece.h);
    results[l] = applied.result;
    area_->previous[l] = applied.abserr;
  }
  for (std::size_t c = 0; c < m; ++c) errors[c] = values_.modulus(area_->previous, c);
  if (holds_witness(piece) && largest() * piece.per_value < half_witness()) {
    for (std::size_t c = 0; c < m; ++c) {
      errors[c] = larger(errors[c], half_witness() * (piece.to - piece.from));
    }
  }
  out = {.a = piece.from,
         .b = piece.to,
         .result = static_cast<double>(piece.slot),
         .error = lane_key(values_, *area_, errors)};
}

}  // namespace
}  // namespace kestrum::automatic

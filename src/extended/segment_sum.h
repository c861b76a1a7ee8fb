// The sum of an extended problem's segments, in order: the segments between its breakpoints, or
// the two halves of the real line with an oscillating factor. Values that are not finite,
// divergence and overflow end the sum at once; another failure is kept, the first one, and the
// segments after it still run. Every segment meets its share of the tolerance; the sum must meet
// the whole tolerance too, with the rounding level of the segments' own values.
//
// Segments whose values cancel each meet epsrel of their own value and still miss epsrel of the
// sum. Such a sum, every segment OK, gets one second pass: every segment again, to a relative
// tolerance scaled by how much of the segments' values survives in the sum, so that the
// estimates add up to at most the whole tolerance; the second pass's outcome is the call's.
// Nothing of the first pass is kept, so no segment's results need storing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "accuracy.h"
#include "automatic/estimate.h"
#include "kestrum.h"
#include "machine.h"

namespace kestrum::extended {

struct Sum {
  int32_t status;
  double value;
  double estimate;
};

// Each segment's share of the options in the first pass: epsabs shared out between them, the
// same epsrel.
inline kestrum_options segment_options(const kestrum_options &options, uint64_t segments) {
  kestrum_options shared = options;
  if (shared.epsabs > 0.0) shared.epsabs /= static_cast<double>(segments);
  return shared;
}

// What the second pass is aimed from, for one judged quantity (the value, the norm of the
// components, or one component): bound is the whole tolerance at the smallest magnitude of the
// integral that the first pass leaves possible, survival that magnitude over the sum of the
// segments' magnitudes (at most 1). The second pass asks the segments for about half the bound
// in all, and their estimates add up to at least the whole rounding floor (each is at least its
// own floor): a tolerance below twice that floor is out of reach.
struct Aim {
  double bound;
  double survival;
  bool reachable;
};

// The aim for a sum of magnitude `sum` with estimate `estimate`, the segments' magnitudes adding
// up to `spread`, and `floor_magnitude` what the whole rounding floor is taken of.
inline Aim aim_of(const kestrum_options &options, double sum, double estimate, double spread,
                  double floor_magnitude) {
  const double smallest = sum - estimate > 0.0 ? sum - estimate : 0.0;
  const double tolerance = accuracy_bound(options.epsabs, options.epsrel, smallest);
  const double floor = kFiftyEps * floor_magnitude;
  return {.bound = std::fmax(tolerance, floor),
          .survival = spread > 0.0 ? smallest / spread : 0.0,
          .reachable = tolerance > 2.0 * floor};
}

// The second pass's options: each of the segments to half its share of the bound absolutely and
// to half of epsrel times the survival relatively, so that the estimates add up to at most
// segments * epsabs + epsrel' * spread <= bound. Both 0 (refused) when the aim is unreachable.
inline kestrum_options second_pass_options(const kestrum_options &options, uint64_t segments,
                                           const Aim &aim) {
  kestrum_options again = options;
  again.epsabs = aim.reachable ? 0.5 * (aim.bound / static_cast<double>(segments)) : 0.0;
  again.epsrel = aim.reachable ? 0.5 * (options.epsrel * aim.survival) : 0.0;
  return again;
}

// One pass over the segments. Totals integrates segment k and adds it (add), clears its sums
// (clear) and ends them on a status that ends the sum (end).
template <class Totals>
int32_t sum_pass(Totals &totals, uint64_t segments, const kestrum_options &shared) {
  totals.clear();
  int32_t status = KESTRUM_OK;
  for (uint64_t k = 0; k < segments; ++k) {
    const int32_t segment = totals.add(k, shared);
    if (segment == KESTRUM_BAD_ARGUMENT) return segment;
    if (segment == KESTRUM_NOT_FINITE || segment == KESTRUM_DIVERGENT ||
        segment == KESTRUM_OVERFLOW) {
      totals.end(segment);
      return segment;
    }
    if (status == KESTRUM_OK) status = segment;
  }
  return status;
}

// The segments summed against the whole tolerance: the first pass, and the second where the
// first pass's segments all ended OK and their sum did not. Totals also says whether its sums
// meet the options (meets) and aims the second pass (second_pass: refused options when it cannot
// help).
template <class Totals>
int32_t sum_segments(Totals &totals, uint64_t segments, const kestrum_options &options) {
  int32_t status = sum_pass(totals, segments, segment_options(options, segments));
  if (status != KESTRUM_OK || segments == 1 || totals.meets(options)) return status;
  const kestrum_options again = totals.second_pass(options, segments);
  if (tolerance_rejected(again.epsabs, again.epsrel)) return KESTRUM_LIMIT_REACHED;
  status = sum_pass(totals, segments, again);
  if (status == KESTRUM_OK && !totals.meets(options)) status = KESTRUM_LIMIT_REACHED;
  return status;
}

// The totals of one real value per segment; segment(k, options) returns segment k's Sum.
template <class Segment>
class OneValue {
 public:
  explicit OneValue(Segment segment) : segment_(segment) {}

  void clear() {
    sum_ = {KESTRUM_OK, 0.0, 0.0};
    magnitude_ = 0.0;
  }
  int32_t add(uint64_t k, const kestrum_options &shared) {
    const Sum segment = segment_(k, shared);
    if (segment.status == KESTRUM_BAD_ARGUMENT) return segment.status;
    sum_.value += segment.value;
    sum_.estimate += segment.estimate;
    magnitude_ += std::fabs(segment.value);
    return segment.status;
  }
  void end(int32_t status) {
    if (status == KESTRUM_NOT_FINITE) {
      sum_ = {status, kNaN, kNaN};
    } else {
      sum_.estimate = kInf;
    }
  }
  bool meets(const kestrum_options &options) const {
    return automatic::meets({options.epsabs, options.epsrel}, sum_.estimate, sum_.value,
                            magnitude_);
  }
  kestrum_options second_pass(const kestrum_options &options, uint64_t segments) const {
    return second_pass_options(
        options, segments,
        aim_of(options, std::fabs(sum_.value), sum_.estimate, magnitude_, magnitude_));
  }
  double value() const { return sum_.value; }
  double estimate() const { return sum_.estimate; }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Segment segment_;
  Sum sum_{KESTRUM_OK, 0.0, 0.0};
  double magnitude_ = 0.0;
};

// The sum of segments segment(0), ..., segment(segments - 1) of one real value each.
template <class Segment>
Sum sum_of_segments(uint64_t segments, const kestrum_options &options, Segment segment) {
  OneValue<Segment> totals(segment);
  const int32_t status = sum_segments(totals, segments, options);
  if (status == KESTRUM_BAD_ARGUMENT) return {status, 0.0, 0.0};
  return {status, totals.value(), totals.estimate()};
}

}  // namespace kestrum::extended

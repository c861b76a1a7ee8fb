// The sum of an extended problem's segments, in order: the segments between its breakpoints, or
// the two halves of the real line with an oscillating factor. Values that are not finite,
// divergence and overflow end the sum at once; another failure is kept, the first one, and the
// segments after it still run. Every segment meets its share of the tolerance; the sum must meet
// the whole tolerance too, with the rounding level of the segments' own values (cancellation
// between them is not forgiven).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "kestrum.h"
#include "machine.h"

namespace kestrum::extended {

struct Sum {
  int32_t status;
  double value;
  double estimate;
};

class SegmentSum {
 public:
  // Adds the next segment's result; false when the sum ends with it.
  bool add(int32_t status, double value, double estimate) {
    sum_.value += value;
    sum_.estimate += estimate;
    magnitude_ += std::fabs(value);
    if (status == KESTRUM_NOT_FINITE) {
      sum_ = {status, kNaN, kNaN};
      return false;
    }
    if (status == KESTRUM_DIVERGENT || status == KESTRUM_OVERFLOW) {
      sum_ = {status, sum_.value, kInf};
      return false;
    }
    if (sum_.status == KESTRUM_OK) sum_.status = status;
    return true;
  }

  // The sum, against the whole tolerance, once every segment has been added or add returned
  // false.
  Sum finish(const kestrum_options &options) const {
    Sum sum = sum_;
    const double bound = std::fmax(std::fmax(options.epsabs, options.epsrel * std::fabs(sum.value)),
                                   kFiftyEps * magnitude_);
    if (sum.status == KESTRUM_OK && !(sum.estimate <= bound)) sum.status = KESTRUM_LIMIT_REACHED;
    return sum;
  }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Sum sum_{KESTRUM_OK, 0.0, 0.0};
  double magnitude_ = 0.0;
};

// Each segment's share of the options: epsabs shared out between them, the same epsrel.
inline kestrum_options segment_options(const kestrum_options &options, uint64_t segments) {
  kestrum_options shared = options;
  if (shared.epsabs > 0.0) shared.epsabs /= static_cast<double>(segments);
  return shared;
}

}  // namespace kestrum::extended

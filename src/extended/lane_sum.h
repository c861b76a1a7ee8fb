// The totals of several lanes over an extended problem's segments, for the segments' rule in
// segment_sum.h: the lanes' running sums in area.total, the components' estimates in
// area.total_estimate and their sums of |segment values| in area.magnitude, judged in the lanes'
// norm (for EACH, component by component).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "automatic/lanes.h"
#include "automatic/values.h"
#include "kestrum.h"
#include "segment_sum.h"

namespace kestrum::extended {

// segment(k, shared) integrates segment k to the shared options, leaving the lanes' values in
// area.sum and the components' estimates in area.estimate, and returns its status.
template <class Segment>
class LaneTotals {
 public:
  LaneTotals(const automatic::Lanes &lanes, const automatic::LaneArea &area, Segment segment)
      : lanes_(lanes), area_(area), segment_(segment) {}

  void clear() {
    for (std::size_t l = 0; l < lanes_.lanes(); ++l) area_.total[l] = 0.0;
    for (std::size_t c = 0; c < lanes_.components; ++c) {
      area_.total_estimate[c] = area_.magnitude[c] = 0.0;
    }
    spread_ = 0.0;
  }
  int32_t add(uint64_t k, const kestrum_options &shared) {
    const int32_t status = segment_(k, shared);
    if (status == KESTRUM_BAD_ARGUMENT) return status;
    for (std::size_t l = 0; l < lanes_.lanes(); ++l) area_.total[l] += area_.sum[l];
    for (std::size_t c = 0; c < lanes_.components; ++c) {
      area_.total_estimate[c] += area_.estimate[c];
      area_.magnitude[c] += lanes_.modulus(area_.sum, c);
    }
    if (lanes_.norm != KESTRUM_NORM_EACH) spread_ += lanes_.norm_of_lanes(area_.sum);
    return status;
  }
  void end(int32_t status) {
    const bool not_finite = status == KESTRUM_NOT_FINITE;
    if (not_finite) {
      for (std::size_t l = 0; l < lanes_.lanes(); ++l) area_.total[l] = kNaN;
    }
    for (std::size_t c = 0; c < lanes_.components; ++c) {
      area_.total_estimate[c] = not_finite ? kNaN : kInf;
    }
  }
  bool meets(const kestrum_options &options) const {
    return lanes_.meets({options.epsabs, options.epsrel}, area_.total_estimate, area_.total,
                        area_.magnitude, 1.0);
  }
  // In the norm: the aim of the norms (the smallest moduli the estimates allow, their norm beside
  // the sum of the segments' norms). For EACH: the strictest of the components' aims, unreachable
  // when a component that misses its bound cannot reach it.
  kestrum_options second_pass(const kestrum_options &options, uint64_t segments) const {
    if (lanes_.norm != KESTRUM_NORM_EACH) {
      const double smallest = lanes_.norm_over([this](std::size_t c) { return smallest_of(c); });
      const Aim aim = aim_of(options, smallest, 0.0, spread_, lanes_.norm_of(area_.magnitude));
      return second_pass_options(options, segments, aim);
    }
    const automatic::Tolerance whole{options.epsabs, options.epsrel};
    Aim strictest{.bound = kInf, .survival = 1.0, .reachable = true};
    for (std::size_t c = 0; c < lanes_.components; ++c) {
      if (!(area_.magnitude[c] > 0.0)) continue;
      const double value = lanes_.modulus(area_.total, c), estimate = area_.total_estimate[c];
      const Aim aim = aim_of(options, value, estimate, area_.magnitude[c], area_.magnitude[c]);
      strictest.bound = std::fmin(strictest.bound, aim.bound);
      strictest.survival = std::fmin(strictest.survival, aim.survival);
      if (!automatic::meets(whole, estimate, value, area_.magnitude[c])) {
        strictest.reachable = strictest.reachable && aim.reachable;
      }
    }
    strictest.reachable = strictest.reachable && std::isfinite(strictest.bound);
    return second_pass_options(options, segments, strictest);
  }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  // Component c's smallest modulus that its estimate allows.
  double smallest_of(std::size_t c) const {
    const double smallest = lanes_.modulus(area_.total, c) - area_.total_estimate[c];
    return smallest > 0.0 ? smallest : 0.0;
  }

  const automatic::Lanes &lanes_;
  const automatic::LaneArea &area_;
  Segment segment_;
  double spread_ = 0.0;  // the sum of the segments' norms of their values
};

}  // namespace kestrum::extended

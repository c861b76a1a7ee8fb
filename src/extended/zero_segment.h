// Segments that are 0 at every sample, in a call with breakpoints. Method 3 never takes values
// that are all 0 as resolved: on one range nothing says how large what lies between the samples
// may be (a narrow peak far from them would give a false success). A breakpoint the caller named
// is where the integrand changes, and the call's other segments give it a scale: a segment whose
// samples are all 0, every component, counts as resolved, value 0 and estimate 0, provided another
// segment of the call is not 0 at every sample. Where no segment is, the call runs again without
// this rule and ends as it would without it.
//
// The samples: on a finite segment that method 3 opens with its 21-point rule (the integrand takes
// no distances, and the rule fits on it and on each half), that rule and then the same rule on
// each half, 63 samples taken before method 3 runs there; the first 21 values are handed to method
// 3's first application when they are not all 0, so a segment that is not costs nothing more.
// Elsewhere (with distances, on an infinite segment) method 3 runs there first, and all of its
// samples count, when its run ends unresolved (KESTRUM_UNRELIABLE or KESTRUM_LIMIT_REACHED).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "automatic/batch.h"
#include "automatic/first.h"
#include "automatic/rule.h"
#include "kestrum.h"
#include "rules/interval.h"
#include "rules/kronrod.h"

namespace kestrum::extended {

inline constexpr std::size_t kProbePoints = automatic::kFirstPoints;
inline constexpr std::size_t kConfirmingPoints = 2 * automatic::kFirstPoints;

// The caller's callback as a segment's method 3 calls it: it notes whether any value of the
// segment was not 0, and serves the probe's first 21 values to method 3's first batch when that
// batch asks for exactly those abscissae. The caller's integrand counts the calls that reach it.
class SegmentCallback {
 public:
  // lanes doubles per abscissa; first holds kProbePoints * lanes doubles, confirming
  // kConfirmingPoints * lanes, both untouched by method 3 before its first batch.
  SegmentCallback(const automatic::Integrand &caller, std::size_t lanes, double *first,
                  double *confirming)
      : caller_(caller), lanes_(lanes), first_(first), confirming_(confirming) {}

  automatic::Integrand integrand() const {
    return {.plain = nullptr,
            .extended = &evaluate,
            .context = const_cast<SegmentCallback *>(this),
            .distances = caller_.distances};
  }

  const automatic::Integrand &caller() const { return caller_; }

  // A new segment: nothing seen, nothing to serve.
  void start() { sampled_ = not_zero_ = serve_ = false; }
  // Whether this segment was sampled, and whether a value of it was not 0 (a NaN is not 0).
  bool sampled() const { return sampled_; }
  bool not_zero() const { return not_zero_; }

  enum class Probe { kNotMade, kZero, kNotZero };

  // The 21-point rule on [lo, hi] and, where its values are all 0, on each half.
  Probe probe(double lo, double hi) {
    const double mid = rules::centre_of(lo, hi);
    if (caller_.distances || !automatic::rule_fits(lo, hi)) return Probe::kNotMade;
    rules::fill_abscissae<automatic::Rule>(mid, rules::half_length_of(lo, hi), x_);
    caller_(kProbePoints, x_, nullptr, nullptr, first_);
    serve_ = true;
    if (note(first_, kProbePoints)) return Probe::kNotZero;
    if (!automatic::rule_fits(lo, mid) || !automatic::rule_fits(mid, hi)) return Probe::kNotMade;
    double x[kConfirmingPoints];
    rules::fill_abscissae<automatic::Rule>(rules::centre_of(lo, mid),
                                           rules::half_length_of(lo, mid), x);
    rules::fill_abscissae<automatic::Rule>(rules::centre_of(mid, hi),
                                           rules::half_length_of(mid, hi), x + kProbePoints);
    caller_(kConfirmingPoints, x, nullptr, nullptr, confirming_);
    return note(confirming_, kConfirmingPoints) ? Probe::kNotZero : Probe::kZero;
  }

 private:
  // Whether one of the n abscissae' values is not 0, noted for the segment.
  bool note(const double *y, std::size_t n) {
    bool not_zero = false;
    for (std::size_t i = 0; i < n * lanes_; ++i) not_zero |= y[i] != 0.0;
    sampled_ = true;
    not_zero_ = not_zero_ || not_zero;
    return not_zero;
  }

  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    auto *self = static_cast<SegmentCallback *>(context);
    const bool served =
        self->serve_ && n == kProbePoints && std::memcmp(x, self->x_, sizeof self->x_) == 0;
    self->serve_ = false;
    if (served) {
      std::memcpy(y, self->first_, sizeof(double) * kProbePoints * self->lanes_);
      return;
    }
    self->caller_(n, x, xa, xb, y);
    self->note(y, n);
  }

  const automatic::Integrand &caller_;
  std::size_t lanes_;
  double *first_;
  double *confirming_;
  double x_[kProbePoints] = {};
  bool sampled_ = false;
  bool not_zero_ = false;
  bool serve_ = false;
};

// The rule for one call's segments: whether it still applies, and what the segments showed.
class ZeroSegments {
 public:
  ZeroSegments(SegmentCallback &callback, bool breakpoints)
      : callback_(callback), allowed_(breakpoints) {}

  // Segment [from, to] to the shared options: method_3(integrand) runs method 3 there and returns
  // its status, zero() leaves the segment's value and estimate 0. Returns the segment's status.
  // A segment with no double inside, which nothing samples, is not taken as 0.
  template <class Method3, class Zero>
  int32_t integrate(double from, double to, const kestrum_options &shared, Method3 method_3,
                    Zero zero) {
    if (!allowed_) return method_3(callback_.caller());
    callback_.start();
    // Options that method 3 refuses are refused before anything is called.
    kestrum_options checked = shared;
    checked.interval_limit = 1;
    const bool refused = kestrum_refusal(&checked, from, to) != nullptr;
    const SegmentCallback::Probe probe =
        refused ? SegmentCallback::Probe::kNotMade : callback_.probe(from, to);
    if (probe == SegmentCallback::Probe::kZero) return taken_as_zero(zero);
    const int32_t status = method_3(callback_.integrand());
    if (callback_.not_zero()) {
      scale_ = true;
    } else if (probe == SegmentCallback::Probe::kNotMade && callback_.sampled() &&
               (status == KESTRUM_UNRELIABLE || status == KESTRUM_LIMIT_REACHED)) {
      return taken_as_zero(zero);
    }
    return status;
  }

  // run() sums the segments; where every segment it took as 0 stood beside no segment that was
  // not 0, it runs once more without the rule.
  template <class Run>
  auto sum(Run run) {
    const auto first = run();
    if (!taken_ || scale_) return first;
    allowed_ = false;
    return run();
  }

 private:
  template <class Zero>
  int32_t taken_as_zero(Zero zero) {
    taken_ = true;
    zero();
    return KESTRUM_OK;
  }

  SegmentCallback &callback_;
  bool allowed_;
  bool taken_ = false;  // a segment was taken as 0
  bool scale_ = false;  // a segment was not 0 at every sample
};

}  // namespace kestrum::extended

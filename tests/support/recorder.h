// A test integrand that records every batch the library hands to the callback.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "kestrum.h"

namespace kestrum::test {

class Recorder {
 public:
  explicit Recorder(std::function<double(double)> f) : f_(std::move(f)) {}

  // The integrand record; valid while this recorder lives.
  kestrum_integrand integrand() { return {&Recorder::evaluate, this}; }

  const std::vector<std::vector<double>> &batches() const { return batches_; }
  std::size_t calls() const { return batches_.size(); }
  std::vector<std::size_t> batch_sizes() const {
    std::vector<std::size_t> sizes;
    for (const auto &batch : batches_) sizes.push_back(batch.size());
    return sizes;
  }
  std::size_t evaluations() const {
    std::size_t total = 0;
    for (const auto &batch : batches_) total += batch.size();
    return total;
  }

 private:
  static void evaluate(void *context, std::size_t n, const double *x, double *y) {
    auto *self = static_cast<Recorder *>(context);
    self->batches_.emplace_back(x, x + n);
    for (std::size_t i = 0; i < n; ++i) y[i] = self->f_(x[i]);
  }

  std::function<double(double)> f_;
  std::vector<std::vector<double>> batches_;
};

// True when every abscissa of the batches is finite and inside [lo, hi].
inline bool finite_and_within(const std::vector<std::vector<double>> &batches, double lo,
                              double hi) {
  for (const auto &batch : batches) {
    for (double x : batch) {
      if (!(std::isfinite(x) && x >= lo && x <= hi)) return false;
    }
  }
  return true;
}

// Options with the given method and tolerances; the other fields at their usual values.
inline kestrum_options make_options(int32_t method, double epsabs, double epsrel,
                                    int64_t rule_points = 0, std::size_t interval_limit = 1000) {
  return {method, epsabs, epsrel, rule_points, interval_limit};
}

// The outputs of one call, with sentinels that show whether the library wrote them.
struct Outcome {
  double value = -7.0;
  double abserr = -7.0;
  int32_t status = 12345;
};

inline Outcome integrate(const kestrum_integrand &f, double a, double b,
                         const kestrum_options &options, std::size_t work_size = 0,
                         void *work = nullptr) {
  Outcome out;
  out.value = kestrum_integrate(&f, a, b, &options, &out.status, &out.abserr, work_size, work);
  return out;
}

}  // namespace kestrum::test

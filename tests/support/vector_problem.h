// A problem of m components, real or complex, written one abscissa at a time, for the tests of
// kestrum_integrate_extended with several components: its run and each component's true error.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "kestrum.h"

namespace kestrum::test {

// m components of f(x, xa, xb) written into out[k] (real) or out[2k], out[2k + 1] (complex).
using Components = std::function<void(double x, double xa, double xb, double *out)>;

// xa and xb as f sees them when the problem has no distances.
inline constexpr double kNoDistance = std::numeric_limits<double>::quiet_NaN();

class Vector {
 public:
  Vector(Components f, std::size_t m, bool complex_values, double a, double b)
      : f_(std::move(f)), m_(m), complex_(complex_values) {
    problem_ = kestrum_problem_for(&Vector::evaluate, this, a, b);
    problem_.components = m;
    problem_.complex_values = complex_values ? 1 : 0;
  }

  kestrum_problem &problem() { return problem_; }
  std::size_t lanes() const { return complex_ ? 2 * m_ : m_; }

  struct Result {
    int32_t status;
    std::vector<double> values, errors;
    kestrum_report report;
  };
  Result run(const kestrum_options &options, std::size_t work_size = 0, void *work = nullptr) {
    Result out{.status = 1,
               .values = std::vector<double>(lanes(), -1.0),
               .errors = std::vector<double>(m_, -1.0),
               .report = {}};
    out.report.size = sizeof out.report;
    out.status = kestrum_integrate_extended(&problem_, &options, out.values.data(),
                                            out.errors.data(), &out.report, work_size, work);
    return out;
  }
  std::size_t calls() const { return calls_; }
  std::uint64_t evaluations() const { return evaluations_; }

 private:
  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    auto *self = static_cast<Vector *>(context);
    ++self->calls_;
    self->evaluations_ += n;
    std::vector<double> one(self->lanes());
    for (std::size_t i = 0; i < n; ++i) {
      self->f_(x[i], xa == nullptr ? kNoDistance : xa[i], xb == nullptr ? kNoDistance : xb[i],
               one.data());
      for (std::size_t k = 0; k < self->m_; ++k) {
        if (self->complex_) {
          y[2 * (k * n + i)] = one[2 * k];
          y[2 * (k * n + i) + 1] = one[2 * k + 1];
        } else {
          y[k * n + i] = one[k];
        }
      }
    }
  }

  Components f_;
  std::size_t m_;
  bool complex_;
  kestrum_problem problem_;
  std::size_t calls_ = 0;
  std::uint64_t evaluations_ = 0;
};

inline kestrum_options automatic(double epsrel) {
  return {KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel, 0, 1000};
}

// Component k's true error, for real (exact[k]) or complex (exact[2k], exact[2k + 1]) values.
inline double error_of(const std::vector<double> &values, const std::vector<double> &exact,
                       bool complex, std::size_t k) {
  if (!complex) return std::fabs(values[k] - exact[k]);
  return std::hypot(values[2 * k] - exact[2 * k], values[2 * k + 1] - exact[2 * k + 1]);
}

}  // namespace kestrum::test

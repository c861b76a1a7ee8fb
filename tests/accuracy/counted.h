// The batteries' callback for kestrum_integrate_extended: it counts its calls and abscissae, and
// writes component k's value at x[i] into row k of y, real or as interleaved real and imaginary
// parts. The distances are +inf when the problem asks for none.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kestrum::accuracy {

// point(k, x, xa, xb) is component k's value, a std::complex<double>.
template <class Point>
struct Counted {
  Point point;
  std::size_t components = 1;
  bool complex_values = false;
  uint64_t calls = 0, evaluations = 0;

  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto *self = static_cast<Counted *>(context);
    ++self->calls;
    self->evaluations += n;
    for (std::size_t k = 0; k < self->components; ++k) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::complex<double> value =
            self->point(k, x[i], xa == nullptr ? kInf : xa[i], xb == nullptr ? kInf : xb[i]);
        if (self->complex_values) {
          y[2 * (k * n + i)] = value.real();
          y[2 * (k * n + i) + 1] = value.imag();
        } else {
          y[k * n + i] = value.real();
        }
      }
    }
  }
};

}  // namespace kestrum::accuracy

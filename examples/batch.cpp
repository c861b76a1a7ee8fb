// A vectorised integrand: the callable receives a whole rule's abscissae at once and fills the
// values in one loop without branches, which the compiler can turn into vector instructions.
// The integral of Runge's function 1 / (1 + 25 x^2) over [-1, 1] is (2/5) atan(5).
#include <cmath>
#include <cstdio>
#include <span>

#include "kestrum.hpp"

int main() {
  auto runge = [](std::span<const double> x, std::span<double> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = 1.0 / (1.0 + 25.0 * x[i] * x[i]);
  };
  const kestrum::result r = kestrum::integrate(
      runge, -1.0, 1.0, {.method = KESTRUM_METHOD_ADAPTIVE, .epsrel = 1e-13, .rule_points = 61});
  const double exact = 0.4 * std::atan(5.0);
  const double error = std::fabs(r.value - exact);
  std::printf("%.17g +- %.2g (%s): %zu batches of 61 points, true error %.2g\n", r.value, r.abserr,
              kestrum::status_name(r.status).data(), r.calls, error);
  return r.status == KESTRUM_OK && error <= 1e-13 * exact ? 0 : 1;
}

// A lambda as the integrand, with the default options (the automatic method, relative
// tolerance 1e-10): the integral of sin(kx)^2 over [0, pi] is pi/2 for every whole k != 0.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kestrum.hpp"

int main() {
  int wrong = 0;
  for (const int k : {1, 3, 10}) {
    const kestrum::result r = kestrum::integrate(
        [k](double x) { return std::sin(k * x) * std::sin(k * x); }, 0.0, std::numbers::pi);
    const double error = std::fabs(r.value - std::numbers::pi / 2);
    std::printf("k = %2d: %.17g +- %.2g (%s, %zu evaluations), true error %.2g\n", k, r.value,
                r.abserr, kestrum::status_name(r.status).data(), r.evaluations, error);
    if (r.status != KESTRUM_OK || !(error <= 1e-10 * std::numbers::pi / 2)) wrong = 1;
  }
  return wrong;
}

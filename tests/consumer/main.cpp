// The C++ header through an installed kestrum, with the default options and no C++ standard set
// by this project: 1/((1 + x) sqrt(x)) over [0, inf) is pi, with a singularity at 0 and an
// algebraic tail.
#include <cmath>
#include <cstdio>
#include <kestrum.hpp>
#include <limits>
#include <numbers>

int main() {
  const double inf = std::numeric_limits<double>::infinity();
  const kestrum::result r =
      kestrum::integrate([](double x) { return 1 / ((1 + x) * std::sqrt(x)); }, 0.0, inf);
  const double error = std::fabs(r.value - std::numbers::pi);
  std::printf("%.17g +- %.2g (%s), true error %.2g\n", r.value, r.abserr,
              kestrum::status_name(r.status).data(), error);
  return r.status == KESTRUM_OK && error <= r.abserr ? 0 : 1;
}

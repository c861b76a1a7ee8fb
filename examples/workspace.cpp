// One workspace for many integrals, so that the calls allocate nothing. Bessel's integral
// (1/pi) * integral over [0, pi] of cos(n t - x sin t) dt is J_n(x), checked against the
// standard library's cyl_bessel_j.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kestrum.hpp"

int main() {
  kestrum::workspace ws(200);  // room for 200 subintervals, reused by every call
  const kestrum::options opts{.method = KESTRUM_METHOD_ADAPTIVE, .epsabs = 1e-13, .epsrel = 0};
  double worst = 0;
  int wrong = 0;
  for (int n = 0; n <= 5; ++n) {
    for (const double x : {0.5, 2.0, 7.5}) {
      const kestrum::result r =
          kestrum::integrate([n, x](double t) { return std::cos(n * t - x * std::sin(t)); }, 0.0,
                             std::numbers::pi, opts, ws);
      const double error = std::fabs(r.value / std::numbers::pi - std::cyl_bessel_j(n, x));
      worst = std::fmax(worst, error);
      if (r.status != KESTRUM_OK || !(error <= 1e-12)) {
        std::printf("J_%d(%g): %.17g, status %s, true error %.2g\n", n, x,
                    r.value / std::numbers::pi, kestrum::status_name(r.status).data(), error);
        wrong = 1;
      }
    }
  }
  std::printf("18 Bessel values in one workspace of %zu bytes; largest true error %.2g\n",
              ws.size_bytes(), worst);
  return wrong;
}

// The automatic method (the default) where the others struggle: an endpoint singularity, a half
// line with an algebraic tail, and a divergent integral, which it reports as such instead of
// returning a number. Each answer is checked: the true error within the estimate, or the status.
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "kestrum.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Reports one converged integral and whether its true error lies within its estimate.
bool converged(const char *name, const kestrum::result &r, double exact) {
  const double error = std::fabs(r.value - exact);
  std::printf("%-34s %.17g +- %.2g (%s, %zu batches), true error %.2g\n", name, r.value, r.abserr,
              kestrum::status_name(r.status).data(), r.calls, error);
  return r.status == KESTRUM_OK && error <= r.abserr;
}

}  // namespace

int main() {
  bool right = true;

  // log(x)/sqrt(x) on [0, 1] is -4: the integrand is infinite at 0.
  right &= converged(
      "log(x)/sqrt(x) on [0, 1]",
      kestrum::integrate([](double x) { return std::log(x) / std::sqrt(x); }, 0.0, 1.0), -4.0);

  // x^(-3/2) on [1, inf) is 2: a tail that decays like a non-integer power.
  right &= converged("x^(-3/2) on [1, inf)",
                     kestrum::integrate([](double x) { return 1 / (x * std::sqrt(x)); }, 1.0, kInf),
                     2.0);

  // 1/((1 + x) sqrt(x)) on [0, inf) is pi: both at once.
  right &= converged(
      "1/((1 + x) sqrt(x)) on [0, inf)",
      kestrum::integrate([](double x) { return 1 / ((1 + x) * std::sqrt(x)); }, 0.0, kInf),
      std::numbers::pi);

  // 1/x on [1, inf) does not exist: the call says so, with an infinite estimate.
  const kestrum::result divergent = kestrum::integrate([](double x) { return 1 / x; }, 1.0, kInf);
  std::printf("%-34s %s (%s), estimate %g\n", "1/x on [1, inf)",
              kestrum::status_name(divergent.status).data(),
              kestrum::status_description(divergent.status).data(), divergent.abserr);
  right &= divergent.status == KESTRUM_DIVERGENT && std::isinf(divergent.abserr);

  return right ? 0 : 1;
}

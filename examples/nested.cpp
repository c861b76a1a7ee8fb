// Nested integration over the unit disc: the outer integrand at x is itself an integral over
// y from -sqrt(1 - x^2) to sqrt(1 - x^2). A callback may call the library again; the inner calls
// run one after another, so they share one workspace, and the outer call has its own.
// The integral of exp(-(x^2 + y^2)) over the unit disc is pi (1 - 1/e).
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "kestrum.hpp"

int main() {
  const kestrum::options opts{.method = KESTRUM_METHOD_ADAPTIVE, .epsrel = 1e-12};
  kestrum::workspace inner_ws(100), outer_ws(100);
  std::size_t inner_evaluations = 0;

  auto over_y = [&](double x) {
    const double half = std::sqrt(std::fmax(0.0, 1.0 - x * x));
    const kestrum::result inner = kestrum::integrate(
        [x](double y) { return std::exp(-(x * x + y * y)); }, -half, half, opts, inner_ws);
    // An exception leaves the outer call early and arrives in main.
    if (inner.status != KESTRUM_OK) throw std::runtime_error("inner integral failed");
    inner_evaluations += inner.evaluations;
    return inner.value;
  };

  const kestrum::result outer = kestrum::integrate(over_y, -1.0, 1.0, opts, outer_ws);
  const double exact = std::numbers::pi * (1 - 1 / std::numbers::e);
  const double error = std::fabs(outer.value - exact);
  std::printf("%.17g +- %.2g (%s): %zu outer points, %zu inner points, true error %.2g\n",
              outer.value, outer.abserr, kestrum::status_name(outer.status).data(),
              outer.evaluations, inner_evaluations, error);
  return outer.status == KESTRUM_OK && error <= 1e-11 * exact ? 0 : 1;
}

// Infinite ranges with the default options (the automatic method): integrals over the whole line
// and over half lines, against their closed forms.
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "kestrum.hpp"

// Integrates a table of six functions over unbounded ranges and prints each result next to its
// true error. A wrong case is remembered and does not end the loop, so every case is printed
// before main returns 1.
int main() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b, exact;
  };
  const Case cases[] = {
      {"exp(-x^2) over the line", [](double x) { return std::exp(-x * x); }, -inf, inf,
       std::sqrt(std::numbers::pi)},
      {"1/(1+x^2) over the line", [](double x) { return 1 / (1 + x * x); }, -inf, inf,
       std::numbers::pi},
      {"exp(-x) cos(x) on [0, inf)", [](double x) { return std::exp(-x) * std::cos(x); }, 0, inf,
       0.5},
      {"x^3 exp(-x) on [0, inf)", [](double x) { return x * x * x * std::exp(-x); }, 0, inf, 6},
      {"1/x^2 on [1, inf)", [](double x) { return 1 / (x * x); }, 1, inf, 1},
      {"exp(x) on (-inf, 0]", [](double x) { return std::exp(x); }, -inf, 0, 1},
  };
  int wrong = 0;
  for (const Case &c : cases) {
    const kestrum::result r = kestrum::integrate(c.f, c.a, c.b);
    const double error = std::fabs(r.value - c.exact);
    std::printf("%-28s %.17g +- %.2g (%s, %zu evaluations), true error %.2g\n", c.name, r.value,
                r.abserr, kestrum::status_name(r.status).data(), r.evaluations, error);
    // The negated comparison makes a NaN error count as wrong, which error > bound would let pass.
    // The bound is relative, 6e-9 where the exact value is 6, and relies on every exact value
    // being positive.
    if (r.status != KESTRUM_OK || !(error <= 1e-9 * c.exact)) wrong = 1;
  }
  return wrong;
}

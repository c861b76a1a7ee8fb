// Integrands whose first application fails on a finite range, and where its values put the
// trouble: inside (a peak, a kink, a jump, oscillation) or at an end (a singularity, values that
// grow toward it). Shared by the unit test of the decision and the test of the phase that follows.
#pragma once

#include <cmath>
#include <numbers>

namespace kestrum::test {

struct TroubleCase {
  const char *name;
  double (*f)(double);
  double a, b;
  bool inside;
};

inline constexpr TroubleCase kTroubleCases[] = {
    {"peak at 0.3", [](double x) { return 1 / ((x - 0.3) * (x - 0.3) + 1e-4); }, 0, 1, true},
    {"kinks at 1/3 and 0.6", [](double x) { return std::fabs(x - 1.0 / 3) + std::fabs(x - 0.6); },
     0, 1, true},
    {"jump at 0.3", [](double x) { return x < 0.3 ? 1.0 : 0.0; }, 0, 1, true},
    {"cos(32 sin x), steep at both ends", [](double x) { return std::cos(32 * std::sin(x)); }, 0,
     std::numbers::pi, true},
    {"peak beside the lower end, falling toward it",
     [](double x) { return 1 / ((x - 0.02) * (x - 0.02) + 1e-4); }, 0, 1, true},
    {"1/sqrt(x): singular at 0", [](double x) { return 1 / std::sqrt(x); }, 0, 1, false},
    {"log(1 - x): singular at 1", [](double x) { return std::log1p(-x); }, 0, 1, false},
    {"x log x, rising from 0", [](double x) { return x * std::log(x); }, 0, 1, false},
    {"x^0.3 log(1/x), with a maximum near 0",
     [](double x) { return -std::pow(x, 0.3) * std::log(x); }, 0, 1, false},
    {"x^30, growing steeply toward 1", [](double x) { return std::pow(x, 30); }, 0, 1, false},
    {"1/x on [-2, -1e-9], growing toward the upper end", [](double x) { return 1 / x; }, -2, -1e-9,
     false},
};

}  // namespace kestrum::test

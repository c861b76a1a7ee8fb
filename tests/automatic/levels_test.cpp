// The levels' truncation: what the kept t-range leaves out, counted in the estimate. It must
// cover the mass beyond the kept range, without drowning a negligible one.
#include "automatic/levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/recorder.h"

namespace kestrum::automatic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

TEST(Levels, TruncationCoversTheMassBeyondTheKeptRange) {
  struct Case {
    const char *name;
    double (*f)(double);
    double (*antiderivative)(double);
    double lo, hi;
    double limit_lo, limit_hi;  // the antiderivative at the limits
  };
  const Case cases[] = {
      {"1/sqrt(x) on [0, 1]", [](double x) { return 1 / std::sqrt(x); },
       [](double x) { return 2 * std::sqrt(x); }, 0, 1, 0, 2},
      {"x^-0.99 on [0, 1]: a tenth of a percent beyond the last double",
       [](double x) { return std::pow(x, -0.99); },
       [](double x) { return 100 * std::pow(x, 0.01); }, 0, 1, 0, 100},
      {"1/(x (1 + log^2 x)) on [0, 1]",
       [](double x) { return 1 / (x * (1 + std::log(x) * std::log(x))); },
       [](double x) { return std::atan(std::log(x)); }, 0, 1, -kPi / 2, 0},
      {"exp(-x) on [0, inf)", [](double x) { return std::exp(-x); },
       [](double x) { return -std::exp(-x); }, 0, kInf, -1, 0},
      {"(1 + x)^-1.01 on [0, inf): an algebraic tail beyond the largest double",
       [](double x) { return std::pow(1 + x, -1.01); },
       [](double x) { return -100 * std::pow(1 + x, -0.01); }, 0, kInf, -100, 0},
      {"1/(1 + x^2) on the real line", [](double x) { return 1 / (1 + x * x); },
       [](double x) { return std::atan(x); }, -kInf, kInf, -kPi / 2, kPi / 2},
      {"exp(x) on (-inf, 0]", [](double x) { return std::exp(x); },
       [](double x) { return std::exp(x); }, -kInf, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::Recorder f(c.f);
    const kestrum_integrand integrand = f.integrand();
    const Transform transform(c.lo, c.hi);
    const LevelsOutcome levels = run_levels(plain_integrand(&integrand), transform, {0.0, 1e-10}, nullptr);
    ASSERT_NE(levels.status, KESTRUM_NOT_FINITE);
    const double from = transform.x_at(levels.t_from), to = transform.x_at(levels.t_to);
    const double beyond =
        (c.antiderivative(from) - c.limit_lo) + (c.limit_hi - c.antiderivative(to));
    const double truncation = levels.truncation * transform.scale();
    const double floor = rounding_floor(levels.abs_sum * transform.scale());
    // Beside a finite limit the kept range stops one rounding short of it, where only the floor
    // covers what is left. The tail is judged from the decay of the outermost terms, which the
    // slowest tails here outrun by a little (1/(x (1 + log^2 x)): 2e-5 of the truncation, which
    // bisection after the levels doubles). Above the floor, no more than a thousand times the
    // mass it stands for.
    EXPECT_GE(std::fmax(truncation * (1 + 1e-4), floor), beyond)
        << "kept [" << from << ", " << to << "]";
    EXPECT_LE(truncation, std::fmax(1e3 * beyond, floor)) << "kept [" << from << ", " << to << "]";
    EXPECT_LE(levels.truncation, levels.estimate);
  }
}

}  // namespace
}  // namespace kestrum::automatic

// The levels' estimate and its parts: the level difference and the truncation, which stands for
// what the kept t-range leaves out (a power-law end's extrapolation included). Together they
// cover the error of the levels' sum, whether the levels end the call or leave it to bisection.
#include "automatic/levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kestrum.h"
#include "support/recorder.h"

namespace kestrum::automatic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

// The levels alone on [lo, hi] at epsrel, and the transform's scale.
struct LevelsRun {
  LevelsOutcome levels;
  double scale;
};
LevelsRun levels_alone(double (*f)(double), double lo, double hi, double epsrel) {
  test::Recorder recorder(f);
  const kestrum_integrand integrand = recorder.integrand();
  const Transform transform(lo, hi);
  return {run_levels(plain_integrand(&integrand), transform, {0.0, epsrel}, nullptr),
          transform.scale()};
}

TEST(Levels, TheEstimateAndItsTruncationCoverTheError) {
  struct Case {
    const char *name;
    double (*f)(double);
    double lo, hi, exact;
  };
  const Case cases[] = {
      {"1/sqrt(x) on [0, 1]", [](double x) { return 1 / std::sqrt(x); }, 0, 1, 2},
      {"x^-0.99 on [0, 1]: a tenth of a percent beyond the last double",
       [](double x) { return std::pow(x, -0.99); }, 0, 1, 100},
      {"1/(x (1 + log^2 x)) on [0, 1]",
       [](double x) { return 1 / (x * (1 + std::log(x) * std::log(x))); }, 0, 1, kPi / 2},
      {"exp(-x) on [0, inf)", [](double x) { return std::exp(-x); }, 0, kInf, 1},
      {"(1 + x)^-1.01 on [0, inf): an algebraic tail beyond the largest double",
       [](double x) { return std::pow(1 + x, -1.01); }, 0, kInf, 100},
      {"1/(1 + x^2) on the real line", [](double x) { return 1 / (1 + x * x); }, -kInf, kInf, kPi},
      {"exp(x) on (-inf, 0]", [](double x) { return std::exp(x); }, -kInf, 0, 1},
      {"a kink inside: the levels give up", [](double x) { return std::fabs(x - 0.3); }, 0, 1,
       0.29},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto [levels, scale] = levels_alone(c.f, c.lo, c.hi, 1e-10);
    ASSERT_NE(levels.status, KESTRUM_NOT_FINITE);
    const double floor = rounding_floor(levels.abs_sum * scale);
    EXPECT_LE(std::fabs(levels.sum * scale - c.exact), std::fmax(levels.estimate * scale, floor))
        << levels.sum * scale << " +- " << levels.estimate * scale;
    EXPECT_LE(levels.truncation, levels.estimate);
    // The truncation stands for a part of the integral: never negative, never more than the whole
    // (beyond its rounding).
    EXPECT_GE(levels.truncation, 0.0);
    EXPECT_LE(levels.truncation * scale, std::fabs(c.exact) + floor);
  }
}

// A singular end beside a smooth part: its values are a power law plus a constant, which the end's
// law carries, so that the part beyond the last double is extrapolated to full accuracy.
TEST(Levels, PowerLawEndsBesideASmoothPart) {
  struct Case {
    const char *name;
    double (*f)(double);
    double lo, hi, exact;
    double finest;  // the smallest epsrel tried, of 1e-8, 1e-10, 1e-12
  };
  const Case cases[] = {
      {"1/sqrt(1 - x) + 1", [](double x) { return 1 / std::sqrt(1 - x) + 1; }, 0, 1, 3, 1e-12},
      {"1/sqrt(1 - x) + cos x", [](double x) { return 1 / std::sqrt(1 - x) + std::cos(x); }, 0, 1,
       2 + std::sin(1.0), 1e-12},
      {"(1 - x)^-0.75 log(1 - x) + 1",
       [](double x) { return std::pow(1 - x, -0.75) * std::log(1 - x) + 1; }, 0, 1, -15, 1e-12},
      {"1/sqrt(1 - x^2) + 1 on [-1, 1]", [](double x) { return 1 / std::sqrt(1 - x * x) + 1; }, -1,
       1, kPi + 2, 1e-12},
      // c d^-0.6 + c0 with a part in d^0.4 beside it: x - 0.3 is exact near 0.3.
      {"|x - 0.3|^-0.6 (1 + x) + cos x on [0.3, 1]",
       [](double x) { return std::pow(std::fabs(x - 0.3), -0.6) * (1 + x) + std::cos(x); }, 0.3, 1,
       1.3 * std::pow(0.7, 0.4) / 0.4 + std::pow(0.7, 1.4) / 1.4 + std::sin(1.0) - std::sin(0.3),
       1e-10},
  };
  for (const Case &c : cases) {
    for (const double epsrel : {1e-8, 1e-10, 1e-12}) {
      if (epsrel < c.finest) continue;
      SCOPED_TRACE(testing::Message() << c.name << ", epsrel " << epsrel);
      test::Recorder f(c.f);
      const test::Outcome out = test::integrate(
          f.integrand(), c.lo, c.hi, test::make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel));
      EXPECT_EQ(out.status, KESTRUM_OK) << out.value << " +- " << out.abserr;
      EXPECT_LE(std::fabs(out.value - c.exact), out.abserr);
      EXPECT_LE(out.abserr, epsrel * std::fabs(c.exact));
    }
  }
}

// Each side's sums follow the kept range as the levels refine it, cut it, anchor a power-law end
// or end a side before a value that is not finite: the sum of the terms and the integral of |g|
// see the same additions in the same order on each side. So an odd integrand on a symmetric range
// sums to exactly 0 (its sides' sums are exact negatives), and a one-signed integrand's integral
// of |g| is its |sum| to the bit.
TEST(Levels, SumsFollowTheKeptRangeOnEachSide) {
  struct Case {
    const char *name;
    double (*f)(double);
    double lo, hi;
    bool odd;
  };
  const Case cases[] = {
      {"x exp(-x^2) on the real line", [](double x) { return x * std::exp(-x * x); }, -kInf, kInf,
       true},
      {"x / (1 + x^2)^2 on the real line", [](double x) { return x / ((1 + x * x) * (1 + x * x)); },
       -kInf, kInf, true},
      {"x^3 on [-1, 1]", [](double x) { return x * x * x; }, -1, 1, true},
      {"x / sqrt(1 - x^2) on [-1, 1]: power-law ends",
       [](double x) { return x / std::sqrt(1 - x * x); }, -1, 1, true},
      {"1/(1 + x^2) on the real line", [](double x) { return 1 / (1 + x * x); }, -kInf, kInf,
       false},
      {"-exp(-x) on [0, inf)", [](double x) { return -std::exp(-x); }, 0, kInf, false},
      {"1/sqrt(x) on [0, 1]: a power-law end", [](double x) { return 1 / std::sqrt(x); }, 0, 1,
       false},
      {"x/(e^x - 1) on [0, inf): infinite near 0, where e^x - 1 rounds to 0, ends that side",
       [](double x) { return x / (std::exp(x) - 1); }, 0, kInf, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const LevelsOutcome levels = levels_alone(c.f, c.lo, c.hi, 1e-12).levels;
    ASSERT_NE(levels.status, KESTRUM_NOT_FINITE);
    if (c.odd) {
      EXPECT_EQ(levels.sum, 0.0);
    } else {
      EXPECT_EQ(levels.abs_sum, std::fabs(levels.sum));
      EXPECT_GT(levels.abs_sum, 0.0);
    }
  }
}

}  // namespace
}  // namespace kestrum::automatic

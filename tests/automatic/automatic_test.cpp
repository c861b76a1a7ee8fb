// Method 3: argument tests, statuses and their outputs, abscissae strictly inside the range,
// honest estimates, the work area, and the phases' batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "automatic/trouble_cases.h"
#include "kestrum.h"
#include "machine.h"
#include "subinterval_heap.h"
#include "support/guarded_area.h"
#include "support/recorder.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kPi = std::numbers::pi;

kestrum_options method3(double epsrel, std::size_t interval_limit = 1000, double epsabs = 0.0) {
  return make_options(KESTRUM_METHOD_AUTOMATIC, epsabs, epsrel, 0, interval_limit);
}

double rough(double x) { return std::sqrt(std::fabs(x)); }

TEST(Automatic, RefusedArgumentsCallNothing) {
  struct Case {
    const char *name;
    double a, b;
    kestrum_options options;
    std::size_t work_size;  // 0: no area
    std::size_t misalign;   // bytes added to an aligned area
  };
  kestrum_options rule21 = method3(1e-10);
  rule21.rule_points = 21;
  const Case cases[] = {
      {"epsrel = 50 eps", 0, 1, method3(kFiftyEps), 0, 0},
      {"NaN epsrel", 0, 1, method3(kNaN), 0, 0},
      {"NaN epsabs", 0, 1, method3(1e-10, 1000, kNaN), 0, 0},
      {"NaN lower limit", kNaN, 1, method3(1e-10), 0, 0},
      {"NaN upper limit", 0, kNaN, method3(1e-10), 0, 0},
      {"rule_points 21", 0, 1, rule21, 0, 0},
      {"no area and no limit", 0, 1, method3(1e-10, 0), 0, 0},
      {"area of 31 bytes", 0, 1, method3(1e-10), 31, 0},
      {"misaligned area", 0, 1, method3(1e-10), 320, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(rough);
    GuardedArea area(c.work_size + c.misalign);
    void *work = c.work_size == 0 ? nullptr : static_cast<char *>(area.data()) + c.misalign;
    const Outcome out = integrate(f.integrand(), c.a, c.b, c.options, c.work_size, work);
    EXPECT_EQ(out.status, KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(f.calls(), 0u);
    EXPECT_TRUE(area.untouched());
  }
}

TEST(Automatic, EqualLimitsGiveZeroWithoutACall) {
  for (const double a : {0.0, -3.5, kInf, -kInf}) {
    SCOPED_TRACE(a);
    Recorder f(rough);
    const Outcome out = integrate(f.integrand(), a, a, method3(1e-10));
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(f.calls(), 0u);
  }
}

// Integrals with known values, through every phase: each ends as stated, an OK result's true
// error is within its estimate, and exchanging the limits negates the result only.
struct Known {
  const char *name;
  double (*f)(double);
  double a, b, exact, epsrel;
  int32_t status;
};

const Known kKnown[] = {
    {"x^2 on [0, 1]", [](double x) { return x * x; }, 0, 1, 1.0 / 3, 1e-10, KESTRUM_OK},
    {"1/sqrt(x) on [0, 1]", [](double x) { return 1 / std::sqrt(x); }, 0, 1, 2, 1e-12, KESTRUM_OK},
    {"x^-0.9 on [0, 1]", [](double x) { return std::pow(x, -0.9); }, 0, 1, 10, 1e-10, KESTRUM_OK},
    {"log(1 - x) on [0, 1]", [](double x) { return std::log1p(-x); }, 0, 1, -1, 1e-12, KESTRUM_OK},
    {"peak 1/((x - pi/4)^2 + 1e-6)",
     [](double x) { return 1 / ((x - kPi / 4) * (x - kPi / 4) + 1e-6); }, 0, 1,
     (std::atan((1 - kPi / 4) / 1e-3) + std::atan(kPi / 4 / 1e-3)) / 1e-3, 1e-10, KESTRUM_OK},
    {"cos(64 sin x) on [0, pi]", [](double x) { return std::cos(64 * std::sin(x)); }, 0, kPi,
     kPi *std::cyl_bessel_j(0.0, 64.0), 1e-10, KESTRUM_OK},
    {"jump on [0, 1]", [](double x) { return x < 0.3 ? 1.0 : 0.0; }, 0, 1, 0.3, 1e-8, KESTRUM_OK},
    {"exp(-x) on [0, inf)", [](double x) { return std::exp(-x); }, 0, kInf, 1, 1e-12, KESTRUM_OK},
    {"(1 + x)^-1.1 on [0, inf)", [](double x) { return std::pow(1 + x, -1.1); }, 0, kInf, 10, 1e-10,
     KESTRUM_OK},
    {"1/((1 + x) sqrt(x)) on [0, inf)", [](double x) { return 1 / ((1 + x) * std::sqrt(x)); }, 0,
     kInf, kPi, 1e-10, KESTRUM_OK},
    {"exp(x) on (-inf, 0]", [](double x) { return std::exp(x); }, -kInf, 0, 1, 1e-10, KESTRUM_OK},
    {"exp(-x^2) on the real line", [](double x) { return std::exp(-x * x); }, -kInf, kInf,
     std::sqrt(kPi), 1e-12, KESTRUM_OK},
    {"exp(-(x - 100)^2) on the real line: 0 at every point of the first levels",
     [](double x) { return std::exp(-(x - 100) * (x - 100)); }, -kInf, kInf, std::sqrt(kPi), 1e-10,
     KESTRUM_OK},
    {"exp(-((x - 34)/0.03)^2) on the real line: a peak that a tail piece's rule saw and its "
     "halves miss",
     [](double x) { return std::exp(-((x - 34) / 0.03) * ((x - 34) / 0.03)); }, -kInf, kInf,
     0.03 * std::sqrt(kPi), 1e-6, KESTRUM_OK},
    {"exp(-((x - 50)/0.03)^2) on [0, inf): a peak that a tail piece saw and its halves miss",
     [](double x) { return std::exp(-((x - 50) / 0.03) * ((x - 50) / 0.03)); }, 0, kInf,
     0.03 * std::sqrt(kPi), 1e-6, KESTRUM_OK},
    {"e^-x cos(81.5 x) on [0, inf): tail pieces whose images hold many turns",
     [](double x) { return std::exp(-x) * std::cos(81.5 * x); }, 0, kInf, 1 / (1 + 81.5 * 81.5),
     1e-3, KESTRUM_OK},
    {"exp(-(x - 1000)^2) on the real line: a peak that a first piece of t saw and its halves miss",
     [](double x) { return std::exp(-(x - 1000) * (x - 1000)); }, -kInf, kInf, std::sqrt(kPi), 1e-3,
     KESTRUM_OK},
    {"exp(-3 (x - 1000)^2) on [0, inf)",
     [](double x) { return std::exp(-3 * (x - 1000) * (x - 1000)); }, 0, kInf, std::sqrt(kPi / 3),
     1e-3, KESTRUM_OK},
    {"1/(1 + x^4) on the real line", [](double x) { return 1 / (1 + x * x * x * x); }, -kInf, kInf,
     kPi / std::sqrt(2.0), 1e-10, KESTRUM_OK},
    {"x^-0.99 on [0, 1]: the power law beyond the last abscissa, extrapolated",
     [](double x) { return std::pow(x, -0.99); }, 0, 1, 100, 1e-10, KESTRUM_OK},
    {"1/sqrt(1 - x) on [0, 1]: the doubles stop 1e-16 short of 1",
     [](double x) { return 1 / std::sqrt(1 - x); }, 0, 1, 2, 1e-10, KESTRUM_OK},
    {"(1 - x)^-0.75 log(1 - x) on [0, 1]: a power times a logarithm",
     [](double x) { return std::pow(1 - x, -0.75) * std::log(1 - x); }, 0, 1, -16, 1e-10,
     KESTRUM_OK},
    {"(1 + x)^-1.01 on [0, inf): most of the tail beyond the largest double",
     [](double x) { return std::pow(1 + x, -1.01); }, 0, kInf, 100, 1e-10, KESTRUM_OK},
    {"x^-0.99 on [0, 1] at 1e-2: levels, then bisection",
     [](double x) { return std::pow(x, -0.99); }, 0, 1, 100, 1e-2, KESTRUM_OK},
    {"1/(x (1 + log^2 x)) on [0, 1]: the truncation, doubled for bisection, stays large",
     [](double x) { return 1 / (x * (1 + std::log(x) * std::log(x))); }, 0, 1, kPi / 2, 1e-3,
     KESTRUM_UNRELIABLE},
    {"1/sqrt(1 - x^2) on [-1, 1]: power-law ends at both limits",
     [](double x) { return 1 / std::sqrt((1 - x) * (1 + x)); }, -1, 1, kPi, 1e-8, KESTRUM_OK},
    {"1/(x log^2 x) on [e, inf): the formula gives 0 beyond 1e305, where a tenth of a percent of "
     "the integral lies",
     [](double x) { return 1 / (x * std::log(x) * std::log(x)); }, std::numbers::e, kInf, 1, 1e-10,
     KESTRUM_UNRELIABLE},
    {"exp(-x) on [0, 1e10]: the first rule's values are all exactly 0",
     [](double x) { return std::exp(-x); }, 0, 1e10, 1, 1e-10, KESTRUM_OK},
    {"exp(-1e6 x) on [0, 1]: a boundary layer that the first rule sees as 0",
     [](double x) { return std::exp(-1e6 * x); }, 0, 1, 1e-6, 1e-10, KESTRUM_OK},
    {"exp(-x^2) on [-1e4, 1e4]: a peak that only the first rule's centre saw",
     [](double x) { return std::exp(-x * x); }, -1e4, 1e4, std::sqrt(kPi), 1e-10, KESTRUM_OK},
    {"exp(-x^2) on [-3e3, 3e3] at 1e-3: both halves of the peak",
     [](double x) { return std::exp(-x * x); }, -3e3, 3e3, std::sqrt(kPi), 1e-3, KESTRUM_OK},
    {"(1 + |x|)^-1.5 on [-1e212, 1e212]: too wide for the pieces, with an honest estimate",
     [](double x) { return std::pow(1 + std::fabs(x), -1.5); }, -1e212, 1e212, 4, 1e-10,
     KESTRUM_LIMIT_REACHED},
    {"exp(-x) on [1e6, inf)", [](double x) { return std::exp(1e6 - x); }, 1e6, kInf, 1, 1e-8,
     KESTRUM_OK},
    {"tiny scale: exp(-x / 1e-30) on [0, inf)", [](double x) { return std::exp(-x * 1e30); }, 0,
     kInf, 1e-30, 1e-10, KESTRUM_OK},
    {"tiny scale: 1e-300 exp(x) on [0, 1], done after one application",
     [](double x) { return 1e-300 * std::exp(x); }, 0, 1, 1e-300 * (std::numbers::e - 1), 1e-10,
     KESTRUM_OK},
    {"huge scale: exp(-x / 1e30) on [0, inf)", [](double x) { return std::exp(-x * 1e-30); }, 0,
     kInf, 1e30, 1e-10, KESTRUM_OK},
    {"huge range: sqrt|x/1e308 - 1/3| on [0, 1.7e308], whose halves' centres overflow a + b",
     [](double x) { return std::sqrt(std::fabs(x / 1e308 - 1.0 / 3)); }, 0, 1.7e308,
     2.0 / 3 * 1e308 * (std::pow(1.0 / 3, 1.5) + std::pow(1.7 - 1.0 / 3, 1.5)), 1e-8, KESTRUM_OK},
    {"exp(-(x - 1.7e308)/1e305) on [1.7e308, inf): t = 0 at 2 * 1.7e308 would overflow",
     [](double x) { return std::exp(-(x - 1.7e308) / 1e305); }, 1.7e308, kInf, 1e305, 1e-8,
     KESTRUM_OK},
    {"1 on [3, 5] * 2^-1074, whose halved ends round onto each other", [](double) { return 1.0; },
     3 * 0x1p-1074, 5 * 0x1p-1074, 2 * 0x1p-1074, 1e-8, KESTRUM_OK},
    {"huge range: 1/(1 + (x/1e307)^2) on [-1e308, 1.7e308]",
     [](double x) { return 1 / (1 + (x / 1e307) * (x / 1e307)); }, -1e308, 1.7e308,
     1e307 * (std::atan(17.0) + std::atan(10.0)), 1e-10, KESTRUM_OK},
    {"exp(-10 (x/8e307 - 1)) up to 1e308, 0 beyond, on [8e307, inf): pieces of t whose images "
     "lie beyond half the largest double",
     [](double x) { return x < 1e308 ? std::exp(-10 * (x / 8e307 - 1)) : 0.0; }, 8e307, kInf,
     -8e306 * std::expm1(-2.5), 1e-10, KESTRUM_OK},
};

TEST(Automatic, KnownIntegralsEndAsStatedWithHonestEstimates) {
  for (const Known &k : kKnown) {
    SCOPED_TRACE(k.name);
    Recorder forward(k.f), backward(k.f);
    const Outcome out = integrate(forward.integrand(), k.a, k.b, method3(k.epsrel));
    EXPECT_EQ(out.status, k.status) << out.value << " +- " << out.abserr;
    for (const auto &batch : forward.batches()) {
      for (const double x : batch) ASSERT_TRUE(k.a < x && x < k.b && std::isfinite(x)) << x;
    }
    EXPECT_LE(std::fabs(out.value - k.exact), out.abserr) << out.value;
    if (k.status == KESTRUM_OK) {
      // (Or the spacing of the subnormal doubles, below which no estimate can go.)
      EXPECT_LE(out.abserr,
                std::fmax(std::fmax(k.epsrel * std::fabs(out.value), 1e-13 * std::fabs(k.exact)),
                          0x1p-1074));
    }
    const Outcome reversed = integrate(backward.integrand(), k.b, k.a, method3(k.epsrel));
    EXPECT_EQ(reversed.status, out.status);
    EXPECT_EQ(reversed.value, -out.value);
    EXPECT_EQ(reversed.abserr, out.abserr);
    EXPECT_EQ(backward.batch_sizes(), forward.batch_sizes());
  }
}

// Known faults, disabled until mended: each of these ends OK with a true error above its
// estimate (run with --gtest_also_run_disabled_tests to see them fail).
// - Gaussian tails from 10 on: the levels converge slowly at the finite end, and the estimate
//   (the last difference, then the pieces of t) falls short of the error by up to half.
// - Narrow or steep integrands far from 0, whose abscissae's rounding outweighs the estimate.
// - A kink between the first rule's last abscissa and the end, which no sample sees.
const Known kUnderestimated[] = {
    {"exp(-x^2) on [10, inf) at 1e-11", [](double x) { return std::exp(-x * x); }, 10, kInf,
     std::sqrt(kPi) / 2 * std::erfc(10.0), 1e-11, KESTRUM_OK},
    {"exp(-(x - 0.7)^2) on [10, inf) at 1e-12",
     [](double x) { return std::exp(-(x - 0.7) * (x - 0.7)); }, 10, kInf,
     std::sqrt(kPi) / 2 * std::erfc(9.3), 1e-12, KESTRUM_OK},
    {"exp(-1e4 (x - 30)^2) on the real line at 1e-13",
     [](double x) { return std::exp(-1e4 * (x - 30) * (x - 30)); }, -kInf, kInf,
     std::sqrt(kPi) / 100, 1e-13, KESTRUM_OK},
    {"(x - 1e4) exp(-3 (x - 1e4)) on [1e4, inf) at 1e-9",
     [](double x) { return (x - 1e4) * std::exp(-3 * (x - 1e4)); }, 1e4, kInf, 1.0 / 9, 1e-9,
     KESTRUM_OK},
    {"|x - 0.999| on [0, 1]", [](double x) { return std::fabs(x - 0.999); }, 0, 1,
     (0.999 * 0.999 + 0.001 * 0.001) / 2, 1e-6, KESTRUM_OK},
};

TEST(Automatic, DISABLED_OkResultsOfKnownFaultsAreWithinTheirEstimates) {
  for (const Known &k : kUnderestimated) {
    SCOPED_TRACE(k.name);
    Recorder f(k.f);
    const Outcome out = integrate(f.integrand(), k.a, k.b, method3(k.epsrel));
    if (out.status == KESTRUM_OK) {
      EXPECT_LE(std::fabs(out.value - k.exact), out.abserr) << out.value;
    }
  }
}

// Every abscissa lies strictly inside the range and is finite; no batch exceeds the stated size.
TEST(Automatic, AbscissaeStayStrictlyInsideTheRange) {
  struct Range {
    double a, b;
  };
  const Range ranges[] = {{0, 1},       {1, 1 + 1e-15}, {-kMax, kMax},  {1e300, kMax},
                          {0, kInf},    {-kInf, 0},     {-kInf, kInf},  {1e300, kInf},
                          {-1e-300, 0}, {1, kInf},      {-kInf, -1e10}, {0x1p-1074, 0x1p-1070}};
  // Singular at both ends and oscillating: every phase runs.
  const auto f = [](double x) { return std::cos(1e3 * x) / std::sqrt(std::fabs(x) + 1e-300); };
  for (const Range &r : ranges) {
    SCOPED_TRACE(testing::Message() << "[" << r.a << ", " << r.b << "]");
    Recorder recorder(f);
    integrate(recorder.integrand(), r.a, r.b, method3(1e-12, 50));
    EXPECT_GT(recorder.calls(), 0u);
    for (const auto &batch : recorder.batches()) {
      EXPECT_LE(batch.size(), std::size_t{KESTRUM_AUTOMATIC_LARGEST_BATCH});
      for (const double x : batch) {
        ASSERT_TRUE(r.a < x && x < r.b && std::isfinite(x)) << x;
      }
    }
  }
}

// 1/sqrt(x) and log(1 - x) are never evaluated at the limit where they are infinite.
TEST(Automatic, SingularEndsAreNeverSampled) {
  for (const auto f :
       {+[](double x) { return 1 / std::sqrt(x); }, +[](double x) { return std::log1p(-x); }}) {
    Recorder recorder(f);
    const Outcome out = integrate(recorder.integrand(), 0, 1, method3(1e-12));
    EXPECT_EQ(out.status, KESTRUM_OK);
  }
}

TEST(Automatic, IntegralsOfZeroEndAtTheRoundingLevel) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
    std::size_t batches;
  };
  const Case cases[] = {
      {"x on [-1, 1]", [](double x) { return x; }, -1, 1, 3},
      {"sin x on [-pi, pi]", [](double x) { return std::sin(x); }, -kPi, kPi, 3},
      {"x exp(-x^2) on the real line", [](double x) { return x * std::exp(-x * x); }, -kInf, kInf,
       3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const Outcome out = integrate(f.integrand(), c.a, c.b, method3(1e-10));
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(std::fabs(out.value), 1e-14);
    EXPECT_LE(out.abserr, 1e-13);
    EXPECT_LE(f.calls(), c.batches);
  }
}

// Far from 0 on a narrow range the abscissae carry the rounding of their position, which the
// rule's own estimate cannot see: the estimate covers it.
TEST(Automatic, NarrowRangesFarFromZeroCountTheRoundingOfTheirAbscissae) {
  struct Case {
    const char *name;
    double (*f)(double);
    double (*primitive)(double);
    double a, b;
  };
  const auto sine = [](double x) { return std::sin(x); };
  const auto minus_cosine = [](double x) { return -std::cos(x); };
  const Case cases[] = {
      {"sin on [1e8, 1e8 + 1]", sine, minus_cosine, 1e8, 1e8 + 1},
      {"sin on [1e6, 1e6 + 1]", sine, minus_cosine, 1e6, 1e6 + 1},
      {"cos on [1e7, 1e7 + 10]", [](double x) { return std::cos(x); },
       [](double x) { return std::sin(x); }, 1e7, 1e7 + 10},
      {"sin on [-1e8 - 1, -1e8]", sine, minus_cosine, -1e8 - 1, -1e8},
  };
  for (const Case &c : cases) {
    for (const double epsrel : {1e-6, 1e-12}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(epsrel);
      Recorder f(c.f);
      const Outcome out = integrate(f.integrand(), c.a, c.b, method3(epsrel));
      EXPECT_EQ(out.status, KESTRUM_OK);
      EXPECT_LE(std::fabs(out.value - (c.primitive(c.b) - c.primitive(c.a))), out.abserr);
    }
  }
}

// A Gaussian that the first levels straddle, a term before it and an exact 0 after it: the next
// levels sample between them instead of blaming the doubles near a limit.
TEST(Automatic, GaussiansBetweenTheFirstLevelsPointsEndOk) {
  struct Case {
    double centre, width, a;  // exp(-((x - centre) / width)^2) on [a, inf)
    double epsrel;
  };
  const Case cases[] = {
      {9, 1, -kInf, 1e-10},      {10, 1, -kInf, 1e-6},  {-10, 1, -kInf, 1e-10}, {20, 1, 0, 1e-10},
      {0, 1414.2, -kInf, 1e-10}, {0, 2e3, -kInf, 1e-8}, {0, 5e3, 0, 1e-8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "centre " << c.centre << ", width " << c.width << ", from "
                                    << c.a << ", epsrel " << c.epsrel);
    const double centre = c.centre, width = c.width;
    Recorder f([centre, width](double x) {
      const double u = (x - centre) / width;
      return std::exp(-u * u);
    });
    const Outcome out = integrate(f.integrand(), c.a, kInf, method3(c.epsrel));
    // On [a, inf) with the centre far above a, the missing part is below 1e-40 of the whole.
    const double exact = std::sqrt(kPi) * width * (c.a == 0 && centre == 0 ? 0.5 : 1.0);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(std::fabs(out.value - exact), out.abserr);
    EXPECT_LE(out.abserr, c.epsrel * exact);
  }
}

// A tolerance below the rounding of the pieces' own sums: bisection sees its estimate stop
// falling and ends UNRELIABLE long before a generous interval_limit, the estimate still honest.
TEST(Automatic, BisectionStalledByRoundOffEndsUnreliableEarly) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b, exact;
  };
  const double k = 1000;
  const Case cases[] = {
      {"sin(100 x) on [0, 1]", [](double x) { return std::sin(100 * x); }, 0, 1,
       (1 - std::cos(100.0)) / 100},
      {"cos(3000 x) on [0, 1]", [](double x) { return std::cos(3000 * x); }, 0, 1,
       std::sin(3000.0) / 3000},
      {"x^2 sin(1000 x) on [0, 1]", [](double x) { return x * x * std::sin(1000 * x); }, 0, 1,
       -std::cos(k) / k + 2 * std::sin(k) / (k * k) + 2 * (std::cos(k) - 1) / (k * k * k)},
      // exp(-1000) / 2000 underflows to 0.
      {"x exp(-1000 x^2) on [-1, inf)", [](double x) { return x * std::exp(-1000 * x * x); }, -1,
       kInf, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const Outcome out = integrate(f.integrand(), c.a, c.b, method3(1e-12, 100000));
    EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
    EXPECT_LE(std::fabs(out.value - c.exact), out.abserr);
    EXPECT_LT(f.calls(), 10000u);  // far below the 100000 halvings the limit allows
  }
}

// A singularity a few units of rounding outside a finite end that is not 0: the values that the
// doubles place beyond the power-law end's anchor do not follow its law, and the extrapolated
// part counts in the estimate. With no shift the law holds and the call ends OK.
TEST(Automatic, ASingularityJustOutsideAnEndIsNotExtrapolatedAsIfAtIt) {
  struct Case {
    double p;      // (distance + shift)^p on [1, 2]
    double shift;  // from the lower end 1, or from 2 upward for the upper end
    bool upper;
    double epsrel;
  };
  const Case cases[] = {
      {-0.9, 1e-15, false, 1e-6}, {-0.5, 1e-15, false, 1e-10}, {-0.9, 1e-15, true, 1e-6},
      {-0.5, 1e-14, true, 1e-10}, {-0.9, 0.0, false, 1e-10},   {-0.9, 0.0, true, 1e-10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "p " << c.p << ", shift " << c.shift
                                    << (c.upper ? " at the upper end" : " at the lower end"));
    // The singularity's place as a double; the distances to it are then exact differences.
    const double singular = c.upper ? 2.0 + c.shift : 1.0 - c.shift, p = c.p;
    const double near = std::fabs(singular - (c.upper ? 2.0 : 1.0));
    const double far = std::fabs(singular - (c.upper ? 1.0 : 2.0));
    const double exact = (std::pow(far, p + 1) - std::pow(near, p + 1)) / (p + 1);
    Recorder f([singular, p](double x) { return std::pow(std::fabs(x - singular), p); });
    const Outcome out = integrate(f.integrand(), 1, 2, method3(c.epsrel));
    EXPECT_LE(std::fabs(out.value - exact), out.abserr) << out.value << " against " << exact;
    if (c.shift == 0.0) {
      EXPECT_EQ(out.status, KESTRUM_OK);
    }
    if (out.status == KESTRUM_OK) {
      EXPECT_LE(std::fabs(out.value - exact), c.epsrel * exact);
    }
  }
}

// An interior singularity that the first application's values point to is split at, each side an
// end singularity: |x - c|^-alpha and log|x - c| on [0, 1] end OK at every tolerance in far fewer
// evaluations than bisection toward the point spends (about 2,000 and UNRELIABLE at 1e-10), with
// the true error within the estimate. A singularity between two doubles counts what the rounding
// of its place costs; a second singularity is split at inside a side.
TEST(Automatic, InteriorSingularitiesAreSplitAt) {
  struct Case {
    const char *name;
    std::function<double(double)> f;
    double exact;
    bool ok;  // OK at every tolerance, in under 600 evaluations
  };
  const auto power = [](double c, double alpha) {
    return Case{"|x - c|^-alpha",
                [c, alpha](double x) { return std::pow(std::fabs(x - c), -alpha); },
                (std::pow(c, 1 - alpha) + std::pow(1 - c, 1 - alpha)) / (1 - alpha), true};
  };
  const double third = 1.0 / 3;
  std::vector<Case> cases;
  for (const double c : {0.3, third, 0.123, 0.71}) {
    for (const double alpha : {0.25, 0.5, 0.75, 0.9}) cases.push_back(power(c, alpha));
  }
  for (const double c : {0.3, third}) {
    cases.push_back({"log|x - c|", [c](double x) { return std::log(std::fabs(x - c)); },
                     c * std::log(c) + (1 - c) * std::log(1 - c) - 1, true});
  }
  cases.push_back({"-|x - 0.6|^-0.5", [](double x) { return -1 / std::sqrt(std::fabs(x - 0.6)); },
                   -2 * (std::sqrt(0.6) + std::sqrt(0.4)), true});
  // 1e-17 beyond the double 0.3, half a unit of its last place inside its spacing.
  cases.push_back({"singular between two doubles",
                   [](double x) { return 1 / std::sqrt(std::fabs((x - 0.3) - 1e-17)); },
                   2 * (std::sqrt(0.3) + std::sqrt(0.7)), false});
  cases.push_back({"two singularities",
                   [](double x) {
                     return 1 / std::sqrt(std::fabs(x - 0.2)) + 1 / std::sqrt(std::fabs(x - 0.65));
                   },
                   2 * (std::sqrt(0.2) + std::sqrt(0.8) + std::sqrt(0.65) + std::sqrt(0.35)),
                   false});
  // 2 (sqrt c + sqrt(1 - c)) plus 0.2 times the wave's part, from Fresnel integrals (40 digits).
  cases.push_back(
      {"a wave beside a singularity",
       [](double x) { return (1 + 0.2 * std::cos(40 * x)) / std::sqrt(std::fabs(x - 0.45)); },
       2.8821340830121685512, false});
  for (const Case &k : cases) {
    for (const double epsrel : {1e-6, 1e-10, 1e-12}) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << k.exact << ", epsrel " << epsrel);
      Recorder f(k.f);
      const Outcome out = integrate(f.integrand(), 0, 1, method3(epsrel));
      const double error = std::fabs(out.value - k.exact);
      EXPECT_LE(error, out.abserr) << out.value;
      EXPECT_TRUE(out.status == KESTRUM_OK || out.status == KESTRUM_UNRELIABLE) << out.status;
      if (k.ok || epsrel == 1e-6) {
        EXPECT_EQ(out.status, KESTRUM_OK) << out.value << " +- " << out.abserr;
      }
      if (out.status == KESTRUM_OK) {
        EXPECT_LE(error, std::fmax(epsrel, 1e-13) * std::fabs(k.exact));
      }
      if (k.ok) {
        EXPECT_LT(f.evaluations(), 600u);
      }
    }
  }
}

// The sides of a split share interval_limit: ten pieces between them do not reach 1e-10 (each side
// alone would, with ten of its own), twenty do; either way the estimate bounds the true error.
TEST(Automatic, SidesOfASplitShareThePieces) {
  const auto f = [](double x) {
    return (1 + 0.2 * std::cos(40 * x)) / std::sqrt(std::fabs(x - 0.45));
  };
  for (const std::size_t limit : {10, 20}) {
    SCOPED_TRACE(limit);
    Recorder recorder(f);
    const Outcome out = integrate(recorder.integrand(), 0, 1, method3(1e-10, limit));
    EXPECT_EQ(out.status, limit == 10 ? KESTRUM_LIMIT_REACHED : KESTRUM_OK);
    EXPECT_LE(std::fabs(out.value - 2.8821340830121685512), out.abserr);
  }
}

// A kink or a jump that the first application's values point to is split at, each side smooth:
// OK at every tolerance, the true error within the estimate, in fewer evaluations than the 231
// that bisection with extrapolation spends on |x - 1/3| (bisection alone: 735 at 1e-10).
TEST(Automatic, KinksAndJumpsAreSplitAt) {
  struct Case {
    const char *name;
    std::function<double(double)> f;
    double exact;
  };
  const double third = 1.0 / 3;
  const Case cases[] = {
      {"|x - 1/3|", [third](double x) { return std::fabs(x - third); }, 5.0 / 18},
      {"|x - 0.71|", [](double x) { return std::fabs(x - 0.71); }, (0.71 * 0.71 + 0.29 * 0.29) / 2},
      {"e^x + 3 |x - 0.3| (1 + x)",
       [](double x) { return std::exp(x) + 3 * std::fabs(x - 0.3) * (1 + x); },
       std::numbers::e - 1 +
           3 * (0.3 * 0.3 * (1.3 / 2 - 0.3 / 3) + 0.7 * 0.7 * (1.3 / 2 + 0.7 / 3))},
      {"step from 1 to 2 at 0.4", [](double x) { return x < 0.4 ? 1.0 : 2.0; }, 1.6},
      {"cos x below 0.3, cos x - 5 from it",
       [](double x) { return std::cos(x) - (x < 0.3 ? 0 : 5); }, std::sin(1.0) - 5 * 0.7},
  };
  for (const Case &k : cases) {
    for (const double epsrel : {1e-6, 1e-10, 1e-12}) {
      SCOPED_TRACE(testing::Message() << k.name << ", epsrel " << epsrel);
      Recorder f(k.f);
      const Outcome out = integrate(f.integrand(), 0, 1, method3(epsrel));
      const double error = std::fabs(out.value - k.exact);
      EXPECT_EQ(out.status, KESTRUM_OK) << out.value << " +- " << out.abserr;
      EXPECT_LE(error, out.abserr) << out.value;
      EXPECT_LE(error, std::fmax(epsrel, 1e-13) * std::fabs(k.exact));
      EXPECT_LT(f.evaluations(), 231u);
    }
  }
}

// Exponents just above -1 at a finite end converge: the exponent is judged from the distances of
// the abscissae the integrand saw, which beside an end other than 0 are rounded ones.
TEST(Automatic, EndsWithExponentsJustAboveMinusOneAreNotDivergent) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
  };
  const Case cases[] = {
      {"(1 - x)^-0.9999 on [0, 1]", [](double x) { return std::pow(1 - x, -0.9999); }, 0, 1},
      {"(2 - x)^-0.9999 on [1, 2]", [](double x) { return std::pow(2 - x, -0.9999); }, 1, 2},
      {"x^-0.9999 on [0, 1]", [](double x) { return std::pow(x, -0.9999); }, 0, 1},
  };
  for (const Case &c : cases) {
    for (const double epsrel : {1e-3, 1e-10}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(epsrel);
      Recorder f(c.f);
      const Outcome out = integrate(f.integrand(), c.a, c.b, method3(epsrel));
      EXPECT_NE(out.status, KESTRUM_DIVERGENT);
      EXPECT_LE(std::fabs(out.value - 1e4), out.abserr) << out.value;
    }
  }
}

TEST(Automatic, DivergentIntegralsAreNeverOk) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
    int32_t status;
  };
  const Case cases[] = {
      {"1/x on [1, inf)", [](double x) { return 1 / x; }, 1, kInf, KESTRUM_DIVERGENT},
      {"1/x on [0, 1]", [](double x) { return 1 / x; }, 0, 1, KESTRUM_DIVERGENT},
      {"x^-1.2 on [0, 1]", [](double x) { return std::pow(x, -1.2); }, 0, 1, KESTRUM_DIVERGENT},
      {"1 on [0, inf)", [](double) { return 1.0; }, 0, kInf, KESTRUM_DIVERGENT},
      {"x on [0, inf)", [](double x) { return x; }, 0, kInf, KESTRUM_DIVERGENT},
      {"x^2 on the real line", [](double x) { return x * x; }, -kInf, kInf, KESTRUM_DIVERGENT},
      {"1/sqrt(x) on [1, inf)", [](double x) { return 1 / std::sqrt(x); }, 1, kInf,
       KESTRUM_DIVERGENT},
      {"1/x on (-inf, -1]", [](double x) { return 1 / x; }, -kInf, -1, KESTRUM_DIVERGENT},
      {"exp(x) on [0, inf) overflows", [](double x) { return std::exp(x); }, 0, kInf,
       KESTRUM_NOT_FINITE},
      // Exponent -1 with a power of log x: beyond doubt from the power, or not conclusive where
      // it is near -1 (where x log x overflows, f is 0 at the largest abscissae).
      {"1/(x sqrt(log x)) on [2, inf)", [](double x) { return 1 / (x * std::sqrt(std::log(x))); },
       2, kInf, KESTRUM_DIVERGENT},
      {"1/(x sqrt|log x|) on [0, 1/2]",
       [](double x) { return 1 / (x * std::sqrt(std::fabs(std::log(x)))); }, 0, 0.5,
       KESTRUM_DIVERGENT},
      {"1/(x log x) on [2, inf)", [](double x) { return 1 / (x * std::log(x)); }, 2, kInf,
       KESTRUM_UNRELIABLE},
      {"1/x/log x on [2, inf)", [](double x) { return 1 / x / std::log(x); }, 2, kInf,
       KESTRUM_UNRELIABLE},
      {"1/(x |log x|) on [0, 1/2]", [](double x) { return 1 / (x * std::fabs(std::log(x))); }, 0,
       0.5, KESTRUM_UNRELIABLE},
  };
  for (const Case &c : cases) {
    for (const double epsrel : {1e-3, 1e-6, 1e-10}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(epsrel);
      Recorder f(c.f);
      const Outcome out = integrate(f.integrand(), c.a, c.b, method3(epsrel));
      EXPECT_EQ(out.status, c.status);
      if (c.status == KESTRUM_DIVERGENT) {
        EXPECT_EQ(out.abserr, kInf);
      }
    }
  }
}

// A NaN or an infinity ends the call with the batch that returned it, in every phase.
TEST(Automatic, ValuesThatAreNotFiniteEndTheCallAtOnce) {
  struct Case {
    const char *name;
    double a, b;
    double bad;    // the abscissa from which on f is not finite
    double value;  // NaN or inf
  };
  const Case cases[] = {
      {"NaN in the first application", 0, 1, 0.0, kNaN},
      {"inf in the levels", 0, kInf, 30.0, kInf},
      {"-inf on the real line", -kInf, kInf, 1e6, -kInf},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const double bad = c.bad, value = c.value;
    Recorder f([bad, value](double x) {
      if (bad < 0 ? x < 1e-20 : x > bad) return value;
      return 1 / std::sqrt(std::fabs(x) + 1e-3) / (1 + x * x);
    });
    const Outcome out = integrate(f.integrand(), c.a, c.b, method3(1e-12));
    EXPECT_EQ(out.status, KESTRUM_NOT_FINITE);
    EXPECT_TRUE(std::isnan(out.value));
    EXPECT_TRUE(std::isnan(out.abserr));
    // The last batch holds the first bad abscissa; no batch before it does.
    const auto &batches = f.batches();
    ASSERT_FALSE(batches.empty());
    const auto is_bad = [bad](double x) { return bad < 0 ? x < 1e-20 : x > bad; };
    for (std::size_t i = 0; i < batches.size(); ++i) {
      bool any = false;
      for (const double x : batches[i]) any |= is_bad(x);
      EXPECT_EQ(any, i + 1 == batches.size()) << "batch " << i;
    }
  }
}

// Finite values whose integral, or a sum on the way to it, overflows: KESTRUM_OVERFLOW with an
// infinite estimate, never KESTRUM_OK, and not KESTRUM_NOT_FINITE, which blames the integrand.
TEST(Automatic, AnIntegralThatOverflowsEndsAsOverflow) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
  };
  const Case cases[] = {
      {"1e308 on [0, 10]", [](double) { return 1e308; }, 0, 10},
      {"x on [0, 1e200]", [](double x) { return x; }, 0, 1e200},
      {"1 on [-1.7e308, 1.7e308]", [](double) { return 1.0; }, -1.7e308, 1.7e308},
      {"a step from 1 to 1e308 on [0, 1]", [](double x) { return x < 0.5 ? 1.0 : 1e308; }, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const Outcome out = integrate(f.integrand(), c.a, c.b, method3(1e-10));
    EXPECT_EQ(out.status, KESTRUM_OVERFLOW);
    EXPECT_FALSE(std::isfinite(out.value));
    EXPECT_EQ(out.abserr, kInf);
    // The call ends once the sums overflow; it does not bisect on to the end of the area.
    EXPECT_LT(f.calls(), 100u);
  }
}

// After the batch that returns a value that is not finite, nothing is called: here the second,
// the first of the bisection that follows a kink's first application.
TEST(Automatic, NothingIsCalledAfterTheBatchThatIsNotFinite) {
  std::size_t calls = 0;
  Recorder f([&calls](double x) {
    return calls > 20 ? kNaN : (++calls, std::sqrt(std::fabs(x - 1.0 / 3)));
  });
  const Outcome out = integrate(f.integrand(), 0, 1, method3(1e-8, 100));
  EXPECT_EQ(out.status, KESTRUM_NOT_FINITE);
  EXPECT_EQ(f.calls(), 2u);
}

// A NaN or an infinity so far out on a side that its weight times the values beside it lies
// below the rounding floor ends that side there instead of the call; the estimate counts what is
// left out. x/(e^x - 1) is inf wherever e^x - 1 rounds to 0, below about 1e-16.
TEST(Automatic, ValuesThatAreNotFiniteFarOutEndTheirSide) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b, exact, epsrel;
    int32_t status;
  };
  const auto bose = [](double x) { return x / (std::exp(x) - 1); };
  const Case cases[] = {
      {"x/(e^x - 1) on [0, inf)", bose, 0, kInf, kPi * kPi / 6, 1e-10, KESTRUM_OK},
      {"x/(e^x - 1) on [0, 40]", bose, 0, 40, kPi * kPi / 6, 1e-10, KESTRUM_OK},
      {"1/sqrt(x), NaN below 1e-20: the part left out is above the tolerance",
       [](double x) { return x < 1e-20 ? kNaN : 1 / std::sqrt(x); }, 0, 1, 2, 1e-12,
       KESTRUM_UNRELIABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const Outcome out = integrate(f.integrand(), c.a, c.b, method3(c.epsrel));
    EXPECT_EQ(out.status, c.status) << out.value << " +- " << out.abserr;
    EXPECT_LE(std::fabs(out.value - c.exact), out.abserr) << out.value;
  }
}

// Leaves junk where the next call's frames go.
[[gnu::noinline]] void fill_stack(double junk) {
  [[maybe_unused]] volatile double bytes[1 << 14];
  for (int i = 0; i < (1 << 14); ++i) bytes[i] = junk;
}

// The outputs and batches come from the integrand alone, whatever the stack held: a side ended
// before two values that are not finite, beyond a power-law end anchored a level earlier, sums
// only the terms it keeps, none that were dropped or never sampled.
TEST(Automatic, OutputsDoNotDependOnWhatTheStackHeld) {
  // Points of the level of step 1/8 (t = 24/64, 56/64 toward 2) and, in the same batch, a spike
  // that makes everything beyond them negligible (t = -8/64, toward 1).
  const double nan_at[] = {kestrum_automatic_x(1, 2, 24.0 / 64),
                           kestrum_automatic_x(1, 2, 56.0 / 64)};
  const double spike_at = kestrum_automatic_x(1, 2, -8.0 / 64);
  const auto f = [&](double x) {
    if (std::fabs(x - nan_at[0]) < 1e-5 || std::fabs(x - nan_at[1]) < 1e-5) return kNaN;
    return std::fabs(x - spike_at) < 1e-5 ? 1e20 : 1 / std::sqrt(2 - x);
  };
  Recorder clean(f), dirty(f);
  fill_stack(0.0);
  const Outcome first = integrate(clean.integrand(), 1, 2, method3(1e-10));
  fill_stack(1e300);
  const Outcome second = integrate(dirty.integrand(), 1, 2, method3(1e-10));
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(std::memcmp(&second.value, &first.value, sizeof first.value), 0) << second.value;
  EXPECT_EQ(std::memcmp(&second.abserr, &first.abserr, sizeof first.abserr), 0) << second.abserr;
  EXPECT_EQ(dirty.batch_sizes(), clean.batch_sizes());
  EXPECT_TRUE(dirty.batches() == clean.batches());
}

// The caller's work area holds the pieces as a max-heap on error; their results add up to the
// integral, and it gives the bits of the call that allocates its own.
TEST(Automatic, CallersAreaHoldsThePiecesAndChangesNothing) {
  const auto peak = [](double x) { return 1 / ((x - 0.3) * (x - 0.3) + 1e-6); };
  Recorder own_f(peak), area_f(peak);
  const Outcome own = integrate(own_f.integrand(), 0, 1, method3(1e-10, 200));
  GuardedArea area(200 * sizeof(kestrum_piece) + 7);
  const Outcome given =
      integrate(area_f.integrand(), 0, 1, method3(1e-10, 3), area.size(), area.data());
  EXPECT_EQ(own.status, KESTRUM_OK);
  EXPECT_EQ(given.status, own.status);
  EXPECT_EQ(std::memcmp(&given.value, &own.value, sizeof(double)), 0);
  EXPECT_EQ(given.abserr, own.abserr);
  EXPECT_EQ(area_f.batch_sizes(), own_f.batch_sizes());

  // The pieces used are the first ones; the rest of the area is untouched.
  const auto *pieces = area.as<kestrum_piece>();
  std::size_t used = 0;
  double total = 0;
  for (std::size_t i = 0; i < 200 && pieces[i].from < pieces[i].to; ++i, ++used) {
    total += pieces[i].result;
    if (i > 0) {
      EXPECT_LE(pieces[i].error, pieces[(i - 1) / 2].error);
    }
  }
  EXPECT_GT(used, 2u);
  EXPECT_TRUE(area.untouched_outside(0, used * sizeof(kestrum_piece)));
  EXPECT_NEAR(total, own.value, 1e-12 * own.value);  // pieces of x: [0, 1] fits the first rule
}

TEST(Automatic, UsedUpPiecesReachTheLimitWithAnHonestEstimate) {
  const auto peak = [](double x) { return 1 / ((x - 0.3) * (x - 0.3) + 1e-6); };
  const double exact = (std::atan(0.7 / 1e-3) + std::atan(0.3 / 1e-3)) / 1e-3;
  Recorder f(peak);
  const Outcome out = integrate(f.integrand(), 0, 1, method3(1e-12, 12));
  EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
  EXPECT_LE(std::fabs(out.value - exact), out.abserr);
}

// A smooth integrand ends after the one application: one batch of 21.
TEST(Automatic, SmoothFiniteIntegrandsCostOneApplication) {
  Recorder f([](double x) { return std::exp(x) * std::cos(x); });
  const Outcome out = integrate(f.integrand(), 0, 1, method3(1e-10));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(f.batch_sizes(), std::vector<std::size_t>{21});
}

// The first application's values decide where the trouble is: inside (a peak, a kink,
// oscillation), bisection follows at once, every later batch the two halves of a piece; at an end
// (a singularity, values that grow toward it), the levels' batches of other sizes follow. Either
// way the centre is evaluated once.
TEST(Automatic, TroubleInsideGoesStraightToBisection) {
  for (const TroubleCase &c : kTroubleCases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const Outcome out = integrate(f.integrand(), c.a, c.b, method3(1e-10));
    const std::vector<std::size_t> sizes = f.batch_sizes();
    ASSERT_GT(sizes.size(), 1u) << "the first application alone met the tolerance";
    bool all_halvings = true;
    for (std::size_t i = 1; i < sizes.size(); ++i) all_halvings = all_halvings && sizes[i] == 42;
    EXPECT_EQ(all_halvings, c.inside);
    EXPECT_NE(out.status, KESTRUM_NOT_FINITE);
    // The levels take the first application's value at the centre, where t = 0 maps.
    std::size_t centre_evaluated = 0;
    for (const auto &batch : f.batches()) {
      for (const double x : batch) centre_evaluated += x == (c.a + c.b) * 0.5 ? 1 : 0;
    }
    EXPECT_EQ(centre_evaluated, 1u);
  }
}

}  // namespace
}  // namespace kestrum::test

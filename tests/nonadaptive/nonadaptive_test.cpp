// Method 0: the three stages, their batches, their ends and the argument tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "kestrum.h"
#include "machine.h"
#include "rules/tables.h"
#include "support/recorder.h"

namespace kestrum::test {
namespace {

// Runs method 0 and reads its progress from the batches a Recorder saw: 21 points first, then 22
// and 44 new ones, which make rules of 43 and 87 points. A run stops at the first stage that meets
// the tolerance, so the list of batch sizes tells which stage decided. The tests check where runs
// end, how the points are ordered, and which arguments are refused before the first batch. NaN
// arguments are a separate group: they are not refused.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

kestrum_options method0(double epsabs, double epsrel) {
  return make_options(KESTRUM_METHOD_NONADAPTIVE, epsabs, epsrel);
}

TEST(Nonadaptive, SquareConvergesAtTwentyOnePointsWithTheFloorAsError) {
  Recorder f([](double x) { return x * x; });
  const Outcome out = integrate(f.integrand(), 0, 1, method0(0, 1e-10));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(f.batch_sizes(), std::vector<std::size_t>{21});
  // Doubles near 1/3 are about 5.6e-17 apart, so this allows an error of one unit in the last
  // place and no more.
  EXPECT_NEAR(out.value, 1.0 / 3.0, 1e-16);
  EXPECT_NEAR(out.abserr, 3.7e-15, 0.05e-15);  // 50 eps * resabs, resabs = 1/3
}

TEST(Nonadaptive, CosineNeedsExactlyTheFortyThreePointStage) {
  Recorder f([](double x) { return std::cos(10 * x); });
  const Outcome out = integrate(f.integrand(), -1, 1, method0(0, 1e-10));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(f.batch_sizes(), (std::vector<std::size_t>{21, 22}));
  // The antiderivative is sin(10x) / 10, which between -1 and 1 gives 2 * sin(10) / 10.
  EXPECT_NEAR(out.value, 0.2 * std::sin(10.0), 1e-15);
  std::set<double> first(f.batches()[0].begin(), f.batches()[0].end());
  for (double x : f.batches()[1]) EXPECT_EQ(first.count(x), 0u) << x;
}

// The slope of the root is infinite at 0, which keeps convergence slow. The tolerance is 1e-8 *
// 2/3, about 6.7e-9, and the estimate stays above 5e-7 after 87 points, hence the limit status.
// The value itself is much closer than its estimate says, within 2e-8.
TEST(Nonadaptive, RootRunsAllStagesToTheLimit) {
  Recorder f([](double x) { return std::sqrt(x); });
  const Outcome out = integrate(f.integrand(), 0, 1, method0(0, 1e-8));
  EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
  EXPECT_EQ(f.batch_sizes(), (std::vector<std::size_t>{21, 22, 44}));
  EXPECT_NEAR(out.value, 2.0 / 3.0, 2e-8);
  EXPECT_GT(out.abserr, 5e-7);
  EXPECT_LT(out.abserr, 9e-7);
  EXPECT_GE(out.abserr, std::fabs(out.value - 2.0 / 3.0));
  std::set<double> all;
  for (const auto &batch : f.batches()) all.insert(batch.begin(), batch.end());
  EXPECT_EQ(all.size(), 87u);  // no abscissa evaluated twice
}

TEST(Nonadaptive, LaterBatchesArePlusHalfThenMinusHalf) {
  Recorder f([](double x) { return std::sqrt(x); });
  const double a = 0.0, b = 1.0, mid = (a + b) * 0.5, h = (b - a) * 0.5;
  integrate(f.integrand(), a, b, method0(0, 1e-12));
  // An assertion that ends the test, because the next lines index the second and third batches.
  ASSERT_EQ(f.calls(), 3u);
  const std::vector<double> &x43 = f.batches()[1], &x87 = f.batches()[2];
  for (int k = 0; k < 11; ++k) {
    // The comparison is exact. Here mid and h are both 0.5, so the product is exact and only the
    // addition rounds.
    EXPECT_EQ(x43[k], mid + h * rules::kX3[k]);
    EXPECT_EQ(x43[11 + k], mid - h * rules::kX3[k]);
  }
  for (int k = 0; k < 22; ++k) {
    EXPECT_EQ(x87[k], mid + h * rules::kX4[k]);
    EXPECT_EQ(x87[22 + k], mid - h * rules::kX4[k]);
  }
}

// Exchanging the limits changes the sign of the half width, so the plus half of one run is the
// minus half of the other. Value, estimate and status are compared exactly, which means a change
// that treats the two halves differently in the sums can fail here.
TEST(Nonadaptive, ReversedLimitsNegateExactlyWithMirroredBatches) {
  for (double epsrel : {1e-3, 1e-10, 1e-13}) {  // ending at each of the three stages
    SCOPED_TRACE(epsrel);
    const auto g = [](double x) { return std::exp(-x) * std::sin(7 * x); };
    Recorder forward(g), backward(g);
    const Outcome f = integrate(forward.integrand(), 0.5, 3, method0(0, epsrel));
    const Outcome r = integrate(backward.integrand(), 3, 0.5, method0(0, epsrel));
    EXPECT_EQ(r.value, -f.value);
    EXPECT_EQ(r.abserr, f.abserr);
    EXPECT_EQ(r.status, f.status);
    ASSERT_EQ(forward.batch_sizes(), backward.batch_sizes());
    for (std::size_t i = 0; i < forward.calls(); ++i) {
      const std::vector<double> &x = forward.batches()[i], &y = backward.batches()[i];
      // The first batch has 21 points: two halves of ten, with index 20 left out of the
      // comparison. The later batches split evenly into 11 and 22.
      const std::size_t half = i == 0 ? 10 : x.size() / 2;
      for (std::size_t j = 0; j < half; ++j) {
        EXPECT_EQ(x[j], y[j + half]);
        EXPECT_EQ(x[j + half], y[j]);
      }
    }
  }
}

// There is no shortcut for an empty range: one batch is still evaluated, all of it at 2.5. The
// integrand is 7.25 there, so the zero result comes from the width. The error of 0 must count as
// meeting a relative tolerance that is 0 as well.
TEST(Nonadaptive, EqualLimitsGiveZeroAtOnce) {
  Recorder f([](double x) { return x * x + 1; });
  const Outcome out = integrate(f.integrand(), 2.5, 2.5, method0(0, 1e-10));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(out.value, 0.0);
  EXPECT_EQ(out.abserr, 0.0);
  ASSERT_EQ(f.calls(), 1u);
  for (double x : f.batches()[0]) EXPECT_EQ(x, 2.5);
}

// The tolerances are refused when epsabs is not positive and epsrel is at most 50 eps, about
// 1.11e-14. The bound itself is still refused; the next double above it is accepted in the test
// that follows.
TEST(Nonadaptive, RefusedArgumentsWriteZerosAndCallNothing) {
  struct Case {
    const char *name;
    double a, b, epsabs, epsrel;
  };
  const Case cases[] = {
      {"a = -inf", -kInf, 1, 0, 1e-10},
      {"a = +inf", kInf, 1, 0, 1e-10},
      {"b = +inf", 0, kInf, 0, 1e-10},
      {"b = -inf", 0, -kInf, 0, 1e-10},
      {"epsrel = 50 eps", 0, 1, 0, kFiftyEps},
      {"negative epsabs, tiny epsrel", 0, 1, -1, 1e-15},
      {"both zero", 0, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f([](double x) { return x; });
    const Outcome out = integrate(f.integrand(), c.a, c.b, method0(c.epsabs, c.epsrel));
    EXPECT_EQ(out.status, KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(f.calls(), 0u);
  }
}

// The first case is tight: for x * x on [0, 1] the error floor is 50 eps times 1/3, and the
// tolerance is a hair more than that, so one batch still suffices. The last shows that a positive
// epsabs makes an epsrel of 0 acceptable.
TEST(Nonadaptive, AcceptedToleranceEdges) {
  struct Case {
    const char *name;
    double epsabs, epsrel;
  };
  const Case cases[] = {
      {"epsrel just above 50 eps", 0, std::nextafter(kFiftyEps, 1.0)},
      {"epsrel 1.2e-14", 0, 1.2e-14},
      {"negative epsabs, relative tolerance counts", -1, 1e-10},
      {"positive epsabs, zero epsrel", 1e-10, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f([](double x) { return x * x; });
    const Outcome out = integrate(f.integrand(), 0, 1, method0(c.epsabs, c.epsrel));
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_NEAR(out.value, 1.0 / 3.0, 1e-15);
    EXPECT_EQ(f.calls(), 1u);
  }
}

// Comparisons with NaN are false, so such a call passes the argument tests and then never meets
// its tolerance, running through all three batches. A NaN limit spoils the abscissae and so the
// result; a NaN epsabs spoils only the decision, and the value stays a number.
TEST(Nonadaptive, NaNsNeverConverge) {
  struct Case {
    const char *name;
    double a, b, epsabs, epsrel;
    bool nan_result;
  };
  const Case cases[] = {
      {"NaN lower limit", kNaN, 1, 0, 1e-10, true},
      {"NaN upper limit", 0, kNaN, 0, 1e-10, true},
      {"NaN epsabs", 0, 1, kNaN, 1e-10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f([](double x) { return x * x; });
    const Outcome out = integrate(f.integrand(), c.a, c.b, method0(c.epsabs, c.epsrel));
    EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
    EXPECT_EQ(f.batch_sizes(), (std::vector<std::size_t>{21, 22, 44}));
    EXPECT_EQ(std::isnan(out.value), c.nan_result);
    EXPECT_EQ(std::isnan(out.abserr), c.nan_result);
  }
}

// The counterpart of the NaN epsabs case, with the opposite outcome. std::max(x, y) has the same
// asymmetry, returning its first argument when either is NaN, so the order of the operands matters
// when the two tolerances are combined.
TEST(Nonadaptive, NaNEpsrelLeavesTheAbsoluteToleranceToDecide) {
  Recorder f([](double x) { return x * x; });
  const Outcome out = integrate(f.integrand(), 0, 1, method0(1e-12, kNaN));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(f.calls(), 1u);
}

TEST(Nonadaptive, NaNValuesRunAllStages) {
  Recorder f([](double x) { return x > 0.9 ? kNaN : x; });
  const Outcome out = integrate(f.integrand(), 0, 1, method0(1e-3, 1e-3));
  EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
  EXPECT_EQ(f.calls(), 3u);
  EXPECT_TRUE(std::isnan(out.value));
}

// The extra options are set to 999 and 0, and the work area is declared as 3 bytes, to show that
// method 0 does not judge them. All eight bytes of the buffer are checked, including those past
// the declared size.
TEST(Nonadaptive, IgnoresWorkAreaAndRuleOptions) {
  Recorder f([](double x) { return std::cos(10 * x); });
  kestrum_options options = method0(0, 1e-10);
  options.rule_points = 999;
  options.interval_limit = 0;
  unsigned char work[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const Outcome out = integrate(f.integrand(), -1, 1, options, 3, work);
  EXPECT_EQ(out.status, KESTRUM_OK);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(work[i], i + 1);
}

TEST(Nonadaptive, FortyThreeAndEightySevenPointStagesIntegratePolynomials) {
  // Degree 64 needs the 43-point stage (exact to 65); degree 130 the 87-point one (to 131).
  for (int degree : {64, 130}) {
    SCOPED_TRACE(degree);
    Recorder f([degree](double x) { return std::pow(x, degree); });
    const Outcome out = integrate(f.integrand(), -1, 1, method0(0, 1e-13));
    // The exact integral is 2 / (degree + 1), so 2/65 and 2/131.
    EXPECT_NEAR(out.value, 2.0 / (degree + 1), 1e-15);
  }
}

}  // namespace
}  // namespace kestrum::test

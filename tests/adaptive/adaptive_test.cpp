// Method 1: preconditions, work-area rules, the bisection loop's ends and their precedence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "kestrum.h"
#include "machine.h"
#include "rules/kronrod.h"
#include "subinterval_heap.h"
#include "support/guarded_area.h"
#include "support/recorder.h"
#include "support/staged_wave.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Options for method 1 with the 21-point rule and room for 1000 intervals, so that a test spells
// out only what it is about. The absolute tolerance comes first.
kestrum_options method1(double epsabs, double epsrel, int64_t rule_points = 21,
                        std::size_t interval_limit = 1000) {
  return make_options(KESTRUM_METHOD_ADAPTIVE, epsabs, epsrel, rule_points, interval_limit);
}

// Its slope is unbounded at 0, so a tight tolerance is not met there and the loop keeps bisecting
// until something else stops it. It is even, which gives equal errors on the halves of [-1, 1].
double rough(double x) { return std::sqrt(std::fabs(x)); }

TEST(Adaptive, RefusedPreconditionsCallNothingAndLeaveTheAreaUntouched) {
  struct Case {
    const char *name;
    kestrum_options options;
    std::size_t work_size;  // with a caller's area
    int32_t status;
  };
  // The smallest number of 32-byte records whose size in bytes no longer fits. With a 64-bit
  // size_t it is 2^59, and 2^59 * 32 = 2^64 wraps to 0.
  const std::size_t too_many = std::numeric_limits<std::size_t>::max() / 32 + 1;
  // 320 bytes hold ten records, so in those cases the area itself is no ground for refusal; 31
  // bytes are one short of a single record. In the last case the oversized limit would give
  // KESTRUM_NO_MEMORY if it were used, so KESTRUM_BAD_ARGUMENT shows that a caller's area replaces
  // it.
  const Case cases[] = {
      {"epsrel = 50 eps", method1(0, kFiftyEps), 320, KESTRUM_BAD_ARGUMENT},
      {"area of 31 bytes", method1(0, 1e-10), 31, KESTRUM_BAD_ARGUMENT},
      {"empty area and no limit", method1(0, 1e-10, 21, 0), 0, KESTRUM_BAD_ARGUMENT},
      {"rule 20", method1(0, 1e-10, 20), 320, KESTRUM_BAD_ARGUMENT},
      {"rule -21", method1(0, 1e-10, -21), 320, KESTRUM_BAD_ARGUMENT},
      {"rule 62", method1(0, 1e-10, 62), 320, KESTRUM_BAD_ARGUMENT},
      {"tolerance before rule", method1(0, 0, 20), 320, KESTRUM_BAD_ARGUMENT},
      {"oversized limit ignored with an area, rule refused", method1(0, 1e-10, 7, too_many), 320,
       KESTRUM_BAD_ARGUMENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(rough);
    GuardedArea area(c.work_size);
    const Outcome out = integrate(f.integrand(), 0, 1, c.options, area.size(), area.data());
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(f.calls(), 0u);
    EXPECT_TRUE(area.untouched());
  }
}

TEST(Adaptive, RefusedPreconditionsWithoutAnArea) {
  struct Case {
    const char *name;
    kestrum_options options;
    int32_t status;
  };
  // The first two huge limits overflow when multiplied by 32. The third does not: with a 64-bit
  // size_t it asks for 2^63 - 32 bytes, so here it is the allocation that has to fail. All three
  // must end in a status, without calling the integrand.
  const Case cases[] = {
      {"no limit", method1(0, 1e-10, 21, 0), KESTRUM_BAD_ARGUMENT},
      {"rule refused after allocating", method1(0, 1e-10, 20, 10), KESTRUM_BAD_ARGUMENT},
      {"byte count overflows",
       method1(0, 1e-10, 21, std::numeric_limits<std::size_t>::max() / 32 + 1), KESTRUM_NO_MEMORY},
      {"largest limit", method1(0, 1e-10, 21, std::numeric_limits<std::size_t>::max()),
       KESTRUM_NO_MEMORY},
      {"allocation too large", method1(0, 1e-10, 21, std::numeric_limits<std::size_t>::max() / 64),
       KESTRUM_NO_MEMORY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(rough);
    const Outcome out = integrate(f.integrand(), 0, 1, c.options);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(f.calls(), 0u);
  }
}

// The refusals end exactly at the boundary: the next double above 50 eps is enough, and so is any
// positive absolute tolerance with a relative one of 0. NaN passes too, since every ordered
// comparison with it is false. Only acceptance is checked, not the outcome.
TEST(Adaptive, ToleranceNeighboursOfTheBoundaryAreAccepted) {
  for (const kestrum_options &options :
       {method1(0, std::nextafter(kFiftyEps, 1.0)), method1(1e-300, 0), method1(kNaN, 0)}) {
    Recorder f([](double x) { return x * x; });
    const Outcome out = integrate(f.integrand(), 0, 1, options);
    EXPECT_NE(out.status, KESTRUM_BAD_ARGUMENT);
    EXPECT_GE(f.calls(), 1u);
  }
}

TEST(Adaptive, CallerAreaHoldsWholeRecordsOnlyAndEndsInHeapOrder) {
  Recorder f(rough);
  GuardedArea area(100);  // three records; bytes 96..99 must stay untouched
  const Outcome out = integrate(f.integrand(), 0, 1, method1(0, 1e-12), area.size(), area.data());
  EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
  // Three records allow two bisections, each adding one record and two calls: 1 + 2 * 2 = 5.
  EXPECT_EQ(f.calls(), 5u);  // first application and two bisections
  EXPECT_TRUE(area.untouched_outside(0, 96));
  const subinterval *records = area.as<subinterval>();
  double sum = 0.0, errors = 0.0, covered = 0.0;
  for (int i = 0; i < 3; ++i) {
    sum += records[i].result;
    errors += records[i].error;
    covered += records[i].b - records[i].a;
  }
  // Exact equality: the value returned is the sum of the stored records taken in their order. The
  // error gets a tolerance because the loop keeps it as a running total, which rounds differently
  // from a fresh sum.
  EXPECT_EQ(out.value, sum);
  EXPECT_NEAR(out.abserr, errors, 1e-15);
  // Bisecting [0, 1] gives widths that are powers of two, so they add up without rounding and any
  // gap or overlap would show.
  EXPECT_EQ(covered, 1.0);
  // Heap order only puts the largest error at the front; nothing is required between the second
  // and third records.
  EXPECT_GE(records[0].error, records[1].error);
  EXPECT_GE(records[0].error, records[2].error);
}

// With one record there is no room for a second half, so the loop cannot bisect at all. The single
// record must be the whole interval, and its result and error are returned unchanged.
TEST(Adaptive, CapacityOneEndsAfterTheFirstApplication) {
  Recorder f(rough);
  GuardedArea area(32);
  const Outcome out = integrate(f.integrand(), 0, 1, method1(0, 1e-12), area.size(), area.data());
  EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
  EXPECT_EQ(f.calls(), 1u);
  const subinterval &whole = *area.as<subinterval>();
  EXPECT_EQ(whole.a, 0.0);
  EXPECT_EQ(whole.b, 1.0);
  EXPECT_EQ(out.value, whole.result);
  EXPECT_EQ(out.abserr, whole.error);

  Recorder exact([](double x) { return x * x; });  // an acceptable first estimate still succeeds
  EXPECT_EQ(integrate(exact.integrand(), 0, 1, method1(0, 1e-10, 21, 1)).status, KESTRUM_OK);
}

// The second record allows one bisection, hence 1 + 2 = 3 calls, and the value is the exact sum of
// the two halves left in the area.
TEST(Adaptive, CapacityTwoEndsAfterOneBisection) {
  Recorder f(rough);
  GuardedArea area(64);
  const Outcome out = integrate(f.integrand(), 0, 1, method1(0, 1e-12), area.size(), area.data());
  EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
  EXPECT_EQ(f.calls(), 3u);
  const subinterval *records = area.as<subinterval>();
  EXPECT_EQ(out.value, 0.0 + records[0].result + records[1].result);
}

TEST(Adaptive, RoundOffLevelErrorAboveAZeroBoundIsUnreliableAtOnce) {
  // An odd integrand on [-1, 1]: the result is exactly 0, so the relative bound is 0 while the
  // error sits at its 50 eps floor.
  Recorder f([](double x) { return x; });
  const Outcome out = integrate(f.integrand(), -1, 1, method1(0, 1e-10));
  EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
  EXPECT_EQ(f.calls(), 1u);
  EXPECT_EQ(out.value, 0.0);
  Recorder probe([](double x) { return x; });
  // Applies the 21-point rule directly to the same function, so resabs is the very number the
  // method saw and the error floor of 50 eps times resabs can be compared exactly.
  const kestrum_integrand identity = probe.integrand();
  EXPECT_EQ(out.abserr, kFiftyEps * rules::integrate_qk21(&identity, -1, 1).resabs);

  Recorder g([](double x) { return x; });  // an absolute tolerance accepts the same estimate
  EXPECT_EQ(integrate(g.integrand(), -1, 1, method1(1e-12, 1e-10)).status, KESTRUM_OK);
}

// A rule of 0 points selects the default. The logarithm's singularity at 0 forces bisections, so
// the match covers a whole run: values, errors, status and all abscissae in their order.
TEST(Adaptive, RuleZeroIsTheTwentyOnePointRuleBitForBit) {
  const auto g = [](double x) { return std::log(x) * std::cos(5 * x); };
  Recorder zero(g), twenty_one(g);
  const Outcome a = integrate(zero.integrand(), 0, 2, method1(0, 1e-10, 0));
  const Outcome b = integrate(twenty_one.integrand(), 0, 2, method1(0, 1e-10, 21));
  // Compares the bytes, which is stricter than ==: it would tell 0.0 from -0.0.
  EXPECT_EQ(std::memcmp(&a.value, &b.value, sizeof(double)), 0);
  EXPECT_EQ(a.abserr, b.abserr);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(zero.batches(), twenty_one.batches());
}

TEST(Adaptive, EachRuleSendsBatchesOfItsSizeHalvesInOrder) {
  for (int64_t points : {15, 21, 31, 41, 51, 61}) {
    SCOPED_TRACE(points);
    Recorder f(rough);
    integrate(f.integrand(), 0, 1, method1(0, 1e-6, points));
    // An assertion that stops the test, because batches 0 to 2 are indexed below and do not exist
    // after fewer calls.
    ASSERT_GE(f.calls(), 3u);
    for (std::size_t size : f.batch_sizes()) EXPECT_EQ(size, static_cast<std::size_t>(points));
    // The centre is last in each batch: the whole interval, then its first and second half.
    EXPECT_EQ(f.batches()[0].back(), 0.5);
    EXPECT_EQ(f.batches()[1].back(), 0.25);
    EXPECT_EQ(f.batches()[2].back(), 0.75);
  }
}

TEST(Adaptive, EqualHalvesBisectTheSecondHalfNext) {
  Recorder f(rough);  // even on [-1, 1]: both halves have the same error estimate
  integrate(f.integrand(), -1, 1, method1(0, 1e-12, 21, 3));
  ASSERT_EQ(f.calls(), 5u);
  EXPECT_EQ(f.batches()[3].back(), 0.25);
  EXPECT_EQ(f.batches()[4].back(), 0.75);
}

// The rule is still applied once, but the zero width makes both result and error 0, which
// satisfies even a relative bound of 0.
TEST(Adaptive, EqualLimitsGiveZero) {
  Recorder f([](double) { return 4.0; });
  const Outcome out = integrate(f.integrand(), 3, 3, method1(0, 1e-10));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(out.value, 0.0);
  EXPECT_EQ(out.abserr, 0.0);
  EXPECT_EQ(f.calls(), 1u);
}

// Swapping the limits must change only the sign of the value. An error that took the sign as well
// would be negative and would pass any tolerance test.
TEST(Adaptive, ReversedLimitsTakeTheSignAndKeepTheErrorPositive) {
  const auto g = [](double x) { return 1.0 / std::sqrt(x); };
  Recorder forward(g), backward(g);
  const Outcome f = integrate(forward.integrand(), 0, 1, method1(0, 1e-10));
  const Outcome r = integrate(backward.integrand(), 1, 0, method1(0, 1e-10));
  EXPECT_EQ(f.status, KESTRUM_OK);
  EXPECT_EQ(r.status, KESTRUM_OK);
  EXPECT_NEAR(f.value, 2.0, 1e-9);
  EXPECT_NEAR(r.value, -2.0, 1e-9);
  EXPECT_GT(r.abserr, 0.0);
}

// With NaN estimates no comparison with a tolerance can hold, so only tests that do not depend on
// the values can end the loop. Here that is the width of the interval, after 1 + 2 * 46 = 93
// calls, well before the 1000 records are used up.
TEST(Adaptive, NaNEverywhereEndsAtTheSmallIntervalTestAfterFortySixBisections) {
  Recorder f([](double) { return kNaN; });
  const Outcome out = integrate(f.integrand(), 0, 1, method1(0, 1e-10));
  EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
  EXPECT_EQ(f.calls(), 1u + 2 * 46);
  EXPECT_TRUE(std::isnan(out.value));
  EXPECT_TRUE(std::isnan(out.abserr));

  // With ten records the limit comes first: nine bisections, 19 calls, and the status names the
  // limit instead.
  Recorder limited([](double) { return kNaN; });
  const Outcome small = integrate(limited.integrand(), 0, 1, method1(0, 1e-10, 21, 10));
  EXPECT_EQ(small.status, KESTRUM_LIMIT_REACHED);
  EXPECT_EQ(limited.calls(), 1u + 2 * 9);
  EXPECT_TRUE(std::isnan(small.value));
}

// Method 1 does not transform an infinite range. On [0, inf] the midpoint is infinite, and the run
// ends after one bisection; on [-inf, inf] it is NaN, and only the limit of 20 records stops the
// loop.
TEST(Adaptive, InfiniteLimits) {
  Recorder half_line([](double x) { return std::exp(-x); });
  const Outcome h = integrate(half_line.integrand(), 0, kInf, method1(0, 1e-10));
  EXPECT_EQ(h.status, KESTRUM_UNRELIABLE);  // the first midpoint is +inf
  EXPECT_EQ(half_line.calls(), 3u);

  Recorder line([](double x) { return std::exp(-x * x); });
  const Outcome l = integrate(line.integrand(), -kInf, kInf, method1(0, 1e-10, 21, 20));
  EXPECT_EQ(l.status, KESTRUM_LIMIT_REACHED);  // NaN midpoints never meet the small-interval test
}

// When the tolerance is met in the same iteration that fills the last record, success must win
// over the limit. The first run finds the error left after seven bisections, and the second asks
// for exactly that error.
TEST(Adaptive, AccuracyMetInTheLastAllowedIterationIsSuccess) {
  const auto g = [](double x) { return std::sqrt(x); };
  const std::size_t capacity = 8;
  Recorder probe(g);
  const Outcome limited = integrate(probe.integrand(), 0, 1, method1(0, 1e-12, 21, capacity));
  ASSERT_EQ(limited.status, KESTRUM_LIMIT_REACHED);
  // The same run with its final error as the absolute tolerance converges in that iteration.
  Recorder f(g);
  // The bound equals the final error, so the accuracy test must accept equality. Both runs take
  // the same path, hence the 1 + 2 * 7 = 15 calls and the identical value.
  const Outcome out = integrate(f.integrand(), 0, 1, method1(limited.abserr, 0, 21, capacity));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(f.calls(), 1 + 2 * (capacity - 1));
  EXPECT_EQ(out.value, limited.value);
}

// x plus a deterministic wobble of relative size 1e-9: bisection refines the linear part
// away but not the wobble, so the estimates stagnate while the error estimates do not shrink.
double wobbly(double x) {
  // The bit pattern of x is scrambled by shifts and a multiplication, so neighbouring abscissae
  // get unrelated offsets while the same x always gets the same one. The remainder runs from 0 to
  // 2000: 0 gives x - 1e-9, 1000 gives x and 2000 gives x + 1e-9.
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits ^= bits >> 29;
  bits *= 0xBF58476D1CE4E5B9ULL;
  bits ^= bits >> 32;
  return x + 1e-9 * (static_cast<double>(bits % 2001) - 1000.0) / 1000.0;
}

TEST(Adaptive, StagnationEndsUnreliable) {
  Recorder f(wobbly);
  const Outcome out = integrate(f.integrand(), 0, 1, method1(0, 1e-13));
  EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
  // Fewer than 20 bisections, far below the 46 that the small-interval test needs on [0, 1] in the
  // NaN test. The value stays within 1e-9 of 1/2 because no sample is off by more than that.
  EXPECT_LT(f.calls(), 1u + 2 * 20);  // the round-off counters, not the small-interval test
  EXPECT_NEAR(out.value, 0.5, 1e-9);
}

TEST(Adaptive, TooSmallIntervalWinsOverAccuracyMetInTheSameIteration) {
  // The first batch is rough; both halves are flat zero, so the first bisection meets any
  // tolerance, on an interval a few ulps wide that cannot usefully be halved.
  struct Staged {
    int calls = 0;
  } state;
  const kestrum_integrand integrand = {
      [](void *context, std::size_t n, const double *x, double *y) {
        // Only the first batch oscillates. Neighbouring doubles just above 1 differ by about
        // 2.2e-16, which the factor 1e17 turns into steps of some 22 radians, so the samples look
        // random even on this tiny interval.
        const bool first = static_cast<Staged *>(context)->calls++ == 0;
        for (std::size_t i = 0; i < n; ++i) y[i] = first ? std::sin(1e17 * x[i]) : 0.0;
      },
      &state};
  const double b = 1.0 + 64 * kEpsilon;
  const Outcome out = integrate(integrand, 1.0, b, method1(1e-300, 0));
  EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
  // An error of 0 meets the tolerance of 1e-300, yet the status above is still KESTRUM_UNRELIABLE.
  // This shows that the interval test takes precedence.
  EXPECT_EQ(out.abserr, 0.0);
  EXPECT_EQ(state.calls, 3);

  // Resetting the counter makes the next batch the rough one again; the integrand holds a pointer
  // to this state, not a copy.
  state.calls = 0;  // the same flat halves on a wide interval converge
  EXPECT_EQ(integrate(integrand, 1.0, 2.0, method1(1e-300, 0)).status, KESTRUM_OK);
}

TEST(Adaptive, RunningErrorTotalNeverGoesNegative) {
  // Two large half errors whose sum rounds down, then exactly zero errors beneath them: the
  // running total, updated by differences, ends below zero unless it is recomputed.
  for (int attempt = 0; attempt < 200; ++attempt) {
    // The scale decides how the sums round, so up to 200 are tried, from 1e6 to about 2.9e7, until
    // one gives the cancellation the test needs.
    const double scale = 1e6 * (1.0 + attempt / 7.0);
    // Predict the unmended running total from the rule applications alone.
    const WaveErrors e = wave_errors(scale);
    // The loop bisects the interval with the larger error first, so the prediction must subtract
    // the errors in that order; the other order may round differently.
    const double first = e.first_half > e.second_half ? e.first_half : e.second_half;
    const double second = e.first_half > e.second_half ? e.second_half : e.first_half;
    // Mirrors the updates by differences: the whole is replaced by its halves, then each half by
    // quarters without error. With three decimal digits, errors 9.96 and 1.07 add up to 11.0
    // instead of 11.03; subtracting them leaves 1.04 and then -0.03.
    double total = e.whole + ((e.first_half + e.second_half) - e.whole);
    total = total + (0.0 - first);
    total = total + (0.0 - second);
    if (!(total < 0.0)) continue;

    StagedWave staged{scale};
    const Outcome out = integrate(staged.integrand(), 0, 1, method1(1e-300, 0));
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_EQ(out.abserr, 0.0);  // the four quarters carry no error at all
    // Whole interval, two halves and four quarters: 1 + 2 * 3 = 7 calls. The loop must go on until
    // both halves are split, as either error alone is above the tolerance.
    EXPECT_EQ(staged.calls, 7);
    // One suitable scale proves the point. Without this return the loop would end at FAIL, which
    // reports that the situation was never produced.
    return;
  }
  FAIL() << "no scale made the running total cancel below zero";
}

TEST(Adaptive, ErrorEstimatesHoldOnClosedFormIntegrals) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b, exact;
  };
  // The exact values come from antiderivatives. For the peak, atan(x / 0.01) / 0.01 between -1 and
  // 1 gives 200 atan(100). For the last case it is x^2 sin(30x)/30 + 2x cos(30x)/900 - 2
  // sin(30x)/27000, which is 0 at x = 0, so only the terms at x = 2 remain.
  const Case cases[] = {
      {"exp on [0, 1]", [](double x) { return std::exp(x); }, 0, 1, std::numbers::e - 1},
      {"peak 1/(x^2 + 1e-4) on [-1, 1]", [](double x) { return 1 / (x * x + 1e-4); }, -1, 1,
       200 * std::atan(100.0)},
      {"1/sqrt(x) on [0, 1]", [](double x) { return 1 / std::sqrt(x); }, 0, 1, 2},
      {"log(x) on [0, 1]", [](double x) { return std::log(x); }, 0, 1, -1},
      {"sin(100x) on [0, pi]", [](double x) { return std::sin(100 * x); }, 0, std::numbers::pi, 0},
      {"cos(30x) x^2 on [0, 2]", [](double x) { return std::cos(30 * x) * x * x; }, 0, 2,
       (2 * 2 * std::sin(60.0)) / 30 + (2 * 2 * std::cos(60.0)) / 900 -
           (2 * std::sin(60.0)) / 27000},
  };
  for (const Case &c : cases) {
    for (int64_t points : {15, 21, 31, 41, 51, 61}) {
      for (double epsrel : {1e-4, 1e-8, 1e-12}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << points << " points, " << epsrel);
        Recorder f(c.f);
        const Outcome out = integrate(f.integrand(), c.a, c.b, method1(0, epsrel, points));
        // Only a success promises that the estimate bounds the error, so other endings are passed
        // over without a failure. The 6 integrals, 6 rules and 3 tolerances make 108 runs.
        if (out.status != KESTRUM_OK) continue;
        EXPECT_LE(std::fabs(out.value - c.exact), out.abserr);
      }
    }
  }
}

}  // namespace
}  // namespace kestrum::test

// Fourier-type integrals on a half-line: accuracy and cost of the levels, honest estimates where
// the answer sits at the rounding level, the finite part before the first zero, the lower
// half-line, the split where the levels alone do not converge, and values that are not finite.
// The entry that calls them refuses the arguments (tests/extended/factor_test.cpp).
#include "oscillatory/oscillatory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/recorder.h"

namespace kestrum::test {
namespace {

#include "oscillatory/references.inc"

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr OscillatingFactor kSin = OscillatingFactor::kSin;
constexpr OscillatingFactor kCos = OscillatingFactor::kCos;

OscillatoryResult integrate_with(Recorder &f, double limit, HalfLine side, OscillatingFactor factor,
                                 double frequency, double epsrel, double epsabs = 0.0) {
  const kestrum_integrand integrand = f.integrand();
  const OscillatoryProblem problem{&integrand, limit,  side, factor, frequency,
                                   epsabs,     epsrel, 1000, 0,      nullptr};
  return integrate_oscillatory(problem);
}

// Every abscissa lies in the range.
void expect_within(const Recorder &f, double lo, double hi) {
  EXPECT_TRUE(finite_and_within(f.batches(), lo, hi));
}

struct Case {
  const char *name;
  double (*f)(double);
  OscillatingFactor factor;
  double frequency, exact;
};

double inv_x(double x) { return 1 / x; }
double inv_sqrt(double x) { return 1 / std::sqrt(x); }
double inv_one_plus(double x) { return 1 / (1 + x); }
double log_inv_sqrt(double x) { return std::log(x) / std::sqrt(x); }
double x_over_one_plus_x2(double x) { return x / (1 + x * x); }

// clang-format off
const Case kFamilies[] = {
    {"1/x sin 1", inv_x, kSin, 1, kInvX_sin_1},
    {"1/x sin 10", inv_x, kSin, 10, kInvX_sin_10},
    {"1/x sin 100", inv_x, kSin, 100, kInvX_sin_100},
    {"1/x sin 1000", inv_x, kSin, 1000, kInvX_sin_1000},
    {"1/sqrt(x) sin 1", inv_sqrt, kSin, 1, kInvSqrt_sin_1},
    {"1/sqrt(x) sin 10", inv_sqrt, kSin, 10, kInvSqrt_sin_10},
    {"1/sqrt(x) sin 100", inv_sqrt, kSin, 100, kInvSqrt_sin_100},
    {"1/sqrt(x) sin 1000", inv_sqrt, kSin, 1000, kInvSqrt_sin_1000},
    {"1/sqrt(x) cos 1", inv_sqrt, kCos, 1, kInvSqrt_cos_1},
    {"1/sqrt(x) cos 10", inv_sqrt, kCos, 10, kInvSqrt_cos_10},
    {"1/sqrt(x) cos 100", inv_sqrt, kCos, 100, kInvSqrt_cos_100},
    {"1/sqrt(x) cos 1000", inv_sqrt, kCos, 1000, kInvSqrt_cos_1000},
    {"1/(1+x) sin 1", inv_one_plus, kSin, 1, kInvOnePlus_sin_1},
    {"1/(1+x) sin 10", inv_one_plus, kSin, 10, kInvOnePlus_sin_10},
    {"1/(1+x) sin 100", inv_one_plus, kSin, 100, kInvOnePlus_sin_100},
    {"1/(1+x) sin 1000", inv_one_plus, kSin, 1000, kInvOnePlus_sin_1000},
    {"1/(1+x) cos 1", inv_one_plus, kCos, 1, kInvOnePlus_cos_1},
    {"1/(1+x) cos 10", inv_one_plus, kCos, 10, kInvOnePlus_cos_10},
    {"1/(1+x) cos 100", inv_one_plus, kCos, 100, kInvOnePlus_cos_100},
    {"1/(1+x) cos 1000", inv_one_plus, kCos, 1000, kInvOnePlus_cos_1000},
    {"log(x)/sqrt(x) sin 1", log_inv_sqrt, kSin, 1, kLogInvSqrt_sin_1},
    {"log(x)/sqrt(x) sin 10", log_inv_sqrt, kSin, 10, kLogInvSqrt_sin_10},
    {"log(x)/sqrt(x) sin 100", log_inv_sqrt, kSin, 100, kLogInvSqrt_sin_100},
    {"log(x)/sqrt(x) sin 1000", log_inv_sqrt, kSin, 1000, kLogInvSqrt_sin_1000},
    {"log(x)/sqrt(x) cos 1", log_inv_sqrt, kCos, 1, kLogInvSqrt_cos_1},
    {"log(x)/sqrt(x) cos 10", log_inv_sqrt, kCos, 10, kLogInvSqrt_cos_10},
    {"log(x)/sqrt(x) cos 100", log_inv_sqrt, kCos, 100, kLogInvSqrt_cos_100},
    {"log(x)/sqrt(x) cos 1000", log_inv_sqrt, kCos, 1000, kLogInvSqrt_cos_1000},
    {"x/(1+x^2) sin 1", x_over_one_plus_x2, kSin, 1, kXOverOnePlusX2_sin_1},
    // 7.1e-5 against an integral of |f sin| of 1.2 over the samples: the weights' low parts and
    // the compensated sum keep the error near that of f's own rounding.
    {"x/(1+x^2) sin 10", x_over_one_plus_x2, kSin, 10, kXOverOnePlusX2_sin_10},
};
// clang-format on

TEST(Oscillatory, FourierFamiliesReachFullAccuracyInAFewHundredEvaluations) {
  for (const Case &c : kFamilies) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const OscillatoryResult out =
        integrate_with(f, 0.0, HalfLine::kUpper, c.factor, c.frequency, 1e-12);
    const double error = std::fabs(out.value - c.exact);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(f.evaluations(), 330u);
    EXPECT_LE(error, out.estimate);
    EXPECT_LE(error, 1e-13 * std::fabs(c.exact));
    expect_within(f, 0.0, kInf);
  }
}

// f that decays exponentially, and a pair of poles that leaves an integral of 3e-9 against an
// integral of |f cos| of about 1: OK with a relative error of 1e-12, or an error within the
// estimate at the rounding floor, or a status that says it is not OK.
TEST(Oscillatory, ExponentialDecayAndTinyIntegralsEndHonestly) {
  // clang-format off
  const Case cases[] = {
      {"cos(20x)/(1+x^2)", [](double x) { return 1 / (1 + x * x); }, kCos, 20, kCos20OverOnePlusX2},
      {"exp(-x) cos x", [](double x) { return std::exp(-x); }, kCos, 1, kExp_cos_1},
      {"exp(-x) cos 10x", [](double x) { return std::exp(-x); }, kCos, 10, kExp_cos_10},
      {"exp(-x) cos 100x", [](double x) { return std::exp(-x); }, kCos, 100, kExp_cos_100},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const OscillatoryResult out =
        integrate_with(f, 0.0, HalfLine::kUpper, c.factor, c.frequency, 1e-12);
    const double error = std::fabs(out.value - c.exact);
    EXPECT_LE(f.evaluations(), 1000u);
    EXPECT_LE(error, out.estimate);
    if (out.status == KESTRUM_OK && error > 1e-12 * std::fabs(c.exact)) {
      EXPECT_GT(out.estimate, 1e-12 * std::fabs(c.exact)) << "OK only at the rounding floor";
    }
    expect_within(f, 0.0, kInf);
  }
}

// A half-line from an end other than 0, and how its call ends.
struct End {
  const char *name;
  double (*f)(double);
  double limit;
  HalfLine side;
  OscillatingFactor factor;
  double frequency, exact;
  int32_t status = KESTRUM_OK;
};

// The half-line at epsrel 1e-10: its status; OK within 1e-10 and the estimate, in at most 330
// evaluations; UNRELIABLE calling nothing; LIMIT_REACHED with the error within the estimate; and
// every abscissa in the range.
void expect_end(const End &c) {
  SCOPED_TRACE(c.name);
  Recorder f(c.f);
  const OscillatoryResult out = integrate_with(f, c.limit, c.side, c.factor, c.frequency, 1e-10);
  const double error = std::fabs(out.value - c.exact);
  EXPECT_EQ(out.status, c.status) << out.value;
  if (c.status == KESTRUM_OK) {
    EXPECT_LE(error, out.estimate);
    EXPECT_LE(error, 1e-10 * std::fabs(c.exact));
    EXPECT_LE(f.evaluations(), 330u);
  } else if (c.status == KESTRUM_UNRELIABLE) {
    EXPECT_EQ(out.estimate, kInf);
    EXPECT_EQ(f.calls(), 0u);
  } else if (c.status == KESTRUM_LIMIT_REACHED) {
    EXPECT_LE(error, out.estimate);
  }
  const bool upper = c.side == HalfLine::kUpper;
  expect_within(f, upper ? c.limit : -kInf, upper ? kInf : c.limit);
}

// A finite end other than 0 (the stretch before the factor's first zero goes to method 3), and
// the lower half-line by reflection: every abscissa inside the range, the error within the
// estimate.
TEST(Oscillatory, AnyFiniteEndOnEitherSide) {
  const auto inv = [](double x) { return 1 / x; };
  // clang-format off
  const End ends[] = {
      {"sin(x)/x on [1, inf)", inv, 1, HalfLine::kUpper, kSin, 1, kSinOverX_from_1},
      {"sin(x)/x on [1000, inf)", inv, 1000, HalfLine::kUpper, kSin, 1, kSinOverX_from_1000},
      {"cos(10x)/x on [2, inf)", inv, 2, HalfLine::kUpper, kCos, 10, kCos10OverX_from_2},
      {"cos(x)/(1+x^2) on [1e6, inf): the doubles there lie 1.2e-10 apart",
       [](double x) { return 1 / (1 + x * x); }, 1e6, HalfLine::kUpper, kCos, 1,
       kCosOverOnePlusX2_from_1e6},
      {"exp(-x) sin 3x on [-1.5, inf)", [](double x) { return std::exp(-x); }, -1.5,
       HalfLine::kUpper, kSin, 3, kExp_sin_3_from_minus_1_5},
      {"sin(x)/x on (-inf, -1]", inv, -1, HalfLine::kLower, kSin, 1, kSinOverX_from_1},
      {"exp(x) sin 2x on (-inf, 0]", [](double x) { return std::exp(x); }, 0, HalfLine::kLower,
       kSin, 2, -kExp_sin_2_from_0},
      {"exp(x) cos 3x on (-inf, 0.5]", [](double x) { return std::exp(x); }, 0.5,
       HalfLine::kLower, kCos, 3, kExp_cos_3_from_minus_0_5},
  };
  // clang-format on
  for (const End &e : ends) {
    SCOPED_TRACE(e.name);
    Recorder f(e.f);
    const OscillatoryResult out = integrate_with(f, e.limit, e.side, e.factor, e.frequency, 1e-10);
    const double error = std::fabs(out.value - e.exact);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(error, out.estimate);
    EXPECT_LE(error, 1e-10 * std::fabs(e.exact));
    const bool upper = e.side == HalfLine::kUpper;
    expect_within(f, upper ? e.limit : -kInf, upper ? kInf : e.limit);
  }
}

// From an end other than 0 the finite part and the levels are each held to the tolerance, but
// their sum is what must meet it: where they cancel (cos(x)/(1+x) from 1: 0.33 from the levels,
// -0.26 in all) both run once more to a tighter one, and where both sit at their rounding floors
// (sin(1000x)/(1+x) at 1e-12) the sum's floor is theirs together. KESTRUM_OK, the error within
// the estimate.
TEST(Oscillatory, FiniteEndsWhosePartsCancelMeetTheTolerance) {
  struct Start {
    double a, frequency, sin, cos;
  };
  const Start starts[] = {
      {1, 1, kInvOnePlus_sin_1_from_1, kInvOnePlus_cos_1_from_1},
      {1, 1000, kInvOnePlus_sin_1000_from_1, kInvOnePlus_cos_1000_from_1},
      {2, 1, kInvOnePlus_sin_1_from_2, kInvOnePlus_cos_1_from_2},
      {2, 1000, kInvOnePlus_sin_1000_from_2, kInvOnePlus_cos_1000_from_2},
      {5, 1, kInvOnePlus_sin_1_from_5, kInvOnePlus_cos_1_from_5},
      {5, 1000, kInvOnePlus_sin_1000_from_5, kInvOnePlus_cos_1000_from_5},
      {50, 1, kInvOnePlus_sin_1_from_50, kInvOnePlus_cos_1_from_50},
      {50, 1000, kInvOnePlus_sin_1000_from_50, kInvOnePlus_cos_1000_from_50},
  };
  for (const Start &s : starts) {
    for (const OscillatingFactor factor : {kSin, kCos}) {
      for (const double epsrel : {1e-8, 1e-12}) {
        SCOPED_TRACE(testing::Message()
                     << "[" << s.a << ", inf), w " << s.frequency
                     << (factor == kSin ? " sin" : " cos") << ", epsrel " << epsrel);
        const double exact = factor == kSin ? s.sin : s.cos;
        Recorder f(inv_one_plus);
        const OscillatoryResult out =
            integrate_with(f, s.a, HalfLine::kUpper, factor, s.frequency, epsrel);
        const double error = std::fabs(out.value - exact);
        EXPECT_EQ(out.status, KESTRUM_OK);
        EXPECT_LE(error, out.estimate);
        EXPECT_LE(error, epsrel * std::fabs(exact));
      }
    }
  }
}

// f = 0 at every sample is not resolved, as method 3 has it: KESTRUM_UNRELIABLE with an infinite
// estimate, whether a finite part (from 1) or the levels alone (the cosine from 0) saw it.
TEST(Oscillatory, AnFThatIsZeroAtEverySampleIsUnresolved) {
  for (const double limit : {0.0, 1.0}) {
    for (const OscillatingFactor factor : {kSin, kCos}) {
      SCOPED_TRACE(testing::Message() << "from " << limit << (factor == kSin ? " sin" : " cos"));
      Recorder f([](double) { return 0.0; });
      const OscillatoryResult out = integrate_with(f, limit, HalfLine::kUpper, factor, 3, 1e-10);
      EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
      EXPECT_EQ(out.value, 0.0);
      EXPECT_EQ(out.estimate, kInf);
    }
  }
}

// Far from 0 the doubles lie coarsely against the period (three a period at 1e16), at no further
// cost: the levels count the points that round onto their start, the stretch between the rounded
// zero and the exact one is added, and the probes reach far enough for 1/x to fall. Beyond 2^52
// turns of the factor the phase at the end is not exact: KESTRUM_UNRELIABLE, nothing called. Never
// KESTRUM_DIVERGENT.
TEST(Oscillatory, FarStartsReachTheirValueOrSayWhyNot) {
  const auto inv = [](double x) { return 1 / x; };
  // clang-format off
  const End cases[] = {
      {"sin(x)/x on [1e12, inf)", inv, 1e12, HalfLine::kUpper, kSin, 1, kSinOverX_from_1e12,
       KESTRUM_OK},
      {"sin(x)/x on [1e16, inf)", inv, 1e16, HalfLine::kUpper, kSin, 1, kSinOverX_from_1e16,
       KESTRUM_OK},
      {"sin(x)/x on (-inf, -1e16]", inv, -1e16, HalfLine::kLower, kSin, 1, kSinOverX_from_1e16,
       KESTRUM_OK},
      {"cos(1000x)/x on [1e12, inf)", inv, 1e12, HalfLine::kUpper, kCos, 1000,
       kCos1000OverX_from_1e12, KESTRUM_OK},
      {"cos(3x)/sqrt(x) on [1e15, inf)", [](double x) { return 1 / std::sqrt(x); }, 1e15,
       HalfLine::kUpper, kCos, 3, kCos3OverSqrtX_from_1e15, KESTRUM_OK},
      {"sin(x)/x on [1e17, inf)", inv, 1e17, HalfLine::kUpper, kSin, 1, kNaN, KESTRUM_UNRELIABLE},
      {"cos(1000x)/x on (-inf, -1e14]", inv, -1e14, HalfLine::kLower, kCos, 1000, kNaN,
       KESTRUM_UNRELIABLE},
  };
  // clang-format on
  for (const End &c : cases) expect_end(c);
}

// Near the largest doubles the distances of the far probes are lost in the rounding of the
// start: f is never sampled at the finite end, nor beyond the doubles.
TEST(Oscillatory, HugeFiniteEndsAreNeverSampled) {
  for (const double limit : {1.6e308, 0x1.6129e9bd273a8p+1021, 1e300}) {
    for (const HalfLine side : {HalfLine::kUpper, HalfLine::kLower}) {
      const double end = side == HalfLine::kUpper ? limit : -limit;
      SCOPED_TRACE(std::to_string(end));
      Recorder f([](double x) { return 1 / std::fabs(x); });
      const OscillatoryResult out = integrate_with(f, end, side, kSin, 0.15, 1e-10);
      EXPECT_NE(out.status, KESTRUM_BAD_ARGUMENT);
      for (const auto &batch : f.batches()) {
        for (const double x : batch) {
          EXPECT_TRUE(std::isfinite(x) && (side == HalfLine::kUpper ? x > end : x < end)) << x;
        }
      }
    }
  }
}

// Features of f that the levels cannot take: a kink, a peak near the start (the levels do not
// converge) and a peak beyond their reach (the far probes find it). The range is split past the
// feature, method 3 takes the part before the split.
TEST(Oscillatory, FeaturesOfFAreSplitOff) {
  struct Feature {
    const char *name;
    double (*f)(double);
    OscillatingFactor factor;
    double frequency, exact;
  };
  // clang-format off
  const Feature cases[] = {
      {"min(1, 1/x) sin x", [](double x) { return x < 1 ? 1.0 : 1 / x; }, kSin, 1,
       kMinOneInvX_sin_1},
      {"cos x / ((x - 3)^2 + 0.01)", [](double x) { return 1 / ((x - 3) * (x - 3) + 0.01); }, kCos,
       1, kPeakAt3_cos_1},
      {"cos 10x / ((x - 30)^2 + 0.01)", [](double x) { return 1 / ((x - 30) * (x - 30) + 0.01); },
       kCos, 10, kPeakAt30_cos_10},
  };
  // clang-format on
  for (const Feature &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const OscillatoryResult out =
        integrate_with(f, 0.0, HalfLine::kUpper, c.factor, c.frequency, 1e-10);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(std::fabs(out.value - c.exact), out.estimate);
    EXPECT_LE(out.estimate, 1e-10 * std::fabs(c.exact));
    expect_within(f, 0.0, kInf);
  }
}

// A half-line from far below 0 holds f's peak at 0 beyond the levels' points: a probe there finds
// it, and method 3 on the long part before the split past it ends honestly (here out of pieces).
// An f that is infinite at 0 is not finite there. Never a false KESTRUM_OK, never DIVERGENT.
TEST(Oscillatory, APeakAtZeroFarBeyondTheEndIsNotMissed) {
  const auto lorentz = [](double x) { return 1 / (1 + x * x); };
  const double whole = std::numbers::pi / std::numbers::e;
  const End cases[] = {
      {"cos(x)/(1+x^2) on [-1e6, inf)", lorentz, -1e6, HalfLine::kUpper, kCos, 1,
       whole - kCosOverOnePlusX2_from_1e6, KESTRUM_LIMIT_REACHED},
      {"cos(x)/(1+x^2) on (-inf, 1e6]", lorentz, 1e6, HalfLine::kLower, kCos, 1,
       whole - kCosOverOnePlusX2_from_1e6, KESTRUM_LIMIT_REACHED},
      {"cos(x)/(1+x^2) on [-1e16, inf)", lorentz, -1e16, HalfLine::kUpper, kCos, 1, whole,
       KESTRUM_LIMIT_REACHED},
      {"sin(x)/x on [-1e4, inf), f = 1/x", [](double x) { return 1 / x; }, -1e4, HalfLine::kUpper,
       kSin, 1, kNaN, KESTRUM_NOT_FINITE},
  };
  for (const End &c : cases) expect_end(c);
}

// An f that does not fall toward 0 at infinity leaves an integral that does not exist, although
// the levels' terms die out at the factor's zeros: never KESTRUM_OK.
TEST(Oscillatory, AnFThatDoesNotDecayIsDivergent) {
  struct Divergent {
    const char *name;
    double (*f)(double);
    OscillatingFactor factor;
  };
  const Divergent cases[] = {
      {"1 sin x", [](double) { return 1.0; }, kSin},
      {"x cos x", [](double x) { return x; }, kCos},
      {"sqrt(x) sin x", [](double x) { return std::sqrt(x); }, kSin},
      // It falls, but toward 1e-3: the partial integrals oscillate for ever.
      {"(1/x + 1e-3) sin x", [](double x) { return 1 / x + 1e-3; }, kSin},
  };
  for (const Divergent &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const OscillatoryResult out = integrate_with(f, 0.0, HalfLine::kUpper, c.factor, 1, 1e-10);
    EXPECT_EQ(out.status, KESTRUM_DIVERGENT) << out.value;
    EXPECT_EQ(out.estimate, kInf);
  }
}

// A NaN or an infinity ends the call with the batch that returned it, in the levels and in
// method 3's finite part alike.
TEST(Oscillatory, ValuesThatAreNotFiniteEndTheCallAfterTheirBatch) {
  struct Bad {
    const char *name;
    double (*f)(double);
    double limit;
  };
  const Bad cases[] = {
      {"NaN far out", [](double x) { return x > 50 ? kNaN : 1 / x; }, 0},
      {"infinity near the start", [](double x) { return x < 1e-3 ? kInf : 1 / x; }, 0},
      {"NaN before the first zero", [](double x) { return x < 3 ? kNaN : 1 / x; }, 1},
  };
  for (const Bad &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const OscillatoryResult out = integrate_with(f, c.limit, HalfLine::kUpper, kSin, 1, 1e-10);
    EXPECT_EQ(out.status, KESTRUM_NOT_FINITE);
    EXPECT_TRUE(std::isnan(out.value));
    EXPECT_TRUE(std::isnan(out.estimate));
    expect_within(f, c.limit, kInf);
    ASSERT_GT(f.calls(), 0u);
    // The last batch is the first that held a value that is not finite.
    std::size_t first_bad = f.calls();
    for (std::size_t b = 0; b < f.calls() && first_bad == f.calls(); ++b) {
      for (double x : f.batches()[b]) {
        if (!std::isfinite(c.f(x))) first_bad = b;
      }
    }
    EXPECT_EQ(first_bad + 1, f.calls());
  }
}

}  // namespace
}  // namespace kestrum::test

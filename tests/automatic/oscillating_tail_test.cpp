// Method 3 on half-lines whose tails oscillate with bounded partial integrals: the tail summed
// between sign changes and accelerated, an honest estimate, and tails that do not converge left
// unsummed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "kestrum.h"
#include "support/recorder.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

kestrum_options method3(double epsrel) {
  return make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel, 0, 1000);
}

// sin and cos of a power of x that overflows far out are taken as 0 there, where the doubles
// hold no phase anyway, so that the integrand stays finite as a caller would write it.
double sin_of(double phase) { return std::isfinite(phase) ? std::sin(phase) : 0.0; }

struct Case {
  const char *name;
  std::function<double(double)> f;
  double a, b;
  double exact;     // closed forms, from Si, Ci, Fresnel C and Gamma at 30 digits
  bool must_be_ok;  // the tail is one the accelerator settles at epsrel 1e-8 and 1e-10
};

const Case kCases[] = {
    {"sin(x)/x", [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }, 0, kInf, kPi / 2, true},
    // -cos(1) Ci(1) + sin(1) (pi/2 - Si(1))
    {"cos(x)/(1+x)", [](double x) { return std::cos(x) / (1 + x); }, 0, kInf,
     0.343377961556427032832533003858, true},
    // cos(10) (pi/2 - Si(10)) + sin(10) Ci(10); the levels alone call this one divergent
    {"sin(10x)/(1+x)", [](double x) { return std::sin(10 * x) / (1 + x); }, 0, kInf,
     0.0981910350101701687334588326304, true},
    // cos(100) (pi/2 - Si(100)) + sin(100) Ci(100)
    {"sin(100x)/(1+x)", [](double x) { return std::sin(100 * x) / (1 + x); }, 0, kInf,
     0.00999800239283996182486829038288, true},
    // sqrt(2 pi) (1/2 - C(sqrt(2/pi))), C the Fresnel integral
    {"cos(x)/sqrt(x) on [1, inf)", [](double x) { return std::cos(x) / std::sqrt(x); }, 1, kInf,
     -0.55573433848504391174169409126, true},
    // pi/2 - Si(1), toward -inf
    {"sin(x)/x on (-inf, -1]", [](double x) { return std::sin(x) / x; }, -kInf, -1,
     0.624713256427713604289968377816, true},
    // -Ci(1000): a tail that starts far from 0
    {"cos(x)/x on [1000, inf)", [](double x) { return std::cos(x) / x; }, 1000, kInf,
     -0.000826315511090682282001773882343, true},
    // cos(5) (pi/2 - Si(1)) - sin(5) Ci(1): the pieces' decay exponent sinks toward 1, not 0
    {"sin(x)/(x-5) on [6, inf)", [](double x) { return std::sin(x) / (x - 5); }, 6, kInf,
     0.500752339642442486944521409936, true},
    // -cos(0.4) Ci(299.6) - sin(0.4) (pi/2 - Si(299.6)): far out the exponent's falls slow down
    // by little from one stretch to the next
    {"cos(x)/(x-0.4) on [300, inf)", [](double x) { return std::cos(x) / (x - 0.4); }, 300, kInf,
     0.00333664825738103475185851215273, true},
    // sqrt(pi/8): a chirp, its period shrinking
    {"sin(x^2)", [](double x) { return sin_of(x * x); }, 0, kInf, 0.626657068657750125603941321203,
     false},
    // Gamma(2/3) sin(pi/3) / 3: the amplitude grows, the pieces still shrink like 1/x
    {"x sin(x^3)", [](double x) { return x * sin_of(x * x * x); }, 0, kInf,
     0.390900178421166817962179299843, false},
    // pi/2: no sign changes, a tail of 1/(2x^2) on average
    {"sin(x)^2/x^2", [](double x) { return x == 0.0 ? 1.0 : std::sin(x) * std::sin(x) / (x * x); },
     0, kInf, kPi / 2, false},
};

TEST(OscillatingTail, SumsToTheClosedFormWithinItsEstimate) {
  for (const Case &c : kCases) {
    for (const double epsrel : {1e-8, 1e-10}) {
      SCOPED_TRACE(testing::Message() << c.name << " at epsrel " << epsrel);
      Recorder f(c.f);
      const Outcome out = integrate(f.integrand(), c.a, c.b, method3(epsrel));
      EXPECT_NE(out.status, KESTRUM_DIVERGENT);
      if (c.must_be_ok) {
        EXPECT_EQ(out.status, KESTRUM_OK);
      }
      if (out.status == KESTRUM_OK) {
        EXPECT_LE(std::fabs(out.value - c.exact), out.abserr);
        EXPECT_LE(out.abserr, epsrel * std::fabs(c.exact));
      }
      EXPECT_TRUE(finite_and_within(f.batches(), std::fmin(c.a, c.b), std::fmax(c.a, c.b)));
    }
  }
}

// After bisection has filled a caller's area, a summed tail leaves only the finite part's pieces
// there, in x within the stretch before the tail, and empty records after them.
TEST(OscillatingTail, CallersAreaHoldsTheFinitePartAlone) {
  Recorder chirp([](double x) { return sin_of(x * x); });
  std::vector<kestrum_piece> area(100);
  const Outcome out = integrate(chirp.integrand(), 0, kInf, method3(1e-8),
                                area.size() * sizeof(kestrum_piece), area.data());
  ASSERT_EQ(out.status, KESTRUM_OK);
  const double first_zero = std::sqrt(kPi);
  for (const kestrum_piece &piece : area) {
    if (piece.from == 0.0 && piece.to == 0.0) continue;
    EXPECT_LE(0.0, piece.from);
    EXPECT_LT(piece.from, piece.to);
    EXPECT_LE(piece.to, first_zero * (1 + 1e-12));
  }
}

// Exchanged limits negate the summed tail, as any other result.
TEST(OscillatingTail, ExchangedLimitsNegateTheResult) {
  Recorder up([](double x) { return std::cos(x) / (1 + x); });
  Recorder down([](double x) { return std::cos(x) / (1 + x); });
  const Outcome forward = integrate(up.integrand(), 0, kInf, method3(1e-8));
  const Outcome backward = integrate(down.integrand(), kInf, 0, method3(1e-8));
  ASSERT_EQ(forward.status, KESTRUM_OK);
  EXPECT_EQ(backward.status, KESTRUM_OK);
  EXPECT_EQ(backward.value, -forward.value);
  EXPECT_EQ(backward.abserr, forward.abserr);
}

// Tails whose partial integrals do not converge are never summed into a success: the pieces
// repeat (sin x), tend to a constant size, or grow. A constant size beside a decaying part, as in
// (1/x + c) sin(x), lets the pieces shrink at first like those of sin(x)/x, and the accelerator
// would carry their sums to a value; while the pieces stay bounded the call is not divergent.
TEST(OscillatingTail, NonConvergentTailsAreNeverOk) {
  const struct {
    const char *name;
    double (*f)(double);
    double a, b;
    bool bounded;  // the partial integrals stay bounded
  } cases[] = {
      {"sin(x)", [](double x) { return std::sin(x); }, 0, kInf, true},
      {"(1 + 1/(1+x)) sin(x)", [](double x) { return (1 + 1 / (1 + x)) * std::sin(x); }, 0, kInf,
       true},
      {"x sin(x)", [](double x) { return x * std::sin(x); }, 0, kInf, false},
      {"(1/x + 1e-3) sin(x)", [](double x) { return (1 / x + 1e-3) * std::sin(x); }, 1, kInf, true},
      {"1e-4 sin(x) + sin(x)/x", [](double x) { return 1e-4 * std::sin(x) + std::sin(x) / x; }, 1,
       kInf, true},
      {"(1/x + 1e-3) sin(10x)", [](double x) { return (1 / x + 1e-3) * std::sin(10 * x); }, 1, kInf,
       true},
      {"(1e-3 + 1/(1+x^2)) cos(x)", [](double x) { return (1e-3 + 1 / (1 + x * x)) * std::cos(x); },
       0, kInf, true},
      {"(1e-3 - 1/x) cos(x) toward -inf", [](double x) { return (1e-3 - 1 / x) * std::cos(x); },
       -kInf, -1, true},
  };
  for (const auto &c : cases) {
    for (const double epsrel : {1e-6, 1e-8, 1e-10}) {
      SCOPED_TRACE(testing::Message() << c.name << " at epsrel " << epsrel);
      Recorder f(c.f);
      const Outcome out = integrate(f.integrand(), c.a, c.b, method3(epsrel));
      EXPECT_NE(out.status, KESTRUM_OK);
      if (c.bounded) {
        EXPECT_NE(out.status, KESTRUM_DIVERGENT);
      }
    }
  }
}

}  // namespace
}  // namespace kestrum::test

// The oscillating factor on infinite ranges with several components or complex values: every
// component within its estimate, each lane of copies exactly the single call's, the norms, a
// component that does not decay or is not finite, and the work area.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "kestrum.h"
#include "support/guarded_area.h"
#include "support/vector_problem.h"

namespace kestrum::test {
namespace {

#include "oscillatory/references.inc"

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kSin = KESTRUM_OSCILLATION_SIN;
constexpr int32_t kCos = KESTRUM_OSCILLATION_COS;

Vector with_factor(Components f, std::size_t m, bool complex_values, double a, double b,
                   int32_t oscillation, double w) {
  Vector v(std::move(f), m, complex_values, a, b);
  v.problem().oscillation = oscillation;
  v.problem().frequency = w;
  return v;
}

void inverse_plus(double x, double, double, double *out) {
  out[0] = 1 / (1 + x);
  out[1] = 1 / (2 + x);
}
void exp_and_x_exp(double x, double, double, double *out) {
  out[0] = std::exp(-x);
  out[1] = x * std::exp(-x);
}
void rational(double x, double, double, double *out) {  // (1 + i x) / (1 + x^2)
  out[0] = 1 / (1 + x * x);
  out[1] = x / (1 + x * x);
}
void exp_times_one_plus_ix(double x, double, double, double *out) { exp_and_x_exp(x, 0, 0, out); }
void reflected_inverse_plus(double x, double, double, double *out) { inverse_plus(-x, 0, 0, out); }
void two_sided_exp(double x, double, double, double *out) {
  exp_and_x_exp(std::fabs(x), 0, 0, out);
}

// At epsrel 1e-12 every component ends within its estimate, and the norm of the errors within
// 1e-12 of the norm of the values.
TEST(OscillatoryComponents, EveryComponentWithinItsEstimate) {
  struct Case {
    const char *name;
    Components f;
    bool complex_values;
    double a, b;
    int32_t oscillation;
    double w;
    std::vector<double> exact;  // lanes
  };
  const Case cases[] = {
      {"1/(k+x) sin 1",
       inverse_plus,
       false,
       0,
       kInf,
       kSin,
       1,
       {kInvOnePlus_sin_1, kInvTwoPlus_sin_1}},
      {"1/(k+x) sin 10",
       inverse_plus,
       false,
       0,
       kInf,
       kSin,
       10,
       {kInvOnePlus_sin_10, kInvTwoPlus_sin_10}},
      {"1/(k+x) cos 1",
       inverse_plus,
       false,
       0,
       kInf,
       kCos,
       1,
       {kInvOnePlus_cos_1, kInvTwoPlus_cos_1}},
      {"1/(k+x) cos 10",
       inverse_plus,
       false,
       0,
       kInf,
       kCos,
       10,
       {kInvOnePlus_cos_10, kInvTwoPlus_cos_10}},
      {"e^-x [1, x] sin 1", exp_and_x_exp, false, 0, kInf, kSin, 1, {kExp_sin_1, kXExp_sin_1}},
      {"e^-x [1, x] sin 10", exp_and_x_exp, false, 0, kInf, kSin, 10, {kExp_sin_10, kXExp_sin_10}},
      {"e^-x [1, x] cos 1", exp_and_x_exp, false, 0, kInf, kCos, 1, {kExp_cos_1, kXExp_cos_1}},
      {"e^-x [1, x] cos 10", exp_and_x_exp, false, 0, kInf, kCos, 10, {kExp_cos_10, kXExp_cos_10}},
      {"e^-x (1+ix) cos 10",
       exp_times_one_plus_ix,
       true,
       0,
       kInf,
       kCos,
       10,
       {kExp_cos_10, kXExp_cos_10}},
      {"e^-x (1+ix) sin 1 from 0.3",
       exp_times_one_plus_ix,
       true,
       0.3,
       kInf,
       kSin,
       1,
       {kExp_sin_1_from_0_3, kXExp_sin_1_from_0_3}},
      {"(1+ix)/(1+x^2) sin 1",
       rational,
       true,
       0,
       kInf,
       kSin,
       1,
       {kInvOnePlusX2_sin_1, kHalfPiExp_1}},
      {"(1+ix)/(1+x^2) cos 10",
       rational,
       true,
       0,
       kInf,
       kCos,
       10,
       {kHalfPiExp_10, kXOverOnePlusX2_cos_10}},
      // (-inf, 0] in u = -x: sin(w x) = -sin(w u).
      {"1/(k-x) sin 1 on (-inf, 0]",
       reflected_inverse_plus,
       false,
       -kInf,
       0,
       kSin,
       1,
       {-kInvOnePlus_sin_1, -kInvTwoPlus_sin_1}},
      {"exchanged limits",
       inverse_plus,
       false,
       kInf,
       0,
       kCos,
       1,
       {-kInvOnePlus_cos_1, -kInvTwoPlus_cos_1}},
      {"e^-|x| [1, |x|] cos 1 on the real line",
       two_sided_exp,
       false,
       -kInf,
       kInf,
       kCos,
       1,
       {2 * kExp_cos_1, 2 * kXExp_cos_1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t m = c.complex_values ? 1 : 2;
    Vector v = with_factor(c.f, m, c.complex_values, c.a, c.b, c.oscillation, c.w);
    const Vector::Result out = v.run(automatic(1e-12));
    ASSERT_EQ(out.status, KESTRUM_OK);
    double largest_error = 0.0, largest_value = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
      const double error = error_of(out.values, c.exact, c.complex_values, k);
      EXPECT_LE(error, out.errors[k]) << "component " << k;
      largest_error = std::fmax(largest_error, error);
      largest_value = std::fmax(largest_value, c.complex_values ? std::hypot(c.exact[0], c.exact[1])
                                                                : std::fabs(c.exact[k]));
    }
    EXPECT_LE(largest_error, 1e-12 * largest_value);
    EXPECT_LE(out.report.evaluations, 1000u);
  }
}

// Copies of one f take the single call's every decision: each lane is its value and each
// component its estimate, bit for bit, from the same evaluations (the levels alone, from the
// factor's zero at 0, and with a finite part before the first zero from 0.3).
TEST(OscillatoryComponents, CopiesOfOneFAreTheSingleCall) {
  const auto f = [](double x) { return 1 / std::sqrt(x) + 1 / (1 + x); };
  for (const double a : {0.0, 0.3}) {
    for (const int32_t oscillation : {kSin, kCos}) {
      SCOPED_TRACE(testing::Message() << "from " << a << ", factor " << oscillation);
      Vector one = with_factor([&](double x, double, double, double *out) { out[0] = f(x); }, 1,
                               false, a, kInf, oscillation, 10);
      const Vector::Result single = one.run(automatic(1e-12));
      ASSERT_EQ(single.status, KESTRUM_OK);
      Vector copies = with_factor(
          [&](double x, double, double, double *out) { out[0] = out[1] = out[2] = f(x); }, 3, false,
          a, kInf, oscillation, 10);
      const Vector::Result several = copies.run(automatic(1e-12));
      EXPECT_EQ(several.status, KESTRUM_OK);
      EXPECT_EQ(several.report.evaluations, single.report.evaluations);
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(several.values[k], single.values[0]);
        EXPECT_EQ(several.errors[k], single.errors[0]);
      }
    }
  }
}

// A large component and a small one: MAX and L2 report the norms of the estimates; only EACH
// holds the small one to its own relative accuracy.
TEST(OscillatoryComponents, NormsJudgeTheComponentsEstimates) {
  const auto scaled = [](double x, double, double, double *out) {
    out[0] = 1e6 / (1 + x);
    out[1] = 1e-6 / (2 + x);
  };
  const std::vector<double> exact = {1e6 * kInvOnePlus_sin_1, 1e-6 * kInvTwoPlus_sin_1};
  for (const int32_t norm : {KESTRUM_NORM_MAX, KESTRUM_NORM_L2, KESTRUM_NORM_EACH}) {
    SCOPED_TRACE(norm);
    Vector v = with_factor(scaled, 2, false, 0, kInf, kSin, 1);
    v.problem().norm = norm;
    const Vector::Result out = v.run(automatic(1e-10));
    ASSERT_EQ(out.status, KESTRUM_OK);
    for (std::size_t k = 0; k < 2; ++k)
      EXPECT_LE(error_of(out.values, exact, false, k), out.errors[k]);
    EXPECT_EQ(out.report.error_norm, norm == KESTRUM_NORM_L2
                                         ? std::hypot(out.errors[0], out.errors[1])
                                         : std::fmax(out.errors[0], out.errors[1]));
    if (norm == KESTRUM_NORM_EACH) {
      EXPECT_LE(out.errors[1], 1e-10 * exact[1]);
    }
  }
}

// One component that does not fall toward infinity makes the integral diverge; one that is not
// finite in a batch ends the call there.
TEST(OscillatoryComponents, OneComponentDecidesDivergenceAndNotFinite) {
  Vector level = with_factor(
      [](double x, double, double, double *out) {
        out[0] = 1 / (1 + x);
        out[1] = 1e-3;
      },
      2, false, 0, kInf, kSin, 1);
  const Vector::Result divergent = level.run(automatic(1e-10));
  EXPECT_EQ(divergent.status, KESTRUM_DIVERGENT);
  EXPECT_EQ(divergent.report.error_norm, kInf);

  const Vector *broken_at = nullptr;
  std::size_t calls_at_nan = 0;
  Vector broken = with_factor(
      [&](double x, double, double, double *out) {
        out[0] = 1 / (1 + x);
        out[1] = 0.1 / (1 + x);
        out[2] = 1 / (2 + x);
        out[3] = 1 / (1 + x);
        if (x > 5) {
          out[3] = std::numeric_limits<double>::quiet_NaN();
          if (calls_at_nan == 0) calls_at_nan = broken_at->calls();
        }
      },
      2, true, 0, kInf, kCos, 1);
  broken_at = &broken;
  const Vector::Result not_finite = broken.run(automatic(1e-10));
  EXPECT_EQ(not_finite.status, KESTRUM_NOT_FINITE);
  for (const double value : not_finite.values) EXPECT_TRUE(std::isnan(value));
  for (const double error : not_finite.errors) EXPECT_TRUE(std::isnan(error));
  EXPECT_EQ(broken.calls(), calls_at_nan);
}

// A component that is 0 at every sample is not resolved, as in method 3 with several
// components: KESTRUM_UNRELIABLE with its estimate inf, the other component still within its
// own; from 0 with the cosine the levels alone decide, from 1 a finite part comes first.
TEST(OscillatoryComponents, AComponentZeroAtEverySampleIsUnresolved) {
  for (const double a : {0.0, 1.0}) {
    SCOPED_TRACE(testing::Message() << "from " << a);
    Vector v = with_factor(
        [](double x, double, double, double *out) {
          out[0] = 0.0;
          out[1] = 1 / (1 + x);
        },
        2, false, a, kInf, kCos, 1000);
    const Vector::Result out = v.run(automatic(1e-10));
    EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
    EXPECT_EQ(out.values[0], 0.0);
    EXPECT_EQ(out.errors[0], kInf);
    const double exact = a == 0.0 ? kInvOnePlus_cos_1000 : kInvOnePlus_cos_1000_from_1;
    EXPECT_LE(std::fabs(out.values[1] - exact), out.errors[1]);
  }
}

// Finite values so large that the levels' sums overflow: KESTRUM_OVERFLOW with infinite
// estimates, whatever the norm and the tolerance (a NaN among the components' estimates once
// counted as nothing, and such sums once ended KESTRUM_LIMIT_REACHED with NaN values).
TEST(OscillatoryComponents, SumsThatOverflowEndOverflow) {
  for (const int32_t norm : {KESTRUM_NORM_MAX, KESTRUM_NORM_L2, KESTRUM_NORM_EACH}) {
    for (const std::size_t m : {std::size_t{1}, std::size_t{3}}) {
      for (const double epsrel : {1e-3, 1e245}) {
        SCOPED_TRACE(testing::Message() << "norm " << norm << " m " << m << " epsrel " << epsrel);
        const auto noise = [m](double x, double, double, double *out) {
          // Huge values of either sign, scattered by the bits of x; the parts of opposite signs.
          const uint64_t h = std::bit_cast<uint64_t>(x) * 0x9e3779b97f4a7c15u;
          const double v = (h >> 63) != 0 ? 1.5e308 : -1.7e308;
          for (std::size_t l = 0; l < 2 * m; ++l) out[l] = l % 2 == 0 ? v : -v;
        };
        Vector huge = with_factor(noise, m, true, 4.06, kInf, kCos, 3843.1);
        huge.problem().norm = norm;
        const Vector::Result out = huge.run(automatic(epsrel));
        EXPECT_EQ(out.status, KESTRUM_OVERFLOW);
        for (const double error : out.errors) EXPECT_EQ(error, kInf);
      }
    }
  }
}

// The area that the call allocates holds the levels' arrays besides the pieces; a caller's of
// that size gives the same results and is not written beyond, one without room for the levels
// and a piece is refused before anything is called.
TEST(OscillatoryComponents, WorkAreaHoldsTheLevels) {
  Vector v = with_factor(rational, 1, true, 0.3, kInf, kSin, 10);
  const kestrum_options options = automatic(1e-12);
  const std::size_t size = kestrum_extended_work_size(&v.problem(), &options);
  EXPECT_EQ(size, kestrum_extended_work_size_of(1, 1, 1000) +
                      8 * 2 * KESTRUM_EXTENDED_FACTOR_DOUBLES_PER_LANE);
  const Vector::Result own = v.run(options);
  ASSERT_EQ(own.status, KESTRUM_OK);
  GuardedArea area(size);
  const Vector::Result given = v.run(options, area.size(), area.data());
  EXPECT_EQ(given.values, own.values);
  EXPECT_EQ(given.errors, own.errors);
  EXPECT_TRUE(area.untouched_outside(0, size));
  const std::size_t calls = v.calls();
  const std::size_t too_small =
      size - kestrum_extended_work_size_of(1, 1, 1000) + kestrum_extended_work_size_of(1, 1, 0);
  GuardedArea small(too_small);
  EXPECT_EQ(v.run(options, small.size(), small.data()).status, KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(v.calls(), calls);
}

}  // namespace
}  // namespace kestrum::test

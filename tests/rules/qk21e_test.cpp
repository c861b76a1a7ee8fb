// The 21-point kernel with kept values: its batch, its sums, its exactness and its optional
// outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rules/kronrod.h"
#include "rules/tables.h"
#include "support/recorder.h"

namespace kestrum::rules {
namespace {

using test::Recorder;

// Checks integrate_qk21e, which takes a centre and a half-length h instead of two limits. resg and
// resk are weighted sums without the factor h, while resabs and resasc carry its magnitude. pairs
// holds the unweighted f(centre + h * node) + f(centre - h * node) for the ten node pairs in table
// order, and fcentr the value at the centre. apply gathers these outputs in one Kept, and the
// tests compare them with known sums, with a second run or with the batch the Recorder saw.
struct Kept {
  double resg, resk, resabs, resasc, fcentr;
  double pairs[10];
};

Kept apply(Recorder &f, double centre, double h) {
  const kestrum_integrand integrand = f.integrand();
  // k starts uninitialised, so its fields hold only what the kernel writes through the pointers.
  Kept k;
  integrate_qk21e(&integrand, centre, h, &k.resg, &k.resk, &k.resabs, &k.resasc, &k.fcentr,
                  k.pairs);
  return k;
}

TEST(Qk21e, BatchIsPlusGaussPlusKronrodMinusGaussMinusKronrodCentre) {
  Recorder f([](double x) { return x; });
  const double mid = 0.3, h = 1.7;
  apply(f, mid, h);
  ASSERT_EQ(f.calls(), 1u);
  const std::vector<double> &x = f.batches()[0];
  ASSERT_EQ(x.size(), 21u);
  for (int k = 0; k < 5; ++k) {
    // Exact equality also fixes the form mid + h * node; an equivalent one that rounds differently
    // could fail.
    EXPECT_EQ(x[k], mid + h * GaussKronrod<21>::nodes[k]);          // Gauss nodes
    EXPECT_EQ(x[5 + k], mid + h * GaussKronrod<21>::nodes[5 + k]);  // Kronrod-only nodes
    EXPECT_EQ(x[10 + k], mid - h * GaussKronrod<21>::nodes[k]);
    EXPECT_EQ(x[15 + k], mid - h * GaussKronrod<21>::nodes[5 + k]);
  }
  EXPECT_EQ(x[20], mid);
}

TEST(Qk21e, ConstantFunction) {
  Recorder f([](double) { return 1.0; });
  const Kept k = apply(f, 0.0, 1.0);
  EXPECT_NEAR(k.resg, 2.0, 1e-15);
  EXPECT_NEAR(k.resk, 2.0, 1e-15);
  EXPECT_NEAR(k.resabs, 2.0, 1e-15);
  EXPECT_NEAR(k.resasc, 0.0, 1e-15);
  EXPECT_EQ(k.fcentr, 1.0);
}

TEST(Qk21e, ZeroHalfLengthEvaluatesTheCentreOnly) {
  Recorder f([](double x) { return 3.0 * x; });
  const Kept k = apply(f, 2.0, 0.0);
  for (double x : f.batches()[0]) EXPECT_EQ(x, 2.0);
  EXPECT_EQ(k.resabs, 0.0);
  EXPECT_EQ(k.resasc, 0.0);
  // f(2) = 6 and the weights sum to 2, which gives 12 even with h = 0: the factor h is left to the
  // caller.
  EXPECT_NEAR(k.resk, 12.0, 1e-14);
  EXPECT_NEAR(k.resg, 12.0, 1e-14);
}

TEST(Qk21e, NegatedHalfLengthExchangesTheHalvesAndKeepsTheSums) {
  const auto f = [](double x) { return std::exp(x) + x * x * x; };
  Recorder plus(f), minus(f);
  const Kept p = apply(plus, 0.25, 0.75);
  const Kept m = apply(minus, 0.25, -0.75);
  const std::vector<double> &xp = plus.batches()[0], &xm = minus.batches()[0];
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(xp[i], xm[10 + i]);
    EXPECT_EQ(xp[10 + i], xm[i]);
  }
  EXPECT_EQ(xp[20], xm[20]);
  EXPECT_EQ(p.resg, m.resg);
  EXPECT_EQ(p.resk, m.resk);
  // Equal and not negated, so h enters these two by its magnitude.
  EXPECT_EQ(p.resabs, m.resabs);
  EXPECT_EQ(p.resasc, m.resasc);
  EXPECT_EQ(p.fcentr, m.fcentr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p.pairs[i], m.pairs[i]);
}

TEST(Qk21e, DegreesOfExactness) {
  struct Case {
    int degree;
    double gauss_relative_error_min, gauss_relative_error_max;  // of resg against 2/(d+1)
    double kronrod_relative_error_min, kronrod_relative_error_max;
  };
  // The Gauss rule is exact to degree 19 and the Kronrod rule to 31, so 18 lies within both, 30
  // within the second only and 32 beyond both. A minimum of 0 makes the lower check pass for any
  // error that is not NaN.
  const Case cases[] = {
      {18, 0, 1e-14, 0, 1e-14},      // both exact
      {30, 4e-3, 6e-3, 0, 1e-14},    // Gauss about 0.5 % low, Kronrod exact
      {32, 5e-3, 1.0, 1e-11, 1e-9},  // Kronrod misses by about 1e-10
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.degree);
    Recorder f([d = c.degree](double x) { return std::pow(x, d); });
    const Kept k = apply(f, 0.0, 1.0);
    const double exact = 2.0 / (c.degree + 1);
    // Signed, unlike the Kronrod error, so that a positive value shows resg below the exact
    // integral.
    const double gauss_error = (exact - k.resg) / exact;
    const double kronrod_error = std::fabs(k.resk - exact) / exact;
    EXPECT_GE(std::fabs(gauss_error), c.gauss_relative_error_min);
    EXPECT_LE(std::fabs(gauss_error), c.gauss_relative_error_max);
    if (c.gauss_relative_error_min > 0) {
      EXPECT_GT(gauss_error, 0.0);  // low
    }
    EXPECT_GE(kronrod_error, c.kronrod_relative_error_min);
    EXPECT_LE(kronrod_error, c.kronrod_relative_error_max);
  }
}

TEST(Qk21e, OddFunctionSumsToExactlyZero) {
  Recorder f([](double x) { return std::sin(x) + x * x * x; });
  // Around centre 0 the abscissae are exact negatives of each other, so f(x) + f(-x) cancels
  // without rounding and the sums can be compared with zero exactly.
  const Kept k = apply(f, 0.0, 1.0);
  EXPECT_EQ(k.resg, 0.0);
  EXPECT_EQ(k.resk, 0.0);
  for (double pair : k.pairs) EXPECT_EQ(pair, 0.0);
}

TEST(Qk21e, PairSumsAndCentreAreTheKeptValues) {
  Recorder f([](double x) { return std::exp(x); });
  const Kept k = apply(f, 0.5, 0.5);
  const std::vector<double> &x = f.batches()[0];
  for (int i = 0; i < 10; ++i) EXPECT_EQ(k.pairs[i], std::exp(x[i]) + std::exp(x[10 + i]));
  EXPECT_EQ(k.fcentr, std::exp(0.5));
}

TEST(Qk21e, OptionalOutputsDoNotChangeTheSums) {
  Recorder f([](double x) { return 1.0 / (1.0 + x * x); });
  const Kept with = apply(f, 0.1, 2.0);
  const kestrum_integrand integrand = f.integrand();
  double resg, resk, resabs, resasc;
  // The last two pointers, for fcentr and pairs, may be null; the four sums must still equal those
  // of the full call exactly.
  integrate_qk21e(&integrand, 0.1, 2.0, &resg, &resk, &resabs, &resasc, nullptr, nullptr);
  EXPECT_EQ(resg, with.resg);
  EXPECT_EQ(resk, with.resk);
  EXPECT_EQ(resabs, with.resabs);
  EXPECT_EQ(resasc, with.resasc);
}

TEST(Qk21e, NaNAtTheCentreSpoilsEveryKronrodSum) {
  Recorder f([](double x) { return x == 0.0 ? NAN : 1.0; });
  const Kept k = apply(f, 0.0, 1.0);
  EXPECT_NEAR(k.resg, 2.0, 1e-15);  // the centre is not a Gauss node
  EXPECT_TRUE(std::isnan(k.resk));
  EXPECT_TRUE(std::isnan(k.resabs));
  EXPECT_TRUE(std::isnan(k.resasc));
}

}  // namespace
}  // namespace kestrum::rules

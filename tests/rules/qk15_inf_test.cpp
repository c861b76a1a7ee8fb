// The transformed 15-point rule over semi-infinite ranges: its batch, its values on integrands
// with known integrals, its symmetry and its reading of the direction.
#include "rules/qk15_inf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "machine.h"
#include "rules/tables.h"
#include "support/recorder.h"

namespace kestrum::rules {
namespace {

using test::Recorder;

using Applied = Application;

// Checks integrate_qk15_inf, which integrates between a bound and infinity by mapping t in (0, 1)
// to x = bound + s (1 - t) / t, with s = 1 upward and -1 downward. t_values rebuilds the nodes in
// t, and apply runs the rule on a Recorder, so that the recorded x can be compared with the map
// and the outputs with known integrals. Where two runs must agree, same_bits compares their
// outputs.
Applied apply(Recorder &f, int32_t direction, double bound) {
  const kestrum_integrand integrand = f.integrand();
  return integrate_qk15_inf(&integrand, direction, bound);
}

// Compares bytes, not values: +0.0 and -0.0 differ, and NaNs with the same bits match.
bool same_bits(const Applied &p, const Applied &q) { return std::memcmp(&p, &q, sizeof p) == 0; }

// The rule's nodes on [0, 1] in batch order.
std::vector<double> t_values() {
  std::vector<double> t(15);
  for (int i = 0; i < 7; ++i) {
    t[i] = 0.5 + 0.5 * GaussKronrod<15>::nodes[i];
    t[7 + i] = 0.5 - 0.5 * GaussKronrod<15>::nodes[i];
  }
  t[14] = 0.5;
  return t;
}

TEST(Qk15Inf, BatchMapsTheNodesOntoTheRangeAndNeverTouchesTheBound) {
  const std::vector<double> t = t_values();
  // Index 10 is 7 + 3: node 3 is the first Kronrod-only node and the outermost of all, so it gives
  // both extremes of t.
  EXPECT_EQ(t[10], 0.004272314439593694);  // the smallest t
  EXPECT_EQ(t[3], 0.9957276855604063);     // the largest
  for (double bound : {0.0, 2.5, -40.0}) {
    for (int32_t direction : {1, -1}) {
      SCOPED_TRACE(::testing::Message() << "bound " << bound << ", direction " << direction);
      Recorder f([](double) { return 1.0; });
      apply(f, direction, bound);
      ASSERT_EQ(f.calls(), 1u);
      const std::vector<double> &x = f.batches()[0];
      ASSERT_EQ(x.size(), 15u);
      const double s = direction;
      for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(x[i], bound + (s * (1.0 - t[i])) / t[i]);
        // (1 - t) / t runs from about 0.00429 at the largest t to about 233.07 at the smallest,
        // which the two limits enclose.
        EXPECT_GT(s * (x[i] - bound), 4.2e-3);
        EXPECT_LT(s * (x[i] - bound), 234.0);
      }
      EXPECT_EQ(x[14], bound + s);
    }
  }
}

TEST(Qk15Inf, ValuesOnIntegrandsWithKnownIntegrals) {
  // 1/(1 + x - bound)^2 becomes exactly 1 in t, up to rounding.
  const double bound = 3.0;
  // With x - bound = (1 - t) / t, 1 + x - bound is 1 / t, so the integrand is t^2 and cancels the
  // 1 / t^2 that comes from dx.
  Recorder flat([bound](double x) { return 1.0 / ((1.0 + x - bound) * (1.0 + x - bound)); });
  const Applied one = apply(flat, 1, bound);
  EXPECT_NEAR(one.result, 1.0, 1e-15);
  EXPECT_EQ(one.abserr, kFiftyEps * one.resabs);
  EXPECT_NEAR(one.resabs, 1.0, 1e-15);

  // exp(-x) on [0, inf): one application is coarse, and its estimate says so.
  Recorder decay([](double x) { return std::exp(-x); });
  const Applied e = apply(decay, 1, 0.0);
  EXPECT_NEAR(1.0 - e.result, 1.1e-5, 0.05e-5);
  EXPECT_NEAR(e.abserr, 0.12, 0.01);
  EXPECT_GE(e.abserr, std::fabs(1.0 - e.result));

  Recorder lorentz([](double x) { return 1.0 / (1.0 + x * x); });
  const Applied l = apply(lorentz, 1, 2.0);
  EXPECT_NEAR(l.result, std::numbers::pi / 2 - std::atan(2.0), 2e-16);
  EXPECT_NEAR(l.abserr, 4.1e-10, 0.05e-10);
}

TEST(Qk15Inf, MirroredRangeGivesNegatedAbscissaeAndTheSameOutputs) {
  const auto g = [](double x) { return std::exp(-0.3 * x) * (2.0 + std::cos(x)); };
  Recorder right(g), left([&g](double x) { return g(-x); });
  const Applied r = apply(right, 1, 1.25);
  // The result is not negated, unlike that of a finite rule with reversed limits: the downward
  // range still counts from -inf up to the bound.
  const Applied l = apply(left, -1, -1.25);
  EXPECT_TRUE(same_bits(r, l));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(left.batches()[0][i], -right.batches()[0][i]);
}

TEST(Qk15Inf, OnlyAPositiveDirectionMeansUpward) {
  const auto g = [](double x) { return 1.0 / (1.0 + x * x * x * x); };
  for (int32_t direction : {0, 7, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(direction);
    // 7 must act as 1 and not stretch the map; 0 and the minimum both mean downward.
    const int32_t meaning = direction > 0 ? 1 : -1;
    Recorder f(g), reference(g);
    EXPECT_TRUE(same_bits(apply(f, direction, 0.5), apply(reference, meaning, 0.5)));
    EXPECT_EQ(f.batches(), reference.batches());
  }
}

TEST(Qk15Inf, NaNFlowsIntoEveryOutput) {
  // x > 30 means t < 1/31, true only of the two smallest t. The second of them, at x near 38, is a
  // Gauss node, so the Gauss sum meets a NaN as well.
  Recorder f([](double x) { return x > 30 ? std::numeric_limits<double>::quiet_NaN() : 1.0; });
  const Applied out = apply(f, 1, 0.0);
  EXPECT_TRUE(std::isnan(out.result) && std::isnan(out.abserr));
  EXPECT_TRUE(std::isnan(out.resabs) && std::isnan(out.resasc));
}

}  // namespace
}  // namespace kestrum::rules

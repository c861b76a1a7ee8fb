// The Gauss-Kronrod family: each member's batch, tables, exactness and limits, as a table over
// the six members.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "machine.h"
#include "rules/kronrod.h"
#include "support/recorder.h"

namespace kestrum::rules {
namespace {

using test::Recorder;

using RuleKernel = Application (*)(const kestrum_integrand *integrand, double a, double b);

// Runs the same checks over six Gauss-Kronrod rules, with one row of this type per rule. The tests
// loop over members(); those that evaluate a rule pass its row and a fresh Recorder to apply, then
// compare the recorded abscissae and the outputs with the row's tables or a known integral. A rule
// has n node pairs and a centre, so points is 2n + 1, and the first m nodes belong to the Gauss
// rule too. For qk15, n = 7 and m = 3.
struct Member {
  const char *name;
  RuleKernel kernel;
  std::size_t points, n, m;
  const double *nodes, *kronrod, *gauss;
  double kronrod_centre, gauss_centre;
  int gauss_degree, kronrod_degree;
};

// N picks the tables but the kernel is passed separately, so nothing here ties the two together;
// the batch test compares them. The degrees are 2n - 1 for Gauss and 3n + 1 (even n) or 3n + 2
// (odd n) for Kronrod: n = 7 gives 13 and 23.
template <std::size_t N>
Member member(const char *name, RuleKernel kernel, int gauss_degree, int kronrod_degree) {
  using R = GaussKronrod<N>;
  return {name,
          kernel,
          N,
          R::n,
          R::m,
          R::nodes,
          R::kronrod,
          R::gauss,
          R::kronrod_centre,
          R::gauss_centre,
          gauss_degree,
          kronrod_degree};
}

const std::vector<Member> &members() {
  static const std::vector<Member> all = {
      member<15>("qk15", integrate_qk15, 13, 23), member<21>("qk21", integrate_qk21, 19, 31),
      member<31>("qk31", integrate_qk31, 29, 47), member<41>("qk41", integrate_qk41, 39, 61),
      member<51>("qk51", integrate_qk51, 49, 77), member<61>("qk61", integrate_qk61, 59, 91),
  };
  return all;
}

using Applied = Application;

Applied apply(const Member &rule, Recorder &f, double a, double b) {
  const kestrum_integrand integrand = f.integrand();
  return rule.kernel(&integrand, a, b);
}

TEST(Family, OnTheReferenceIntervalTheBatchIsTheNodeTable) {
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    Recorder f([](double x) { return x; });
    apply(rule, f, -1, 1);
    ASSERT_EQ(f.calls(), 1u);
    const std::vector<double> &x = f.batches()[0];
    ASSERT_EQ(x.size(), rule.points);
    for (std::size_t i = 0; i < rule.n; ++i) {
      EXPECT_EQ(x[i], rule.nodes[i]);
      EXPECT_EQ(x[rule.n + i], -rule.nodes[i]);
    }
    EXPECT_EQ(x[2 * rule.n], 0.0);
  }
}

TEST(Family, TablesAreOrderedGaussNodesThenKronrodOnlyNodesAndWeightsSumToTwo) {
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    for (std::size_t i = 1; i < rule.n; ++i) {
      // At i = m the Kronrod-only group starts again from a large node, so that step may rise; for
      // qk15 it is the step from index 2 to 3.
      if (i != rule.m) {
        EXPECT_GT(rule.nodes[i - 1], rule.nodes[i]);  // descending in each group
      }
    }
    double kronrod = rule.kronrod_centre, gauss = rule.gauss_centre;
    // A weight is stored once for the nodes at plus and minus, hence the 2; the total is the
    // length of [-1, 1].
    for (std::size_t i = 0; i < rule.n; ++i) kronrod += 2 * rule.kronrod[i];
    for (std::size_t i = 0; i < rule.m; ++i) gauss += 2 * rule.gauss[i];
    EXPECT_NEAR(kronrod, 2.0, 1e-15);
    EXPECT_NEAR(gauss, 2.0, 1e-15);
    // An n-point Gauss rule has a node at the centre only for odd n: 7, 15 and 25 here, not 10, 20
    // and 30.
    EXPECT_EQ(rule.gauss_centre != 0.0, rule.n % 2 == 1);
  }
}

TEST(Family, DegreesOfExactness) {
  // Where the Kronrod sum is exact the result is 2 / (d + 1); where the Gauss sum is exact too,
  // the error estimate falls to its 50 eps floor. (That the rules stop being exact beyond these
  // degrees is checked in high precision by the table generator.)
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    // Odd powers vanish by symmetry and would prove nothing, so the highest even power within the
    // degree is used: 23 gives x^22 and 2 / 23.
    const int kronrod_even = rule.kronrod_degree - (rule.kronrod_degree % 2);
    Recorder f([kronrod_even](double x) { return std::pow(x, kronrod_even); });
    const double exact = 2.0 / (kronrod_even + 1);
    EXPECT_NEAR(apply(rule, f, -1, 1).result, exact, 1e-14 * exact);

    const int gauss_even = rule.gauss_degree - 1;
    Recorder g([gauss_even](double x) { return std::pow(x, gauss_even) + std::pow(x, 3); });
    const Applied both = apply(rule, g, -1, 1);
    EXPECT_NEAR(both.result, 2.0 / (gauss_even + 1), 1e-15);
    EXPECT_LE(both.abserr, 4 * kFiftyEps * both.resabs);
  }
}

TEST(Family, ConstantAndSquare) {
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    Recorder one([](double) { return 1.0; });
    const Applied c = apply(rule, one, -1, 1);
    EXPECT_NEAR(c.result, 2.0, 1e-15);
    EXPECT_NEAR(c.resabs, 2.0, 1e-15);
    EXPECT_LT(c.resasc, 1e-15);
    // The two sums differ by rounding only, which stays below the floor, so the floor itself comes
    // back and equality is exact.
    EXPECT_EQ(c.abserr, kFiftyEps * c.resabs);

    Recorder square([](double x) { return x * x; });
    const Applied s = apply(rule, square, 0, 1);
    EXPECT_NEAR(s.result, 1.0 / 3.0, 1e-16);
    EXPECT_EQ(s.abserr, kFiftyEps * s.resabs);
  }
}

TEST(Family, ReversedLimitsExchangeTheHalvesAndNegateTheResult) {
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    const auto g = [](double x) { return std::exp(x) * std::cos(3 * x); };
    Recorder forward(g), backward(g);
    const Applied f = apply(rule, forward, 0.2, 2.9);
    // The half-length turns negative while the centre stays, so the halves trade places. Each pair
    // then adds the same two values in the other order, which is why equality can be exact.
    const Applied r = apply(rule, backward, 2.9, 0.2);
    EXPECT_EQ(r.result, -f.result);
    EXPECT_EQ(r.abserr, f.abserr);
    EXPECT_EQ(r.resabs, f.resabs);
    EXPECT_EQ(r.resasc, f.resasc);
    const std::vector<double> &x = forward.batches()[0], &y = backward.batches()[0];
    for (std::size_t i = 0; i < rule.n; ++i) {
      EXPECT_EQ(x[i], y[rule.n + i]);
      EXPECT_EQ(x[rule.n + i], y[i]);
    }
  }
}

TEST(Family, EqualLimits) {
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    Recorder f([](double) { return -3.0; });
    const Applied out = apply(rule, f, 1.5, 1.5);
    for (double x : f.batches()[0]) EXPECT_EQ(x, 1.5);
    // This accepts either zero, since -0.0 == 0.0; the sign needs the next check. K is about -6
    // here, and -6 times +0 is -0.
    EXPECT_EQ(out.result, 0.0);
    EXPECT_TRUE(std::signbit(out.result));  // K < 0 times h = +0
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(out.resabs, 0.0);
    EXPECT_EQ(out.resasc, 0.0);
  }
}

TEST(Family, TinyValuesSkipTheFloor) {
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    Recorder f([](double) { return 1e-300; });
    const Applied out = apply(rule, f, 0, 1);
    EXPECT_LT(out.resabs, kTinyOverFiftyEps);
    // Strictly less, because an applied floor would give equality.
    EXPECT_LT(out.abserr, kFiftyEps * out.resabs);
  }
}

TEST(Family, NaNAndInfinityFlowIntoTheOutputs) {
  for (const Member &rule : members()) {
    SCOPED_TRACE(rule.name);
    Recorder nan([](double x) { return x > 0.5 ? std::numeric_limits<double>::quiet_NaN() : x; });
    const Applied n = apply(rule, nan, 0, 1);
    EXPECT_TRUE(std::isnan(n.result) && std::isnan(n.abserr));
    EXPECT_TRUE(std::isnan(n.resabs) && std::isnan(n.resasc));
    Recorder inf([](double x) { return x == 0.5 ? std::numeric_limits<double>::infinity() : x; });
    const Applied i = apply(rule, inf, 0, 1);
    EXPECT_EQ(i.result, std::numeric_limits<double>::infinity());
    EXPECT_EQ(i.resabs, std::numeric_limits<double>::infinity());
    // An infinite mean makes the centre's deviation inf - inf, so resasc is NaN, and the scaling
    // passes that on to abserr even for rules whose Gauss sum omits the centre.
    EXPECT_TRUE(std::isnan(i.resasc) && std::isnan(i.abserr));
  }
}

}  // namespace
}  // namespace kestrum::rules

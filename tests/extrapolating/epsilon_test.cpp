// The epsilon algorithm on sequences with known limits, and the extrapolation of a leaf from the
// estimates of its ancestors.
#include "extrapolating/epsilon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "extrapolating/node.h"
#include "extrapolating/tree.h"
#include "support/recorder.h"

namespace kestrum::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool limit_of(const std::vector<double> &terms, Extrapolated &out) {
  return epsilonLimit(terms.data(), static_cast<int32_t>(terms.size()), out);
}

TEST(Epsilon, ThreeTermsGiveAitkensValue) {
  const double s0 = 0.9, s1 = 1.3, s2 = 1.42;
  Extrapolated out;
  ASSERT_TRUE(limit_of({s0, s1, s2}, out));
  EXPECT_EQ(out.value, s1 + 1 / (1 / (s2 - s1) - 1 / (s1 - s0)));
  EXPECT_EQ(out.error, std::fabs(s2 - s1) + std::fabs(s1 - s0));
}

TEST(Epsilon, FourTermsTakeTheValueFromThreeAndTheErrorFromTheLastTwoDifferences) {
  const std::vector<double> terms = {0.9, 1.3, 1.42, 1.47};
  Extrapolated three, four;
  ASSERT_TRUE(limit_of({terms[0], terms[1], terms[2]}, three));
  ASSERT_TRUE(limit_of(terms, four));
  EXPECT_EQ(four.value, three.value);
  EXPECT_EQ(four.error, std::fabs(terms[3] - terms[2]) + std::fabs(terms[2] - terms[1]));
}

TEST(Epsilon, GeometricSequenceIsSummedExactly) {
  // Partial sums of 1/2 + 1/4 + ...: every operation is exact.
  Extrapolated out;
  ASSERT_TRUE(limit_of({0.5, 0.75, 0.875}, out));
  EXPECT_EQ(out.value, 1.0);
  ASSERT_TRUE(limit_of({0.5, 0.75, 0.875, 0.9375}, out));
  EXPECT_EQ(out.value, 1.0);
  EXPECT_EQ(out.error, 0.1875);
  // An alternating geometric error about a limit that is not a dyadic number.
  std::vector<double> terms;
  for (int j = 0; j < 3; ++j) terms.push_back(std::numbers::pi + 0.8 * std::pow(-0.6, j));
  ASSERT_TRUE(limit_of(terms, out));
  EXPECT_NEAR(out.value, std::numbers::pi, 4e-16);
}

TEST(Epsilon, FurtherPassesAccelerateASlowSeries) {
  // Partial sums of 1 - 1/2 + 1/3 - ..., which approach log 2 with an error near 1/(2k).
  std::vector<double> partial;
  double sum = 0.0;
  for (int k = 1; k <= kMaxTerms; ++k) {
    sum += (k % 2 == 1 ? 1.0 : -1.0) / k;
    partial.push_back(sum);
  }
  double previous_error = 1.0;
  for (int32_t count : {3, 5, 7, 9, 11}) {
    SCOPED_TRACE(count);
    const std::vector<double> terms(partial.begin(), partial.begin() + count);
    Extrapolated odd, even;
    ASSERT_TRUE(limit_of(terms, odd));
    const double error = std::fabs(odd.value - std::numbers::ln2);
    EXPECT_LT(error, previous_error / 10);  // each pass gains more than a digit
    EXPECT_GE(odd.error, error);
    previous_error = error;
    // One more term changes only the error estimate.
    const std::vector<double> longer(partial.begin(), partial.begin() + count + 1);
    ASSERT_TRUE(limit_of(longer, even));
    EXPECT_EQ(even.value, odd.value);
  }
  EXPECT_LT(previous_error, 1e-8);
}

TEST(Epsilon, DifferencesLostToRoundoffFailBeforeAnyDivision) {
  struct Case {
    const char *name;
    std::vector<double> terms;
  };
  const Case cases[] = {
      {"all zero", {0.0, 0.0, 0.0}},
      {"first two equal", {1.0, 1.0, 2.0}},
      {"last two equal", {1.0, 2.0, 2.0}},
      {"within 100 eps", {1.0, 1.0 + 0x1p-46, 1.0 + 0x1p-45}},
      {"equal differences: equal odd entries", {1.0, 2.0, 3.0}},
      {"exactly geometric: the second pass finds equal entries",
       {0.5, 0.75, 0.875, 0.9375, 0.96875}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Extrapolated out{-1.0, -1.0};
    EXPECT_FALSE(limit_of(c.terms, out));
    EXPECT_EQ(out.value, -1.0);
    EXPECT_EQ(out.error, -1.0);
  }
  Extrapolated out;
  EXPECT_TRUE(limit_of({1.0, 1.0 + 0x1p-44, 1.0 + 0x1p-42}, out));  // just above the threshold
}

TEST(Epsilon, NaNTermsPassTheTestsAndGiveNaN) {
  Extrapolated out;
  ASSERT_TRUE(limit_of({1.0, kNaN, 2.0}, out));
  EXPECT_TRUE(std::isnan(out.value));
  EXPECT_TRUE(std::isnan(out.error));
}

// A leaf at the end of a chain of ancestors: each ancestor splits into the chain's next node
// (left) and a side leaf. The integrand is zero, so every result is 0; each ancestor's
// rule_result is then set to the term it is to contribute, and every error estimate to 1.
class Chain {
 public:
  explicit Chain(const std::vector<double> &terms)
      : storage((2 * terms.size() + 1) * kSlotBytes / 8 + 1), tree(storage.data(), slots(terms)) {
    Recorder zero([](double) { return 0.0; });
    const kestrum_integrand integrand = zero.integrand();
    tree.used = buildRoots(tree, 0.0, 1.0);
    evalNode(&integrand, tree.nodes[0]);
    int32_t x = 0;
    for (std::size_t k = 0; k < terms.size(); ++k) x = splitNode(&integrand, tree, x);
    leaf = x;
    int32_t p = tree.nodes[leaf].parent;
    for (double term : terms) {
      tree.nodes[p].rule_result = term;
      tree.nodes[p].abserr = 1.0;
      p = tree.nodes[p].parent;
    }
    tree.nodes[leaf].rule_result = tree.nodes[leaf].result = 0.25;
    tree.nodes[leaf].rule_abserr = tree.nodes[leaf].abserr = 1.0;
  }

  Node &ancestor(int generation) {  // 0: the parent
    int32_t p = tree.nodes[leaf].parent;
    for (int g = 0; g < generation; ++g) p = tree.nodes[p].parent;
    return tree.nodes[p];
  }

  std::vector<double> storage;
  IntervalTree tree;
  int32_t leaf = 0;

 private:
  static int32_t slots(const std::vector<double> &terms) {
    return static_cast<int32_t>(2 * terms.size() + 1);
  }
};

TEST(Extrapolate, SuccessReplacesTheLeafAndRefreshesItsAncestors) {
  Chain chain({0.9, 1.3, 1.42, 1.47});
  Extrapolated expected;
  ASSERT_TRUE(limit_of({0.9, 1.3, 1.42, 1.47}, expected));
  ASSERT_TRUE(extrapolateNode(chain.tree, chain.leaf));
  const Node &leaf = chain.tree.nodes[chain.leaf];
  EXPECT_EQ(leaf.result, 0.25 + expected.value);
  EXPECT_EQ(leaf.abserr, expected.error);
  EXPECT_EQ(leaf.extrapolated, 1);
  EXPECT_EQ(leaf.rule_result, 0.25);
  for (int g = 0; g < 4; ++g) {  // every side leaf is 0
    EXPECT_EQ(chain.ancestor(g).result, leaf.result);
    EXPECT_EQ(chain.ancestor(g).abserr, leaf.abserr);
  }
}

TEST(Extrapolate, FailureChangesNothing) {
  struct Case {
    const char *name;
    std::vector<double> terms;
  };
  const Case cases[] = {
      {"child of a root", {0.9}},
      {"grandchild of a root", {0.9, 1.3}},
      {"equal terms", {1.0, 1.0, 1.0, 1.0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain(c.terms);
    const std::vector<double> before = chain.storage;
    EXPECT_FALSE(extrapolateNode(chain.tree, chain.leaf));
    EXPECT_EQ(std::memcmp(chain.storage.data(), before.data(), before.size() * sizeof(double)), 0);
  }
}

TEST(Extrapolate, AncestorsCountWhileTheirErrorIsWithinAThousandthOfTheLeafs) {
  const std::vector<double> terms = {0.9, 1.3, 1.42, 1.47, 1.5};
  Extrapolated three, four, five;
  ASSERT_TRUE(limit_of({0.9, 1.3, 1.42}, three));
  ASSERT_TRUE(limit_of({0.9, 1.3, 1.42, 1.47}, four));
  ASSERT_TRUE(limit_of(terms, five));
  const double admitted = 1.0 * 1.001;  // the leaf's error is 1
  const double above = std::nextafter(admitted, 2.0);
  struct Case {
    const char *name;
    double abserr_2, abserr_3, abserr_4;  // of the third, fourth and fifth ancestor
    Extrapolated expected;
  };
  const Case cases[] = {
      {"fourth just above", admitted, above, 1.0, three},
      {"fourth at the threshold, fifth above", admitted, admitted, above, four},
      {"NaN does not stop the walk", kNaN, kNaN, 1.0, five},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain(terms);
    chain.ancestor(2).abserr = c.abserr_2;
    chain.ancestor(3).abserr = c.abserr_3;
    chain.ancestor(4).abserr = c.abserr_4;
    ASSERT_TRUE(extrapolateNode(chain.tree, chain.leaf));
    EXPECT_EQ(chain.tree.nodes[chain.leaf].result, 0.25 + c.expected.value);
    EXPECT_EQ(chain.tree.nodes[chain.leaf].abserr, c.expected.error);
  }
  Chain short_chain(terms);  // a third ancestor above the threshold leaves two terms
  short_chain.ancestor(2).abserr = above;
  EXPECT_FALSE(extrapolateNode(short_chain.tree, short_chain.leaf));
}

TEST(Extrapolate, OnlyTheNearestTwentyAncestorsCount) {
  std::vector<double> terms;  // slow enough that twenty terms pass every round-off test
  for (int k = 1; k <= kMaxTerms + 3; ++k) terms.push_back(1.0 / k);
  Extrapolated nearest;
  ASSERT_TRUE(epsilonLimit(terms.data(), kMaxTerms, nearest));
  Chain chain(terms);
  chain.ancestor(kMaxTerms).rule_result = kNaN;  // would poison the value if it were read
  ASSERT_TRUE(extrapolateNode(chain.tree, chain.leaf));
  EXPECT_EQ(chain.tree.nodes[chain.leaf].result, 0.25 + nearest.value);
  EXPECT_EQ(chain.tree.nodes[chain.leaf].abserr, nearest.error);
}

}  // namespace
}  // namespace kestrum::test

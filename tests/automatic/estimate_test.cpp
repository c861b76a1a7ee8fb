// The acceptance test and the estimate reported with a result: the tolerance, the rounding floor
// from the integral of |f|, and estimates that no tolerance can accept.
#include "automatic/estimate.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrum::automatic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = 0x1p-52;

TEST(Estimate, MeetsTheToleranceOrTheFloor) {
  struct Case {
    const char *name;
    Tolerance tolerance;
    double estimate, result, abs_integral;
    bool meets;
  };
  const Case cases[] = {
      {"within epsrel |result|", {0, 1e-8}, 0.9e-8, 1, 1, true},
      {"at epsrel |result|: equality passes", {0, 0.5}, 1, 2, 2, true},
      {"above epsrel |result|", {0, 1e-8}, 1.1e-8, 1, 1, false},
      {"epsrel of a negative result", {0, 1e-8}, 0.9e-8, -1, 1, true},
      {"within epsabs, above epsrel", {1e-6, 1e-12}, 1e-7, 1, 1, true},
      {"above both", {1e-6, 1e-12}, 2e-6, 1, 1, false},
      {"within 50 eps times the integral of |f|: cancellation",
       {0, 1e-12},
       40 * kEps,
       1e-6,
       1,
       true},
      {"above the floor", {0, 1e-12}, 60 * kEps, 1e-6, 1, false},
      {"an integral of 0 ends at the floor", {0, 1e-10}, 50 * kEps, 0, 1, true},
      {"an infinite estimate is never met", {kInf, 1e-10}, kInf, 1, 1, false},
      {"a NaN estimate is never met", {1, 1e-10}, kNaN, 1, 1, false},
      {"nothing seen, nothing claimed: 0 meets a 0 floor", {0, 1e-10}, 0, 0, 0, true},
      {"a subnormal floor no smaller than the smallest subnormal",
       {0, 1e-10},
       0x1p-1074,
       0,
       1e-320,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(meets(c.tolerance, c.estimate, c.result, c.abs_integral), c.meets);
  }
}

TEST(Estimate, ReportedNeverBelowTheFloor) {
  struct Case {
    double estimate, abs_integral, reported;
  };
  const Case cases[] = {
      {1e-3, 1, 1e-3},         // above the floor: itself
      {0, 2, 100 * kEps},      // below: the floor
      {kInf, 1, kInf},         // an infinite estimate stays infinite
      {0, 1e-320, 0x1p-1074},  // a floor below the smallest subnormal rounds up to it
      {0, 0, 0},               // no |f| at all: no floor
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.estimate << " of " << c.abs_integral);
    EXPECT_EQ(floored(c.estimate, c.abs_integral), c.reported);
  }
}

// The floor's share is 50 eps, or pi eps max(|lo|, |hi|) / (hi - lo) where that is larger; ranges
// whose far end sits between 14 and 17 lengths from 0 cross from one to the other (at 50 / pi),
// and each equals the formula in full.
TEST(Estimate, FloorShareOnARange) {
  for (const double length : {1.0, 0.75, 1e-3, 3e5}) {
    for (double lengths = 13.0; lengths <= 17.0; lengths += 0.0625) {
      const double hi = length * lengths, lo = hi - length;
      const double share = 3.141592653589793 * kEps * (hi / (hi - lo));
      SCOPED_TRACE(testing::Message() << "[" << lo << ", " << hi << "]");
      EXPECT_EQ(floor_share_on(lo, hi), share > kFiftyEps ? share : kFiftyEps);
      EXPECT_EQ(floor_share_on(-hi, -lo), share > kFiftyEps ? share : kFiftyEps);
    }
  }
  struct Case {
    const char *name;
    double lo, hi, share;
  };
  const Case cases[] = {
      {"a range at 0", 0, 1, kFiftyEps},
      {"across 0", -1e300, 1e300, kFiftyEps},
      {"empty", 2, 2, kFiftyEps},
      {"an infinite end", 1, kInf, kFiftyEps},
      {"a NaN end", kNaN, 1, kFiftyEps},
      {"far out and narrow", 1e6, 1e6 + 1, 3.141592653589793 * kEps * ((1e6 + 1) / 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(floor_share_on(c.lo, c.hi), c.share);
  }
}

}  // namespace
}  // namespace kestrum::automatic

// Method 3's changes of variable: the map that the tails' rule uses agrees with the generated
// tables that the levels use, kestrum.h's x(t) with both, and pieces read in x lie inside the
// range.
#include "automatic/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "kestrum.h"

namespace kestrum::automatic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct RangeCase {
  const char *name;
  double lo, hi;
};

const RangeCase kRanges[] = {
    {"finite [-1, 1]", -1, 1},
    {"finite [2, 7]", 2, 7},
    {"finite [-1e300, 1e300]", -1e300, 1e300},
    {"half-line [0, inf)", 0, kInf},
    {"half-line [-3, inf), unit 3", -3, kInf},
    {"half-line (-inf, 1e6], unit 1e6", -kInf, 1e6},
    {"real line", -kInf, kInf},
};

// The distance of x from the end that a side runs toward (from 0 on the real line), which the
// tables hold to full relative precision.
double distance(const Transform &transform, double lo, double hi, int side, double x) {
  switch (transform.range()) {
    case Range::kFinite:
      return side == 1 ? hi - x : x - lo;
    case Range::kUpper:
      return x - lo;
    case Range::kLower:
      return hi - x;
    default:
      return std::fabs(x);
  }
}

// Both formulas round a few times on the way and an error in pi/2 sinh t grows by that much in
// exp of it (up to about 700 at the tables' ends): agreement to 1e-12 relative is what they owe.
constexpr double kAgreement = 1e-12;

TEST(Transform, MapAndKestrumHAgreeWithTheTables) {
  for (const RangeCase &r : kRanges) {
    SCOPED_TRACE(r.name);
    const Transform transform(r.lo, r.hi);
    for (int side = 0; side < 2; ++side) {
      ASSERT_GT(transform.last(side), kOne);
      for (int i = 0; i <= transform.last(side); i += 5) {
        SCOPED_TRACE(testing::Message() << "side " << side << ", index " << i);
        const double t = (side == 1 ? 1.0 : -1.0) * i / kOne;
        const double table = distance(transform, r.lo, r.hi, side, transform.abscissa(side, i));
        double x, weight;
        transform.map(t, x, weight);
        for (const double at : {x, transform.x_at(t)}) {
          const double d = distance(transform, r.lo, r.hi, side, at);
          EXPECT_LE(std::fabs(d - table), kAgreement * table + 4 * transform.scale() * 0x1p-52);
          EXPECT_TRUE(r.lo < at && at < r.hi) << at;
        }
        const double w = transform.weight(side, i);
        EXPECT_LE(std::fabs(weight - w), kAgreement * w);
      }
    }
  }
}

// A rule's abscissae on a piece of t, mapped at once, agree with the map point by point, on
// either side of 0; exponentials shared between pieces of several lengths, taken in turn, give
// the bits of fresh ones.
TEST(Transform, RuleOnAPieceAgreesWithTheMap) {
  constexpr double kNodes[] = {0.9, 0.5, 0.1};
  constexpr std::size_t n = std::size(kNodes);
  for (const RangeCase &r : kRanges) {
    SCOPED_TRACE(r.name);
    const Transform transform(r.lo, r.hi);
    NodeExponentials shared;
    for (const double h : {0.25, 0.125, 0.25, 0.5, 0.125, 0.5}) {
      for (const double mid : {-2.5, -1.25, 0.75, 3.0}) {
        double x[2 * n + 1], weight[2 * n + 1], fresh_x[2 * n + 1], fresh_weight[2 * n + 1];
        double xa[2 * n + 1], xb[2 * n + 1], with_x[2 * n + 1], with_weight[2 * n + 1];
        transform.map_rule(mid, h, kNodes, n, shared, x, weight);
        NodeExponentials fresh;
        transform.map_rule(mid, h, kNodes, n, fresh, fresh_x, fresh_weight);
        EXPECT_EQ(std::memcmp(x, fresh_x, sizeof x), 0) << h << " " << mid;
        EXPECT_EQ(std::memcmp(weight, fresh_weight, sizeof weight), 0) << h << " " << mid;
        // With distances: the same abscissae and weights.
        transform.map_rule(mid, h, kNodes, n, fresh, with_x, with_weight, xa, xb);
        EXPECT_EQ(std::memcmp(x, with_x, sizeof x), 0) << h << " " << mid;
        EXPECT_EQ(std::memcmp(weight, with_weight, sizeof weight), 0) << h << " " << mid;
        for (std::size_t i = 0; i < 2 * n + 1; ++i) {
          const double t = i < n ? mid + h * kNodes[i] : i < 2 * n ? mid - h * kNodes[i - n] : mid;
          double expected_x, expected_weight, expected_xa, expected_xb;
          transform.map(t, expected_x, expected_weight, expected_xa, expected_xb);
          EXPECT_LE(std::fabs(x[i] - expected_x), 1e-13 * std::fabs(expected_x) + 1e-300) << t;
          EXPECT_LE(std::fabs(weight[i] - expected_weight), 1e-13 * expected_weight) << t;
          for (const auto &[d, expected] : {std::pair{xa[i], expected_xa}, {xb[i], expected_xb}}) {
            EXPECT_TRUE(d == expected || std::fabs(d - expected) <= 1e-13 * expected) << t;
          }
        }
      }
    }
  }
}

// Which pieces of t take the rule in x: within |t| <= 1 an image no wider than its distance from
// each finite limit; beyond, none, however narrow the image. The image written is x(t) at the
// piece's ends.
TEST(Transform, PiecesThatTakeTheRuleInX) {
  struct Case {
    const char *what;
    double lo, hi, from, to;
    bool in_x;
  };
  const Case cases[] = {
      {"real line near 0, image [0, 3.09]", -kInf, kInf, 0.0, 1.0, true},
      {"half-line near 0", 0.0, kInf, 0.0, 0.25, true},
      {"real line tail, image [3.09, 4.03]", -kInf, kInf, 1.0, 1.1015625, false},
      {"the same on side 0", -kInf, kInf, -1.1015625, -1.0, false},
      {"real line tail, image [3.09, 7.46]", -kInf, kInf, 1.0, 1.3125, false},
      {"real line tail, a first piece", -kInf, kInf, 1.0, 4.25, false},
      {"half-line, toward infinity", 0.0, kInf, 1.0, 1.1, false},
      {"half-line, toward infinity from -3", -3.0, kInf, 2.0, 2.05, false},
      {"half-line, toward its finite end", 0.0, kInf, -1.1, -1.0, false},
      {"lower half-line, toward -infinity", -kInf, 0.0, -1.1, -1.0, false},
      {"finite, near the centre", -1.0, 1.0, 0.0, 0.25, true},
      {"finite, image wider than its distance from 1", -1.0, 1.0, 0.0, 0.5, false},
      {"finite, beside a limit beyond |t| = 1", -1.0, 1.0, 3.0, 3.001, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Transform transform(c.lo, c.hi);
    double x_from = 0.0, x_to = 0.0;
    EXPECT_EQ(transform.takes_rule_in_x(c.from, c.to, x_from, x_to), c.in_x);
    if (c.in_x) {
      EXPECT_EQ(x_from, transform.x_at(c.from));
      EXPECT_EQ(x_to, transform.x_at(c.to));
    }
  }
}

// The distances of a piece's image are the map's own at its ends, exact near a finite limit
// where hi - x(t) as doubles is not.
TEST(Transform, ImageDistancesAreTheMapsOwn) {
  const Transform transform(0.5, 1.0);
  double below, above, x, weight, xa, xb;
  transform.image_distances(2.5, 3.0, below, above);
  transform.map(2.5, x, weight, xa, xb);
  EXPECT_EQ(below, xa);
  transform.map(3.0, x, weight, xa, xb);
  EXPECT_EQ(above, xb);
  EXPECT_NE(above, 1.0 - transform.x_at(3.0));
  EXPECT_LE(std::fabs(above - (1.0 - transform.x_at(3.0))), 0x1p-53);
}

// Pieces of t read in x lie inside the range, in order, their results scaled to x; on a finite
// range the pieces are already of x and come back as they are.
TEST(Transform, PiecesInXLieInsideTheRange) {
  for (const RangeCase &r : kRanges) {
    SCOPED_TRACE(r.name);
    const Transform transform(r.lo, r.hi);
    const double t_from = -static_cast<double>(transform.last(0)) / kOne;
    const double t_to = static_cast<double>(transform.last(1)) / kOne;
    const double ends[] = {t_from, -1.0, -0.25, 0.0, 0.5, 1.0, t_to};
    const bool finite = std::isfinite(r.lo) && std::isfinite(r.hi);
    double previous = r.lo;
    for (std::size_t k = 0; k + 1 < std::size(ends); ++k) {
      const kestrum_piece piece{ends[k], ends[k + 1], 2.0, 0.5};
      // Either order of the limits reads the same piece.
      const kestrum_piece in_x = kestrum_automatic_piece_in_x(r.lo, r.hi, piece);
      const kestrum_piece reversed = kestrum_automatic_piece_in_x(r.hi, r.lo, piece);
      EXPECT_EQ(std::memcmp(&in_x, &reversed, sizeof in_x), 0);
      if (finite) {
        EXPECT_EQ(std::memcmp(&in_x, &piece, sizeof in_x), 0);
        continue;
      }
      EXPECT_TRUE(r.lo < in_x.from && in_x.from < in_x.to && in_x.to < r.hi)
          << in_x.from << " " << in_x.to;
      EXPECT_EQ(in_x.from, transform.x_at(piece.from));
      EXPECT_GE(in_x.from, previous);
      previous = in_x.to;
      EXPECT_EQ(in_x.result, 2.0 * transform.scale());
      EXPECT_EQ(in_x.error, 0.5 * transform.scale());
    }
  }
}

}  // namespace
}  // namespace kestrum::automatic

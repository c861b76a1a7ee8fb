// Method 3's changes of variable: the map that the tails' rule uses agrees with the generated
// tables that the levels use, kestrum.h's x(t) with both, and pieces read in x lie inside the
// range.
#include "automatic/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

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
        transform.map_rule(mid, h, kNodes, n, shared, x, weight);
        NodeExponentials fresh;
        transform.map_rule(mid, h, kNodes, n, fresh, fresh_x, fresh_weight);
        EXPECT_EQ(std::memcmp(x, fresh_x, sizeof x), 0) << h << " " << mid;
        EXPECT_EQ(std::memcmp(weight, fresh_weight, sizeof weight), 0) << h << " " << mid;
        for (std::size_t i = 0; i < 2 * n + 1; ++i) {
          const double t = i < n ? mid + h * kNodes[i] : i < 2 * n ? mid - h * kNodes[i - n] : mid;
          double expected_x, expected_weight;
          transform.map(t, expected_x, expected_weight);
          EXPECT_LE(std::fabs(x[i] - expected_x), 1e-13 * std::fabs(expected_x) + 1e-300) << t;
          EXPECT_LE(std::fabs(weight[i] - expected_weight), 1e-13 * expected_weight) << t;
        }
      }
    }
  }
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

// smaller and larger give what std::fmin and std::fmax give, NaN included.
#include "automatic/min_max.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrum::automatic {
namespace {

TEST(MinMax, AsTheCLibrary) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double values[] = {
      std::numeric_limits<double>::quiet_NaN(), -kInf, -1.5, 0.0, 2.0, 0x1p-1074, kInf};
  // Two results agree when both are NaN or both are the same number.
  const auto same = [](double x, double y) { return std::isnan(x) ? std::isnan(y) : x == y; };
  for (const double a : values) {
    for (const double b : values) {
      SCOPED_TRACE(testing::Message() << a << ", " << b);
      EXPECT_TRUE(same(smaller(a, b), std::fmin(a, b)));
      EXPECT_TRUE(same(larger(a, b), std::fmax(a, b)));
    }
  }
}

}  // namespace
}  // namespace kestrum::automatic

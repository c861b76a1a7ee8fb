// qk_error_estimate: the scaling by resasc, the floor at 50 eps * resabs and NaN handling.
#include "rules/error_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "machine.h"

namespace kestrum::rules {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ErrorEstimate, TableOfCases) {
  struct Case {
    const char *name;
    double err, resabs, resasc, expected;
  };
  const double scaled = 1.0 * std::pow((1e-6 * 200) / 1.0, 1.5);  // resasc = 1
  const Case cases[] = {
      {"zero error stays zero without a floor", 0.0, 1e-300, 1.0, 0.0},
      {"zero resasc leaves err", 1e-3, 1e-300, 0.0, 1e-3},
      {"scaled by (200 err / resasc)^1.5", 1e-6, 1e-300, 1.0, scaled},
      {"capped at resasc", 0.1, 1e-300, 1.0, 1.0},
      {"floor 50 eps resabs", 1e-20, 2.0, 1.0, 2.0 * kFiftyEps},
      {"floor applies to a zero error", 0.0, 2.0, 0.0, 2.0 * kFiftyEps},
      {"no floor at or below tiny / (50 eps)", 0.0, kTinyOverFiftyEps, 0.0, 0.0},
      {"floor just above tiny / (50 eps)", 0.0, std::nextafter(kTinyOverFiftyEps, 1.0), 0.0,
       std::nextafter(kTinyOverFiftyEps, 1.0) * kFiftyEps},
      {"error above the floor is kept", 1e-3, 2.0, 0.0, 1e-3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qk_error_estimate(c.err, c.resabs, c.resasc), c.expected);
  }
}

// The estimate skips pow where the floor wins anyway; across the ratios and the floor's crossing
// it equals the formula evaluated in full.
TEST(ErrorEstimate, ShortcutsGiveTheFullFormula) {
  const double resasc = 0.75;
  for (int exponent = -64; exponent <= 1; ++exponent) {
    for (const double step : {1.0, 1.0 + 0x1p-52, 1.5, 1.99}) {
      const double err = resasc / 200 * std::ldexp(step, exponent);
      const double ratio = (err * 200) / resasc;
      const double power = std::pow(ratio, 1.5);
      const double scaled = resasc * (1.0 < power ? 1.0 : power);
      // resabs puts the floor below, near and above the scaled error.
      for (const double share : {1e-3, 0.5, 1.0, 2.0, 1e3}) {
        const double resabs = scaled / kFiftyEps * share + 1e-290;
        const double floor = resabs * kFiftyEps;
        SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", resabs " << resabs);
        EXPECT_EQ(qk_error_estimate(err, resabs, resasc), floor > scaled ? floor : scaled);
      }
    }
  }
}

// The power without pow is pow's own double, on the ratios the estimate takes (0 to 1, from far
// below the range where r sqrt(r) is formed), exact powers of 2 and the range's ends included.
TEST(ErrorEstimate, ThreeHalvesPowerIsPows) {
  const auto same = [](double r) {
    const double power = three_halves_power(r, r >= 0.0 ? std::sqrt(r) : r);
    const double expected = std::pow(r, 1.5);
    return std::isnan(expected) ? std::isnan(power) : power == expected;
  };
  std::uint64_t state = 0x9e3779b97f4a7c15;  // a fixed sequence of mantissas
  for (int exponent = -540; exponent <= 0; ++exponent) {
    for (int i = 0; i < 200; ++i) {
      state = state * 6364136223846793005 + 1442695040888963407;
      const double mantissa = 0.5 + static_cast<double>(state >> 11) * 0x1p-54;  // in [0.5, 1)
      const double r = std::ldexp(mantissa, exponent);
      ASSERT_TRUE(same(r)) << std::hexfloat << r;
    }
  }
  for (const double r : {0.0, 1.0, 0.25, 0x1p-500, std::nextafter(0x1p-500, 0.0),
                         std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), -0.5, kNaN}) {
    EXPECT_TRUE(same(r)) << std::hexfloat << r;
  }
}

TEST(ErrorEstimate, NaNStaysNaN) {
  EXPECT_TRUE(std::isnan(qk_error_estimate(kNaN, 2.0, 1.0)));   // NaN error, floor ignored
  EXPECT_TRUE(std::isnan(qk_error_estimate(1e-3, 2.0, kNaN)));  // NaN resasc spoils the scale
  EXPECT_TRUE(std::isnan(qk_error_estimate(kNaN, 2.0, 0.0)));   // resasc 0 skips scaling
  EXPECT_EQ(qk_error_estimate(1e-3, kNaN, 0.0), 1e-3);          // NaN resabs: no floor
}

}  // namespace
}  // namespace kestrum::rules

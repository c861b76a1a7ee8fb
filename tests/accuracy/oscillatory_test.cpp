// The oscillatory battery: every reference has its integrand, every OK's estimate bounds its true
// error (the factor given, and method 3 on the product alike), and with the factor given every
// integral ends OK in a few hundred evaluations, whatever the frequency.
#include "oscillatory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

std::string describe(const OscillatoryRow &row) {
  return std::string(row.reference->f) +
         (row.reference->oscillation == KESTRUM_OSCILLATION_SIN ? " sin " : " cos ") +
         std::to_string(row.reference->frequency) + " at " + std::to_string(row.epsrel);
}

TEST(OscillatoryAccuracy, ReferencesHaveTheirIntegrands) {
  std::set<std::string> seen;
  for (const OscillatoryReference &reference : oscillatory_references()) {
    const std::string key = std::string(reference.f) + std::to_string(reference.oscillation) +
                            std::to_string(reference.frequency);
    SCOPED_TRACE(key);
    EXPECT_TRUE(seen.insert(key).second) << "duplicate reference";
    EXPECT_NE(find_oscillatory_integrand(reference.f), nullptr);
    const double parsed = std::strtod(reference.digits, nullptr);
    EXPECT_LE(std::fabs(parsed - reference.hi), std::fabs(reference.hi) * 0x1p-52);
  }
}

TEST(OscillatoryAccuracy, SuccessMeansTheErrorIsWithinTheEstimate) {
  for (const OscillatoryRow &row : run_oscillatory_battery()) {
    SCOPED_TRACE(describe(row));
    for (const Attempt *attempt : {&row.factor, &row.product}) {
      if (attempt->status == KESTRUM_OK) {
        EXPECT_LE(attempt->true_error, attempt->abserr) << attempt->value;
      }
    }
  }
}

// With the factor: OK at every tolerance within 330 evaluations, for w from 1 to 1000. At epsrel
// 1e-12 the families whose integrals stay well above the rounding level of f's values reach a
// relative error of 1e-13 (x/(1+x^2) with the sine only up to w = 10: its integral, (pi/2) e^-w,
// falls below that level beyond).
TEST(OscillatoryAccuracy, TheFactorGivenEndsOKInAFewHundredEvaluations) {
  const auto full_accuracy = [](const OscillatoryReference &r) {
    for (const char *f : {"inv_x", "inv_sqrt", "inv_one_plus", "log_inv_sqrt"}) {
      if (std::strcmp(r.f, f) == 0) return true;
    }
    return std::strcmp(r.f, "x_over_one_plus_x2") == 0 &&
           r.oscillation == KESTRUM_OSCILLATION_SIN && r.frequency <= 10;
  };
  for (const OscillatoryRow &row : run_oscillatory_battery()) {
    SCOPED_TRACE(describe(row));
    EXPECT_EQ(row.factor.status, KESTRUM_OK);
    EXPECT_LE(row.factor.evaluations, 330u);
    if (row.epsrel == 1e-12 && full_accuracy(*row.reference)) {
      EXPECT_LE(row.factor.true_error, 1e-13 * std::fabs(row.reference->hi));
    }
  }
}

}  // namespace
}  // namespace kestrum::accuracy

// The accuracy battery: a successful call's error estimate bounds its true error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "battery.h"

namespace kestrum::accuracy {
namespace {

TEST(Accuracy, ReferencesAndIntegrandsMatchOneToOne) {
  ASSERT_GE(references().size(), 30u);
  std::set<std::string> names;
  for (const Reference &reference : references()) {
    SCOPED_TRACE(reference.name);
    EXPECT_TRUE(names.insert(reference.name).second) << "duplicate reference";
    EXPECT_NE(find_integrand(reference.name), nullptr);
    // The two-part value agrees with its digits (to one unit in the last place: the digits are
    // themselves rounded), so the generated file was not edited by hand.
    const double parsed = std::strtod(reference.digits, nullptr);
    EXPECT_LE(std::fabs(parsed - reference.hi), std::fabs(reference.hi) * 0x1p-52);
    EXPECT_LE(std::fabs(reference.lo), std::fabs(reference.hi) * 0x1p-52);
  }
  for (const Integrand &integrand : integrands()) {
    EXPECT_EQ(names.count(integrand.name), 1u) << integrand.name << " has no reference";
  }
}

std::string describe(const Row &row) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, %s, epsrel %.0e: true error %.3g above the estimate %.3g",
                row.reference->name, row.configuration->label, row.epsrel, row.true_error,
                row.abserr);
  return text;
}

TEST(Accuracy, SuccessMeansTheErrorIsWithinTheEstimate) {
  std::set<const KnownUnderestimate *> seen;
  for (const Row &row : run_battery()) {
    if (!underestimated(row)) continue;
    const KnownUnderestimate *known = find_known_underestimate(row);
    if (known == nullptr) {
      ADD_FAILURE() << describe(row);
    } else {
      seen.insert(known);
    }
  }
  // Every listed exception still happens; one that no longer does is taken off the list.
  for (const KnownUnderestimate &known : known_underestimates()) {
    EXPECT_EQ(seen.count(&known), 1u) << known.name << " is listed but within its estimate";
  }
}

}  // namespace
}  // namespace kestrum::accuracy

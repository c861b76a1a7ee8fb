// The accuracy battery: a successful call's error estimate bounds its true error, and method 3
// never reports success on an integral that does not exist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "battery.h"
#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

TEST(Accuracy, ReferencesAndIntegrandsMatchOneToOne) {
  ASSERT_GE(references().size(), 30u);
  std::set<std::string> names;
  for (const Reference &reference : references()) {
    SCOPED_TRACE(reference.name);
    EXPECT_TRUE(names.insert(reference.name).second) << "duplicate reference";
    EXPECT_NE(find_integrand(reference.name), nullptr);
    EXPECT_STRNE(reference.family, "divergent");
    // The two-part value agrees with its digits (to one unit in the last place: the digits are
    // themselves rounded), so the generated file was not edited by hand.
    ASSERT_TRUE(reference.exists());
    const double parsed = std::strtod(reference.digits, nullptr);
    EXPECT_LE(std::fabs(parsed - reference.hi), std::fabs(reference.hi) * 0x1p-52);
    EXPECT_LE(std::fabs(reference.lo), std::fabs(reference.hi) * 0x1p-52);
  }
  for (const Reference &reference : divergent()) {
    SCOPED_TRACE(reference.name);
    EXPECT_TRUE(names.insert(reference.name).second) << "duplicate name";
    EXPECT_NE(find_integrand(reference.name), nullptr);
    EXPECT_STREQ(reference.family, "divergent");
    EXPECT_FALSE(reference.exists());
  }
  for (const Integrand &integrand : integrands()) {
    EXPECT_EQ(names.count(integrand.name), 1u) << integrand.name << " has no reference";
  }
}

// The battery runs once for all the tests below.
const std::vector<Row> &battery() {
  static const std::vector<Row> rows = run_battery();
  return rows;
}

bool automatic(const Row &row) { return row.configuration->method == KESTRUM_METHOD_AUTOMATIC; }

std::string describe(const Row &row) {
  char text[200];
  std::snprintf(text, sizeof text,
                "%s, %s, epsrel %.0e: status %s, value %.17g, true error %.3g, estimate %.3g",
                row.reference->name, row.configuration->label, row.epsrel, status_name(row.status),
                row.value, row.true_error, row.abserr);
  return text;
}

TEST(Accuracy, SuccessMeansTheErrorIsWithinTheEstimate) {
  std::set<const KnownUnderestimate *> seen;
  for (const Row &row : battery()) {
    if (!underestimated(row)) continue;
    const KnownUnderestimate *known = find_known_underestimate(row);
    if (known == nullptr) {
      ADD_FAILURE() << describe(row) << ": true error above the estimate";
      continue;
    }
    // Method 3 is excused only where rounding alone explains the difference.
    if (automatic(row) && !at_rounding_level(row)) {
      ADD_FAILURE() << describe(row) << ": listed, but above the rounding level";
    }
    seen.insert(known);
  }
  // Every listed exception still happens; one that no longer does is taken off the list.
  for (const KnownUnderestimate &known : known_underestimates()) {
    EXPECT_EQ(seen.count(&known), 1u) << known.name << " is listed but within its estimate";
  }
}

// Method 3 calls every divergent integral of the battery divergent, except one whose formula
// overflows first, and no convergent one.
TEST(Accuracy, Method3CallsDivergentExactlyTheDivergentIntegrals) {
  std::size_t runs = 0;
  for (const Row &row : battery()) {
    if (!automatic(row)) continue;
    if (row.reference->exists()) {
      EXPECT_NE(row.status, KESTRUM_DIVERGENT) << describe(row);
      continue;
    }
    ++runs;
    const bool overflows = std::strcmp(row.reference->name, "div_exp") == 0;
    EXPECT_EQ(row.status, overflows ? KESTRUM_NOT_FINITE : KESTRUM_DIVERGENT) << describe(row);
  }
  EXPECT_EQ(runs, divergent().size() * std::size(kTolerances));
}

}  // namespace
}  // namespace kestrum::accuracy

// The component battery: every problem has its integrand and its components, a successful call's
// estimates bound its true errors, per component and in the problem's norm, and a shared set of
// abscissae costs little more than the hardest component alone.
#include "components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "battery.h"
#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

TEST(ComponentAccuracy, ProblemsHaveTheirIntegrandsAndComponents) {
  std::set<std::string> names;
  for (const ComponentReference &reference : component_references()) {
    SCOPED_TRACE(reference.name);
    EXPECT_TRUE(names.insert(reference.name).second) << "duplicate problem";
    EXPECT_NE(find_component_integrand(reference.integrand), nullptr);
    EXPECT_EQ(exact_components(reference).size(), reference.count);
    EXPECT_GE(reference.count, 1u);
  }
}

std::string describe(const ComponentRow &row) {
  char text[160];
  std::snprintf(text, sizeof text,
                "%s at epsrel %.0e: %s, error norm %.3g (true %.3g), %llu evaluations",
                row.reference->name, row.epsrel, status_name(row.status), row.error_norm,
                row.true_error_norm, static_cast<unsigned long long>(row.evaluations));
  return text;
}

// Under KESTRUM_OK every component's estimate bounds its true error, and the norm of the estimates
// the same norm of the true errors; the other statuses say that the tolerance was not met.
TEST(ComponentAccuracy, SuccessMeansEveryComponentIsWithinItsEstimate) {
  for (const ComponentRow &row : run_component_battery()) {
    SCOPED_TRACE(describe(row));
    ASSERT_TRUE(row.status == KESTRUM_OK || row.status == KESTRUM_LIMIT_REACHED ||
                row.status == KESTRUM_UNRELIABLE);
    if (row.status != KESTRUM_OK) continue;
    EXPECT_LE(row.true_error_norm, row.error_norm);
    const auto exact = exact_components(*row.reference);
    for (std::size_t k = 0; k < exact.size(); ++k) {
      EXPECT_LE(row.true_errors[k], row.errors[k])
          << "component " << k << " (parameter " << exact[k].parameter << "): value "
          << row.values[k].real() << " + " << row.values[k].imag() << "i";
    }
  }
}

// 1,000 exponents on one set of abscissae, each component to its own bound, take at most 1.3
// times the evaluations of the hardest exponent alone.
TEST(ComponentAccuracy, SharedAbscissaeCostLittleMoreThanTheHardestComponent) {
  for (const ComponentReference &reference : component_references()) {
    if (std::string(reference.name) != "powers_each") continue;
    const ComponentRow row = run_components(reference, 1e-10);
    EXPECT_EQ(row.status, KESTRUM_OK) << describe(row);
    EXPECT_LE(static_cast<double>(row.evaluations),
              1.3 * static_cast<double>(hardest_component_evaluations(reference, 1e-10)));
    return;
  }
  FAIL() << "no problem powers_each";
}

}  // namespace
}  // namespace kestrum::accuracy

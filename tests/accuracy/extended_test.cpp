// The extended battery: every reference has its integrand, and a successful call's error
// estimate bounds its true error.
#include "extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "battery.h"
#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

TEST(ExtendedAccuracy, ReferencesHaveTheirIntegrands) {
  std::set<std::string> names;
  for (const ExtendedReference &reference : extended_references()) {
    SCOPED_TRACE(reference.name);
    EXPECT_TRUE(names.insert(reference.name).second) << "duplicate reference";
    EXPECT_NE(find_extended_integrand(reference.name), nullptr);
    const double parsed = std::strtod(reference.digits, nullptr);
    EXPECT_LE(std::fabs(parsed - reference.hi), std::fabs(reference.hi) * 0x1p-52);
  }
}

// Every estimate bounds its true error: under KESTRUM_OK (a segment 0 at every sample beside one
// that is not among them: floor(3x), a ramp, a step, a tent on the half-line), and under the
// statuses that say the tolerance was not met (a singularity at a breakpoint written in x, where
// the doubles beside it are too coarse; a power law too close to -1 for the tables to reach its
// mass).
TEST(ExtendedAccuracy, EveryEstimateBoundsItsTrueError) {
  for (const ExtendedRow &row : run_extended_battery()) {
    SCOPED_TRACE(std::string(row.reference->name) + " at " + std::to_string(row.epsrel));
    EXPECT_LE(row.true_error, row.abserr) << status_name(row.status) << " " << row.value;
    EXPECT_TRUE(row.status == KESTRUM_OK || row.status == KESTRUM_LIMIT_REACHED ||
                row.status == KESTRUM_UNRELIABLE)
        << status_name(row.status);
  }
}

}  // namespace
}  // namespace kestrum::accuracy

// Where the first application's values put the trouble: inside the range (bisection of x at
// once) or at an end (the levels).
#include "automatic/first.h"

#include <gtest/gtest.h>

#include "automatic/trouble_cases.h"
#include "support/recorder.h"

namespace kestrum::automatic {
namespace {

TEST(FirstApplication, TroubleInsideOrAtAnEnd) {
  for (const test::TroubleCase &c : test::kTroubleCases) {
    SCOPED_TRACE(c.name);
    test::Recorder f(c.f);
    const kestrum_integrand integrand = f.integrand();
    rules::Application whole;
    double values[kFirstPoints];
    ASSERT_TRUE(apply_first(plain_integrand(&integrand), c.a, c.b, whole, values));
    EXPECT_EQ(trouble_inside(values), c.inside);
  }
}

}  // namespace
}  // namespace kestrum::automatic

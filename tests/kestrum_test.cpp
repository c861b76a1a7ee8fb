// The entry point: record checks, method dispatch and the output rules.
#include "kestrum.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "support/recorder.h"

namespace kestrum::test {
namespace {

static_assert(offsetof(kestrum_integrand, evaluate) == 0);
static_assert(offsetof(kestrum_integrand, context) == sizeof(void *));
static_assert(offsetof(kestrum_options, method) == 0);
static_assert(offsetof(kestrum_options, epsabs) == 8);
static_assert(offsetof(kestrum_options, epsrel) == 16);
static_assert(offsetof(kestrum_options, rule_points) == 24);
static_assert(offsetof(kestrum_options, interval_limit) == 32);

TEST(Entry, RefusesMissingRecordsAndCallbackWithoutWritingAbserr) {
  Recorder f([](double x) { return x; });
  const kestrum_integrand good = f.integrand();
  const kestrum_integrand no_callback = {nullptr, nullptr};
  const kestrum_options options = make_options(KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10);
  struct Case {
    const char *name;
    const kestrum_integrand *integrand;
    const kestrum_options *options;
  };
  for (const Case &c :
       {Case{"null integrand", nullptr, &options}, Case{"null options", &good, nullptr},
        Case{"null evaluate", &no_callback, &options}}) {
    SCOPED_TRACE(c.name);
    int32_t status = 1;
    double abserr = 42.0;
    const double value =
        kestrum_integrate(c.integrand, 0, 1, c.options, &status, &abserr, 0, nullptr);
    EXPECT_EQ(status, KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(abserr, 42.0);
    EXPECT_EQ(value, 0.0);
  }
  EXPECT_EQ(f.calls(), 0u);
}

TEST(Entry, UnknownMethodFailsWithoutCallingOrWritingAbserr) {
  for (int32_t method : {4, -1, 1000}) {
    SCOPED_TRACE(method);
    Recorder f([](double x) { return x; });
    const kestrum_integrand integrand = f.integrand();
    const Outcome out = integrate(integrand, 0, 1, make_options(method, 0.0, 1e-10));
    EXPECT_EQ(out.status, KESTRUM_FAILED);
    EXPECT_EQ(out.abserr, Outcome{}.abserr);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(f.calls(), 0u);
  }
}

TEST(Entry, NullOutputsStillIntegrate) {
  Recorder f([](double x) { return x * x; });
  const kestrum_integrand integrand = f.integrand();
  const kestrum_options options = make_options(KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10);
  const double value = kestrum_integrate(&integrand, 0, 1, &options, nullptr, nullptr, 0, nullptr);
  EXPECT_NEAR(value, 1.0 / 3.0, 1e-15);
  EXPECT_EQ(f.calls(), 1u);
}

TEST(Entry, ContextIsHandedBackUnchanged) {
  struct Seen {
    void *context = nullptr;
  } seen;
  const kestrum_integrand integrand = {[](void *context, std::size_t n, const double *, double *y) {
                                         static_cast<Seen *>(context)->context = context;
                                         for (std::size_t i = 0; i < n; ++i) y[i] = 1.0;
                                       },
                                       &seen};
  const kestrum_options options = make_options(KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10);
  kestrum_integrate(&integrand, 0, 1, &options, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(seen.context, &seen);
}

}  // namespace
}  // namespace kestrum::test

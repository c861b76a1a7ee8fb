// The entry point: record checks, method dispatch and the output rules; and what the methods
// share: the alignment of a caller's work area and limits near the largest double.
#include "kestrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "support/guarded_area.h"
#include "support/recorder.h"

namespace kestrum::test {
namespace {

// Drives kestrum_integrate with small integrands, mostly wrapped in a Recorder, and compares the
// value, status and error estimate with the batches the callback received. The tests go from calls
// that must be refused to calls that must still work, such as null outputs or limits near the
// largest double. A call count of zero is the evidence that a refusal came before any evaluation.
// The assertions here pin the record layout at compile time, so moving a field stops the build
// before a test can run.
static_assert(offsetof(kestrum_integrand, evaluate) == 0);
// Holds only where a function pointer is as large as an object pointer and no padding follows it.
static_assert(offsetof(kestrum_integrand, context) == sizeof(void *));
static_assert(offsetof(kestrum_options, method) == 0);
static_assert(offsetof(kestrum_options, epsabs) == 8);
static_assert(offsetof(kestrum_options, epsrel) == 16);
static_assert(offsetof(kestrum_options, rule_points) == 24);
static_assert(offsetof(kestrum_options, interval_limit) == 32);

// Each case breaks one argument and keeps the others valid, so a refusal can have only one cause.
// The outputs are passed directly rather than through integrate, which lets abserr start at 42.0:
// a library that cleared it to 0 would be caught.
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
  // Checked once after the loop, because the count adds up over the cases; only the null options
  // case passes a callback that could raise it.
  EXPECT_EQ(f.calls(), 0u);
}

TEST(Entry, UnknownMethodFailsWithoutCallingOrWritingAbserr) {
  for (int32_t method : {4, -1, 1000}) {
    SCOPED_TRACE(method);
    Recorder f([](double x) { return x; });
    const kestrum_integrand integrand = f.integrand();
    const Outcome out = integrate(integrand, 0, 1, make_options(method, 0.0, 1e-10));
    EXPECT_EQ(out.status, KESTRUM_FAILED);
    // The expected value is whatever a fresh Outcome holds, so the check follows the struct if its
    // initial value changes.
    EXPECT_EQ(out.abserr, Outcome{}.abserr);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(f.calls(), 0u);
  }
}

// kestrum_refusal names a rule exactly when the library refuses the call, so a front end that
// says it never contradicts the library.
TEST(Entry, RefusalAgreesWithTheLibrary) {
  // The table mixes accepted and refused calls, since the agreement has to hold in both
  // directions: a reason for an accepted call fails just as a refusal without a reason does.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    kestrum_options options;
    double a, b;
  };
  const Case cases[] = {
      {make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10), 0, 1},
      {make_options(7, 0.0, 1e-10), 0, 1},
      {make_options(KESTRUM_METHOD_ADAPTIVE, 0.0, 1e-15), 0, 1},
      {make_options(KESTRUM_METHOD_ADAPTIVE, 1e-12, 0.0), 0, 1},
      {make_options(KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10), 0, inf},
      {make_options(KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10, 0, 0), 0, 1},
      {make_options(KESTRUM_METHOD_ADAPTIVE, 0.0, 1e-10, 61), 0, 1},
      {make_options(KESTRUM_METHOD_ADAPTIVE, 0.0, 1e-10, 20), 0, 1},
      {make_options(KESTRUM_METHOD_ADAPTIVE, 0.0, 1e-10, 21, 0), 0, 1},
      {make_options(KESTRUM_METHOD_EXTRAPOLATING, 0.0, 1e-10, 0, 0), 0, inf},
      {make_options(KESTRUM_METHOD_EXTRAPOLATING, 0.0, 1e-10, 61), -inf, inf},
      {make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 21), 0, 1},
      {make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10), nan, 1},
      {make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, nan), 0, 1},
      {make_options(KESTRUM_METHOD_ADAPTIVE, nan, 1e-10), 0, 1},
      {make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 0), 0, 1},
      {make_options(KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10), 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "method " << c.options.method << " epsrel " << c.options.epsrel << " rule "
                 << c.options.rule_points << " limit " << c.options.interval_limit << " [" << c.a
                 << ", " << c.b << "]");
    // This integrand is finite everywhere and has a finite integral over the whole line, so the
    // cases with infinite limits do not fail because of the function itself.
    Recorder f([](double x) { return std::exp(-x * x); });
    const Outcome out = integrate(f.integrand(), c.a, c.b, c.options);
    const char *reason = kestrum_refusal(&c.options, c.a, c.b);
    // Only these two statuses count as refusals. A run that ends with another one, such as
    // KESTRUM_LIMIT_REACHED, was accepted and must have no reason.
    const bool refused = out.status == KESTRUM_BAD_ARGUMENT || out.status == KESTRUM_FAILED;
    EXPECT_EQ(reason != nullptr, refused) << (reason ? reason : "no reason");
    if (out.status == KESTRUM_FAILED) {
      EXPECT_STREQ(reason, kestrum_status_text(KESTRUM_FAILED));
    }
  }
  EXPECT_STREQ(kestrum_refusal(nullptr, 0, 1), "the options record is NULL");
}

// With both output pointers null, the return value and the single recorded batch are the only
// evidence that the integration ran.
TEST(Entry, NullOutputsStillIntegrate) {
  Recorder f([](double x) { return x * x; });
  const kestrum_integrand integrand = f.integrand();
  const kestrum_options options = make_options(KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10);
  const double value = kestrum_integrate(&integrand, 0, 1, &options, nullptr, nullptr, 0, nullptr);
  EXPECT_NEAR(value, 1.0 / 3.0, 1e-15);
  EXPECT_EQ(f.calls(), 1u);
}

// The callback stores the pointer it receives inside the object that pointer names. If it is never
// called, seen.context stays null and the comparison fails.
TEST(Entry, ContextIsHandedBackUnchanged) {
  struct Seen {
    void *context = nullptr;
  } seen;
  const kestrum_integrand integrand = {[](void *context, std::size_t n, const double *, double *y) {
                                         static_cast<Seen *>(context)->context = context;
                                         // The callback has to fill all n values, because the rule
                                         // reads them after it returns.
                                         for (std::size_t i = 0; i < n; ++i) y[i] = 1.0;
                                       },
                                       &seen};
  const kestrum_options options = make_options(KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10);
  kestrum_integrate(&integrand, 0, 1, &options, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(seen.context, &seen);
}

TEST(WorkArea, NotAlignedForDoubleIsRefusedUntouched) {
  constexpr std::size_t kSize = 10 * 76;  // ten slots for method 2, 23 records for method 1
  for (int32_t method : {KESTRUM_METHOD_ADAPTIVE, KESTRUM_METHOD_EXTRAPOLATING}) {
    // With an eight-byte alignment the offsets are 1, 4 and 8. The first two must be refused; the
    // last is the control that must succeed.
    for (std::size_t offset : {std::size_t{1}, alignof(double) / 2, alignof(double)}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", offset " << offset);
      Recorder f([](double x) { return x * x; });
      // The area grows by the offset, so the shifted pointer still has kSize bytes behind it.
      GuardedArea area(kSize + offset);
      void *work = static_cast<unsigned char *>(area.data()) + offset;
      const Outcome out =
          integrate(f.integrand(), 0, 1, make_options(method, 0, 1e-10), kSize, work);
      // Success here with the same kSize shows that the other two offsets are refused for their
      // alignment and not for a lack of room. The untouched check is skipped, as an accepted call
      // may write to the area.
      if (offset % alignof(double) == 0) {
        EXPECT_EQ(out.status, KESTRUM_OK);
        EXPECT_EQ(f.calls(), 1u);
        continue;
      }
      EXPECT_EQ(out.status, KESTRUM_BAD_ARGUMENT);
      EXPECT_EQ(out.value, 0.0);
      EXPECT_EQ(out.abserr, 0.0);
      EXPECT_EQ(f.calls(), 0u);
      EXPECT_TRUE(area.untouched());
    }
  }
}

// Limits whose sum or difference overflows: every abscissa stays finite and inside the range, and
// the integral is right.
TEST(WideLimits, AbscissaeStayFiniteAndInsideTheRange) {
  // The largest double is about 1.797e308. The first pair differs by 3.4e308 and the third adds up
  // to 2.7e308, so both overflow, while the other operation stays finite in each. A midpoint or
  // half width formed by adding or subtracting first and halving afterwards would therefore give
  // infinity.
  struct Case {
    const char *name;
    double a, b;
    double centre, width;  // of the integrand's peak
  };
  const Case cases[] = {
      {"difference overflows", -1.7e308, 1.7e308, 0.0, 1e306},
      {"difference overflows, reversed", 1.7e308, -1.7e308, 0.0, 1e306},
      {"sum overflows", 1e308, 1.7e308, 1.35e308, 1e307},
      {"sum overflows, reversed", -1e308, -1.7e308, -1.35e308, 1e307},
  };
  for (const Case &c : cases) {
    const double lo = std::fmin(c.a, c.b), hi = std::fmax(c.a, c.b);
    // The peak is scaled by its width to keep this arithmetic finite: in the first case u reaches
    // only 170 at the limits, and u * u is 28900.
    const auto peak = [&c](double x) {
      const double u = (x - c.centre) / c.width;
      return 1 / (1 + u * u);
    };
    const double sign = c.a > c.b ? -1.0 : 1.0;
    // The antiderivative of the peak is width * atan(u). For the third case u runs from -3.5 to
    // 3.5, which gives 1e307 * 2 * atan(3.5), about 2.585e307. It is computed over the sorted
    // limits, so sign restores the direction.
    const double exact =
        sign * c.width *
        (std::atan((hi - c.centre) / c.width) - std::atan((lo - c.centre) / c.width));
    for (int32_t method :
         {KESTRUM_METHOD_NONADAPTIVE, KESTRUM_METHOD_ADAPTIVE, KESTRUM_METHOD_EXTRAPOLATING}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", method " << method);
      Recorder f(peak);
      const Outcome out = integrate(f.integrand(), c.a, c.b, make_options(method, 0, 1e-10));
      EXPECT_TRUE(finite_and_within(f.batches(), lo, hi));
      EXPECT_TRUE(std::isfinite(out.abserr));
      // This holds for method 0 too: it may miss the tolerance, but its estimate must still cover
      // the true error.
      EXPECT_LE(std::fabs(out.value - exact), out.abserr);
      // The nested rules cannot resolve the peak; the adaptive methods must, by bisection.
      if (method != KESTRUM_METHOD_NONADAPTIVE) {
        EXPECT_EQ(out.status, KESTRUM_OK);
        EXPECT_GT(f.calls(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace kestrum::test

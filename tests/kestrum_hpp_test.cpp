// The C++ interface: callables, options, workspace, statuses and exceptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "kestrum.hpp"
#include "support/recorder.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

static_assert(std::is_aggregate_v<kestrum::options>);

// Rough enough at 0 that every method needs several batches.
double wavy(double x) { return std::cos(3 * x) * std::sqrt(x); }

// A step the bisection never lands on: no method meets 1e-10 within a few intervals.
double step(double x) { return x < 1.0 / 3.0 ? 0.0 : 1.0; }

struct Methods {
  const char *name;
  kestrum_method method;
};
constexpr Methods kAllMethods[] = {{"method 0", KESTRUM_METHOD_NONADAPTIVE},
                                   {"method 1", KESTRUM_METHOD_ADAPTIVE},
                                   {"method 2", KESTRUM_METHOD_EXTRAPOLATING},
                                   {"method 3", KESTRUM_METHOD_AUTOMATIC}};
constexpr Methods kAreaMethods[] = {{"method 1", KESTRUM_METHOD_ADAPTIVE},
                                    {"method 2", KESTRUM_METHOD_EXTRAPOLATING},
                                    {"method 3", KESTRUM_METHOD_AUTOMATIC}};

TEST(CxxOptions, DefaultsAndDesignatedFieldsConvertToTheCRecord) {
  const kestrum_options defaults = kestrum::options{};
  EXPECT_EQ(defaults.method, KESTRUM_METHOD_AUTOMATIC);
  EXPECT_EQ(defaults.epsabs, 0.0);
  EXPECT_EQ(defaults.epsrel, 1e-10);
  EXPECT_EQ(defaults.rule_points, 0);
  EXPECT_EQ(defaults.interval_limit, 1000u);

  const kestrum_options chosen = kestrum::options{.method = KESTRUM_METHOD_ADAPTIVE,
                                                  .epsabs = 1e-3,
                                                  .epsrel = 1e-4,
                                                  .rule_points = 61,
                                                  .interval_limit = 7};
  EXPECT_EQ(chosen.method, KESTRUM_METHOD_ADAPTIVE);
  EXPECT_EQ(chosen.epsabs, 1e-3);
  EXPECT_EQ(chosen.epsrel, 1e-4);
  EXPECT_EQ(chosen.rule_points, 61);
  EXPECT_EQ(chosen.interval_limit, 7u);

  // A method's number serves as well as its enumerator.
  EXPECT_EQ(kestrum_options(kestrum::options{.method = 1}).method, KESTRUM_METHOD_ADAPTIVE);
}

// Point and batch callables give what the C call gives, bit for bit, and the counts are the
// batches the library issued.
TEST(CxxIntegrate, PointAndBatchCallablesMatchTheCCall) {
  for (const Methods &m : kAllMethods) {
    SCOPED_TRACE(m.name);
    const kestrum::options opts{.method = m.method,
                                .epsrel = 1e-12,
                                .rule_points = m.method == KESTRUM_METHOD_ADAPTIVE ? 15 : 0};
    Recorder reference(wavy);
    const Outcome c = test::integrate(reference.integrand(), 0, 2, opts);

    const kestrum::result point = kestrum::integrate(wavy, 0, 2, opts);
    std::vector<std::size_t> sizes;
    const kestrum::result batch = kestrum::integrate(
        [&sizes](std::span<const double> x, std::span<double> y) {
          sizes.push_back(x.size());
          EXPECT_EQ(y.size(), x.size());
          for (std::size_t i = 0; i < x.size(); ++i) y[i] = wavy(x[i]);
        },
        0, 2, opts);

    for (const kestrum::result &r : {point, batch}) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.abserr, c.abserr);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.calls, reference.calls());
      EXPECT_EQ(r.evaluations, reference.evaluations());
    }
    EXPECT_EQ(sizes, reference.batch_sizes());
    EXPECT_GT(reference.calls(), 1u);  // the case exercises more than one batch
  }
}

TEST(CxxIntegrate, ACallableOfBothKindsIsCalledByBatch) {
  struct Both {
    int *points;
    int *batches;
    double operator()(double x) const {
      ++*points;
      return x;
    }
    void operator()(std::span<const double> x, std::span<double> y) const {
      ++*batches;
      for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i];
    }
  };
  int points = 0, batches = 0;
  const kestrum::result r =
      kestrum::integrate(Both{&points, &batches}, 0, 1, {.method = KESTRUM_METHOD_NONADAPTIVE});
  EXPECT_EQ(r.status, KESTRUM_OK);
  EXPECT_NEAR(r.value, 0.5, 1e-15);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(batches, 1);
}

TEST(CxxIntegrate, DefaultOptionsIntegrateAnyRange) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b, exact;
  };
  const Case cases[] = {
      {"gaussian over the line", [](double x) { return std::exp(-x * x); }, -kInf, kInf,
       std::sqrt(std::numbers::pi)},
      {"Cauchy density over a half line", [](double x) { return 1 / (1 + x * x); }, 0, kInf,
       std::numbers::pi / 2},
      {"reversed finite range", [](double x) { return std::sin(x); }, std::numbers::pi, 0, -2.0},
      {"endpoint singularity and algebraic tail",
       [](double x) { return 1 / ((1 + x) * std::sqrt(x)); }, 0, kInf, std::numbers::pi},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const kestrum::result r = kestrum::integrate(c.f, c.a, c.b);
    EXPECT_EQ(r.status, KESTRUM_OK);
    EXPECT_LE(std::fabs(r.value - c.exact), r.abserr);
    EXPECT_NEAR(r.value, c.exact, 1e-9 * std::fabs(c.exact));
  }
}

TEST(CxxWorkspace, IsSizedInSubintervalsZeroFilledAndAligned) {
  kestrum::workspace ws(5);
  EXPECT_EQ(ws.subintervals(), 5u);
  EXPECT_EQ(ws.size_bytes(), 5u * 152u);
  EXPECT_EQ(ws.bytes_for(KESTRUM_METHOD_ADAPTIVE), 5u * 32u);
  EXPECT_EQ(ws.bytes_for(KESTRUM_METHOD_EXTRAPOLATING), 5u * 152u);
  EXPECT_EQ(ws.bytes_for(KESTRUM_METHOD_AUTOMATIC), 5u * 32u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ws.data()) % alignof(double), 0u);
  const auto *bytes = static_cast<const unsigned char *>(ws.data());
  for (std::size_t i = 0; i < ws.size_bytes(); ++i) ASSERT_EQ(bytes[i], 0u) << i;

  EXPECT_EQ(kestrum::workspace{}.data(), nullptr);
  EXPECT_THROW(kestrum::workspace(std::numeric_limits<std::size_t>::max() / 100),
               std::length_error);
}

// A workspace of 5 subintervals allows what interval_limit = 5 allows: 5 subintervals for
// method 1 (one application and 4 bisections), 10 slots for method 2 (the root and 4 splits),
// whatever options.interval_limit says; and the call leaves its records there.
TEST(CxxWorkspace, TakesThePlaceOfTheIntervalLimitAndHoldsTheRecords) {
  for (const Methods &m : {kAreaMethods[0], kAreaMethods[1]}) {
    SCOPED_TRACE(m.name);
    kestrum::workspace ws(5);
    const kestrum::result r = kestrum::integrate(step, 0, 1, {.method = m.method}, ws);
    EXPECT_EQ(r.status, KESTRUM_LIMIT_REACHED);
    EXPECT_EQ(r.calls, 9u);

    double covered = 0, sum = 0;
    const auto *records = static_cast<const double *>(ws.data());
    if (m.method == KESTRUM_METHOD_ADAPTIVE) {
      for (std::size_t i = 0; i < 5; ++i) {  // {a, b, result, error}
        covered += records[4 * i + 1] - records[4 * i];
        sum += records[4 * i + 2];
      }
      EXPECT_EQ(sum, r.value);
    } else {
      covered = records[1] - records[0];  // the root node: a, b
    }
    EXPECT_EQ(covered, 1.0);
  }
}

// Reusing one workspace for different calls gives exactly what fresh calls give.
TEST(CxxWorkspace, ReuseCarriesNothingFromCallToCall) {
  for (const Methods &m : kAreaMethods) {
    SCOPED_TRACE(m.name);
    kestrum::workspace ws(50);
    const kestrum::options opts{.method = m.method, .interval_limit = 50};
    for (int round = 0; round < 2; ++round) {
      for (double (*f)(double) : {wavy, step, +[](double x) { return std::sqrt(x); }}) {
        const kestrum::result fresh = kestrum::integrate(f, 0, 2, opts);
        const kestrum::result reused = kestrum::integrate(f, 0, 2, opts, ws);
        EXPECT_EQ(reused.value, fresh.value);
        EXPECT_EQ(reused.abserr, fresh.abserr);
        EXPECT_EQ(reused.status, fresh.status);
        EXPECT_EQ(reused.calls, fresh.calls);
      }
    }
  }
}

TEST(CxxWorkspace, ServesTheDefaultOptions) {
  kestrum::workspace ws(50);
  const kestrum::result in_ws = kestrum::integrate(wavy, 0, 2, ws);
  const kestrum::result own = kestrum::integrate(wavy, 0, 2);
  EXPECT_EQ(in_ws.status, KESTRUM_OK);
  EXPECT_EQ(in_ws.value, own.value);
  EXPECT_EQ(in_ws.calls, own.calls);
}

TEST(CxxWorkspace, EmptyIsRefusedByTheAreaMethodsAndIgnoredByMethodZero) {
  kestrum::workspace empty;
  for (const Methods &m : kAreaMethods) {
    SCOPED_TRACE(m.name);
    const kestrum::result r = kestrum::integrate(wavy, 0, 1, {.method = m.method}, empty);
    EXPECT_EQ(r.status, KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(r.calls, 0u);
  }
  const kestrum::result r = kestrum::integrate([](double x) { return x * x; }, 0, 1,
                                               {.method = KESTRUM_METHOD_NONADAPTIVE}, empty);
  EXPECT_EQ(r.status, KESTRUM_OK);
  EXPECT_NEAR(r.value, 1.0 / 3.0, 1e-15);
}

// The first exception ends the callable's part: it is not called again, the exception arrives
// unchanged after the C call has returned, and the workspace serves the next call as before.
TEST(CxxExceptions, AreRethrownAfterTheCallAndStopFurtherEvaluation) {
  for (const Methods &m : kAllMethods) {
    SCOPED_TRACE(m.name);
    kestrum::workspace ws(100);
    const kestrum::options opts{.method = m.method, .epsrel = 1e-13, .interval_limit = 100};

    int points = 0, after = 0;
    bool thrown = false;
    auto point = [&](double x) {
      if (thrown) ++after;
      if (++points == 30) {
        thrown = true;
        throw std::runtime_error("point 30");
      }
      return step(x);
    };
    try {
      kestrum::integrate(point, 0, 1, opts, ws);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), "point 30");
    }
    EXPECT_EQ(after, 0);

    int batches = 0;
    auto batch = [&](std::span<const double>, std::span<double>) {
      ++batches;
      throw 42;
    };
    EXPECT_THROW(kestrum::integrate(batch, 0, 1, opts), int);
    EXPECT_EQ(batches, 1);

    const kestrum::result again = kestrum::integrate(wavy, 0, 1, opts, ws);
    const kestrum::result fresh = kestrum::integrate(wavy, 0, 1, opts);
    EXPECT_EQ(again.value, fresh.value);
    EXPECT_EQ(again.status, fresh.status);
  }
}

// A callable that throws on its first batch, at an interval limit of 10^5: the adapter answers
// that batch and every later one with NaN, and each method ends within a few batches, far from
// the limit. Method 1 bisects towards one end until the pieces cannot be halved (two batches a
// level, at most about 64 levels); the others end at once.
TEST(CxxExceptions, EndTheCallWithinAFewBatchesWhateverTheLimit) {
  struct Case {
    const char *name;
    kestrum_method method;
    std::size_t most_batches;
  };
  const Case cases[] = {{"method 0", KESTRUM_METHOD_NONADAPTIVE, 3},
                        {"method 1", KESTRUM_METHOD_ADAPTIVE, 2 * 64 + 1},
                        {"method 2", KESTRUM_METHOD_EXTRAPOLATING, 1},
                        {"method 3", KESTRUM_METHOD_AUTOMATIC, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto thrower = [](double) -> double { throw std::runtime_error("first batch"); };
    using Adapter = kestrum::detail::trampoline<decltype(thrower)>;
    struct Counted {
      Adapter adapter;
      std::size_t batches = 0;
      static void evaluate(void *context, std::size_t n, const double *x, double *y) {
        auto &self = *static_cast<Counted *>(context);
        ++self.batches;
        Adapter::evaluate(&self.adapter, n, x, y);
      }
    } counted{Adapter{thrower}};
    const kestrum_integrand f{&Counted::evaluate, &counted};
    const kestrum_options opts = kestrum::options{.method = c.method, .interval_limit = 100000};
    int32_t status = KESTRUM_OK;
    kestrum_integrate(&f, 0, 1, &opts, &status, nullptr, 0, nullptr);
    EXPECT_TRUE(counted.adapter.kept.error);
    EXPECT_EQ(counted.adapter.calls, 1u);
    EXPECT_LE(counted.batches, c.most_batches);
    EXPECT_NE(status, KESTRUM_OK);
  }
}

// Breakpoints in the options and callables that take the distances go through the extended
// entry: every kind of callable gives the same answer, within its estimate, and the counts are
// the batches issued.
TEST(CxxExtended, BreakpointsAndDistancesReachEveryKindOfCallable) {
  const double exact = 2 * (std::sqrt(0.3) + std::sqrt(0.7));  // |x - 0.3|^-1/2 on [0, 1]
  const kestrum::options opts{.epsrel = 1e-12, .breakpoints = {0.3}};
  std::size_t points = 0;
  const auto point = [&points](double x, double xa, double xb) {
    ++points;
    return 1 / std::sqrt(x < 0.3 ? xb : xa);
  };
  const auto batch = [](std::span<const double> x, std::span<const double> xa,
                        std::span<const double> xb, std::span<double> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = 1 / std::sqrt(x[i] < 0.3 ? xb[i] : xa[i]);
  };
  const kestrum::result by_point = kestrum::integrate(point, 0, 1, opts);
  const kestrum::result by_batch = kestrum::integrate(batch, 0, 1, opts);
  kestrum::workspace ws(100);
  const kestrum::result in_ws = kestrum::integrate(batch, 0, 1, opts, ws);
  EXPECT_EQ(by_point.status, KESTRUM_OK);
  EXPECT_LE(std::fabs(by_point.value - exact), by_point.abserr);
  EXPECT_EQ(by_point.evaluations, points);
  for (const kestrum::result &r : {by_batch, in_ws}) {
    EXPECT_EQ(r.status, by_point.status);
    EXPECT_EQ(r.value, by_point.value);
    EXPECT_EQ(r.abserr, by_point.abserr);
    EXPECT_EQ(r.calls, by_point.calls);
  }
  // A callable of x alone with a breakpoint: a kink that costs one application per segment.
  const kestrum::result kink =
      kestrum::integrate([](double x) { return std::fabs(x - 0.3); }, 0, 1, opts);
  EXPECT_EQ(kink.status, KESTRUM_OK);
  EXPECT_EQ(kink.calls, 2u);
  EXPECT_NEAR(kink.value, 0.29, 1e-15);
  // Other methods take neither.
  EXPECT_EQ(kestrum::integrate(point, 0, 1, {.method = KESTRUM_METHOD_ADAPTIVE}).status,
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(points, by_point.evaluations);
}

// The oscillating factor in the options reaches the extended entry from every kind of callable
// (a point callable, a batch one, in a workspace), on a half-line, the real line and a finite
// range, and an exception from the callable still comes back.
TEST(CxxExtended, TheOscillatingFactorInTheOptions) {
  const double inf = std::numeric_limits<double>::infinity();
  const kestrum::options sine{
      .epsrel = 1e-12, .oscillation = KESTRUM_OSCILLATION_SIN, .frequency = 1};
  const auto batch = [](std::span<const double> x, std::span<double> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = 1 / x[i];
  };
  kestrum::workspace ws(100);
  const kestrum::result by_point = kestrum::integrate([](double x) { return 1 / x; }, 0, inf, sine);
  const kestrum::result by_batch = kestrum::integrate(batch, 0, inf, sine);
  const kestrum::result in_ws = kestrum::integrate(batch, 0, inf, sine, ws);
  EXPECT_EQ(by_point.status, KESTRUM_OK);
  EXPECT_LE(std::fabs(by_point.value - std::numbers::pi / 2), by_point.abserr);
  EXPECT_LE(by_point.abserr, 1e-12);
  for (const kestrum::result &r : {by_batch, in_ws}) {
    EXPECT_EQ(r.status, by_point.status);
    EXPECT_EQ(r.value, by_point.value);
    EXPECT_EQ(r.evaluations, by_point.evaluations);
  }
  // On [0, pi / 2], cos(2 x) integrates to sin(pi) / 2 = 0 exactly: the factor is in x.
  const kestrum::result finite =
      kestrum::integrate([](double) { return 1.0; }, 0, std::numbers::pi / 2,
                         {.epsabs = 1e-14, .oscillation = KESTRUM_OSCILLATION_COS, .frequency = 2});
  EXPECT_EQ(finite.status, KESTRUM_OK);
  EXPECT_LE(std::fabs(finite.value), 1e-14);
  // The real line: cos(x) / (1 + x^2) integrates to pi / e.
  const kestrum::result line =
      kestrum::integrate([](double x) { return 1 / (1 + x * x); }, -inf, inf,
                         {.epsrel = 1e-12, .oscillation = KESTRUM_OSCILLATION_COS, .frequency = 1});
  EXPECT_EQ(line.status, KESTRUM_OK);
  EXPECT_LE(std::fabs(line.value - std::numbers::pi / std::numbers::e), line.abserr);
  EXPECT_EQ(kestrum::integrate(
                batch, -inf, inf,
                {.breakpoints = {1.0}, .oscillation = KESTRUM_OSCILLATION_SIN, .frequency = 1})
                .status,
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(kestrum::integrate(batch, 0, inf, {.oscillation = KESTRUM_OSCILLATION_SIN}).status,
            KESTRUM_BAD_ARGUMENT);
  EXPECT_THROW(kestrum::integrate(
                   [](double x) -> double {
                     throw std::runtime_error("f");
                     return x;
                   },
                   0, inf, sine),
               std::runtime_error);
}

TEST(CxxStatus, EveryStatusHasItsNameAndADescription) {
  struct Case {
    kestrum_status status;
    const char *name;
  };
  const Case cases[] = {{KESTRUM_OK, "KESTRUM_OK"},
                        {KESTRUM_FAILED, "KESTRUM_FAILED"},
                        {KESTRUM_BAD_ARGUMENT, "KESTRUM_BAD_ARGUMENT"},
                        {KESTRUM_NO_MEMORY, "KESTRUM_NO_MEMORY"},
                        {KESTRUM_LIMIT_REACHED, "KESTRUM_LIMIT_REACHED"},
                        {KESTRUM_UNRELIABLE, "KESTRUM_UNRELIABLE"},
                        {KESTRUM_NOT_FINITE, "KESTRUM_NOT_FINITE"},
                        {KESTRUM_DIVERGENT, "KESTRUM_DIVERGENT"},
                        {KESTRUM_OVERFLOW, "KESTRUM_OVERFLOW"}};
  std::set<std::string_view> descriptions;
  for (const Case &c : cases) {
    EXPECT_EQ(kestrum::status_name(c.status), c.name);
    EXPECT_FALSE(kestrum::status_description(c.status).empty());
    descriptions.insert(kestrum::status_description(c.status));
  }
  EXPECT_EQ(descriptions.size(), std::size(cases));
  EXPECT_EQ(kestrum::status_name(static_cast<kestrum_status>(7)), "unknown status");
  EXPECT_EQ(kestrum::status_description(static_cast<kestrum_status>(7)),
            "not a status of this library");
}

}  // namespace
}  // namespace kestrum::test

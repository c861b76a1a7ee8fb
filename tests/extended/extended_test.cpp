// kestrum_integrate_extended: refusals, the plain problem as kestrum_integrate runs it,
// breakpoints as segment ends, the distances handed to the callback, and the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "kestrum.h"
#include "support/guarded_area.h"
#include "support/recorder.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// f(x, xa, xb); xa and xb are NaN when the problem asks for no distances.
using Function = std::function<double(double, double, double)>;

// A problem and the batches its callback received.
class Extended {
 public:
  Extended(Function f, double a, double b, std::vector<double> breakpoints = {},
           bool distances = false)
      : f_(std::move(f)), breakpoints_(std::move(breakpoints)) {
    problem_ = kestrum_problem_for(&Extended::evaluate, this, a, b);
    problem_.distances = distances ? 1 : 0;
    problem_.breakpoint_count = breakpoints_.size();
    problem_.breakpoints = breakpoints_.empty() ? nullptr : breakpoints_.data();
  }

  kestrum_problem &problem() { return problem_; }
  const std::vector<std::vector<double>> &batches() const { return x_; }
  const std::vector<std::vector<double>> &xa() const { return xa_; }
  const std::vector<std::vector<double>> &xb() const { return xb_; }
  std::size_t evaluations() const {
    std::size_t total = 0;
    for (const auto &batch : x_) total += batch.size();
    return total;
  }

  struct Result {
    int32_t status;
    double value, error;
    kestrum_report report;
  };
  Result run(const kestrum_options &options, std::size_t work_size = 0, void *work = nullptr) {
    Result out{.status = 1, .value = -1.0, .error = -1.0, .report = {}};
    out.report.size = sizeof out.report;
    out.status = kestrum_integrate_extended(&problem_, &options, &out.value, &out.error,
                                            &out.report, work_size, work);
    return out;
  }

 private:
  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    auto *self = static_cast<Extended *>(context);
    self->x_.emplace_back(x, x + n);
    self->xa_.emplace_back(xa == nullptr ? std::vector<double>() : std::vector<double>(xa, xa + n));
    self->xb_.emplace_back(xb == nullptr ? std::vector<double>() : std::vector<double>(xb, xb + n));
    for (std::size_t i = 0; i < n; ++i) {
      y[i] = self->f_(x[i], xa == nullptr ? kNaN : xa[i], xb == nullptr ? kNaN : xb[i]);
    }
  }

  Function f_;
  std::vector<double> breakpoints_;
  kestrum_problem problem_;
  std::vector<std::vector<double>> x_, xa_, xb_;
};

kestrum_options method(int32_t m, double epsrel, std::size_t interval_limit = 1000) {
  return make_options(m, 0.0, epsrel, m == KESTRUM_METHOD_ADAPTIVE ? 21 : 0, interval_limit);
}

double rough(double x, double, double) { return std::sqrt(std::fabs(x - 0.5)); }

// f on [a, b] with its breakpoints, whether it takes the distances, and its integral.
struct Problem {
  const char *name;
  Function f;
  double a, b;
  std::vector<double> breakpoints;
  bool distances;
  double exact;
};

TEST(Extended, RefusalsComeBeforeAnyCallAndTouchNoOutput) {
  struct Case {
    const char *name;
    std::function<void(kestrum_problem &, kestrum_options &)> spoil;  // what makes it wrong
    int32_t status;
  };
  static const double unsorted[] = {0.6, 0.2}, repeated[] = {0.2, 0.2}, at_end[] = {0.0},
                      outside[] = {1.5}, nan[] = {kNaN};
  const auto points = [](const double *p, uint64_t count) {
    return [p, count](kestrum_problem &problem, kestrum_options &) {
      problem.breakpoints = p;
      problem.breakpoint_count = count;
    };
  };
  // A breakpoint at 0.5, and what spoils the call besides.
  using Spoil = std::function<void(kestrum_problem &, kestrum_options &)>;
  const auto at_half = [](Spoil more) {
    return [more](kestrum_problem &problem, kestrum_options &options) {
      static const double half[] = {0.5};
      problem.breakpoints = half;
      problem.breakpoint_count = 1;
      more(problem, options);
    };
  };
  const Case cases[] = {
      {"size too small", [](auto &p, auto &) { p.size = sizeof p - 8; }, KESTRUM_BAD_ARGUMENT},
      {"size too large", [](auto &p, auto &) { p.size = sizeof p + 8; }, KESTRUM_BAD_ARGUMENT},
      {"no callback", [](auto &p, auto &) { p.evaluate = nullptr; }, KESTRUM_BAD_ARGUMENT},
      {"no components", [](auto &p, auto &) { p.components = 0; }, KESTRUM_BAD_ARGUMENT},
      {"norm 3", [](auto &p, auto &) { p.norm = 3; }, KESTRUM_BAD_ARGUMENT},
      {"norm -1", [](auto &p, auto &) { p.norm = -1; }, KESTRUM_BAD_ARGUMENT},
      {"distances 2", [](auto &p, auto &) { p.distances = 2; }, KESTRUM_BAD_ARGUMENT},
      {"reserved 1", [](auto &p, auto &) { p.reserved = 1; }, KESTRUM_BAD_ARGUMENT},
      {"breakpoints counted, none given", points(nullptr, 1), KESTRUM_BAD_ARGUMENT},
      {"breakpoints unsorted", points(unsorted, 2), KESTRUM_BAD_ARGUMENT},
      {"breakpoint repeated", points(repeated, 2), KESTRUM_BAD_ARGUMENT},
      {"breakpoint on a limit", points(at_end, 1), KESTRUM_BAD_ARGUMENT},
      {"breakpoint outside", points(outside, 1), KESTRUM_BAD_ARGUMENT},
      {"breakpoint NaN", points(nan, 1), KESTRUM_BAD_ARGUMENT},
      {"NaN limit with a breakpoint", at_half([](auto &p, auto &) { p.b = kNaN; }),
       KESTRUM_BAD_ARGUMENT},
      {"method 1 with distances",
       [](auto &p, auto &o) {
         p.distances = 1;
         o = method(KESTRUM_METHOD_ADAPTIVE, 1e-10);
       },
       KESTRUM_BAD_ARGUMENT},
      {"method 0 with a breakpoint",
       at_half([](auto &, auto &o) { o = method(KESTRUM_METHOD_NONADAPTIVE, 1e-10); }),
       KESTRUM_BAD_ARGUMENT},
      {"method 3's own refusal, with a breakpoint", at_half([](auto &, auto &o) { o.epsrel = 0; }),
       KESTRUM_BAD_ARGUMENT},
      {"no area and no limit, with a breakpoint",
       at_half([](auto &, auto &o) { o.interval_limit = 0; }), KESTRUM_BAD_ARGUMENT},
      {"unknown method", [](auto &, auto &o) { o.method = 7; }, KESTRUM_FAILED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Extended f(rough, 0.0, 1.0);
    kestrum_options options = method(KESTRUM_METHOD_AUTOMATIC, 1e-10);
    c.spoil(f.problem(), options);
    const Extended::Result out = f.run(options);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.value, -1.0);
    EXPECT_EQ(out.error, -1.0);
    EXPECT_EQ(out.report.calls, 0u);  // the report is left as it was
    EXPECT_TRUE(f.batches().empty());
  }
  // Null records and outputs.
  Extended f(rough, 0.0, 1.0);
  const kestrum_options options = method(KESTRUM_METHOD_AUTOMATIC, 1e-10);
  double value = -1.0, error = -1.0;
  EXPECT_EQ(kestrum_integrate_extended(nullptr, &options, &value, &error, nullptr, 0, nullptr),
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(kestrum_integrate_extended(&f.problem(), nullptr, &value, &error, nullptr, 0, nullptr),
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(
      kestrum_integrate_extended(&f.problem(), &options, nullptr, &error, nullptr, 0, nullptr),
      KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(
      kestrum_integrate_extended(&f.problem(), &options, &value, nullptr, nullptr, 0, nullptr),
      KESTRUM_BAD_ARGUMENT);
  EXPECT_TRUE(f.batches().empty());
  EXPECT_EQ(value, -1.0);
  EXPECT_EQ(error, -1.0);
  // Every refusal of the problem's own fields has its line.
  EXPECT_EQ(kestrum_problem_refusal(&f.problem()), nullptr);
  f.problem().components = 0;
  EXPECT_STREQ(kestrum_problem_refusal(&f.problem()), "problem.components is 0");
}

// Without breakpoints and distances, every method samples what kestrum_integrate samples, in the
// same batches, and ends with its result, estimate and status.
TEST(Extended, PlainProblemsRunAsKestrumIntegrate) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
    int32_t method;
  };
  const Case cases[] = {
      {"smooth, one application", [](double x) { return std::exp(x); }, 0, 1, 3},
      {"end singularity, levels", [](double x) { return 1 / std::sqrt(x); }, 0, 1, 3},
      {"kink, bisection in x", [](double x) { return std::fabs(x - 0.3); }, 0, 1, 3},
      {"half-line", [](double x) { return std::exp(-x) * std::cos(x); }, 0, kInf, 3},
      {"real line, reversed", [](double x) { return 1 / (1 + x * x); }, kInf, -kInf, 3},
      {"limit reached", [](double x) { return std::pow(x, -0.99); }, 0, 1, 3},
      {"method 0", [](double x) { return std::exp(x); }, 0, 1, 0},
      {"method 1", [](double x) { return std::fabs(x - 0.3); }, 0, 1, 1},
      {"method 2", [](double x) { return std::exp(-x); }, 0, kInf, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const kestrum_options options = method(c.method, 1e-10);
    Recorder plain(c.f);
    const Outcome expected = integrate(plain.integrand(), c.a, c.b, options);
    Extended extended([&c](double x, double, double) { return c.f(x); }, c.a, c.b);
    const Extended::Result out = extended.run(options);
    EXPECT_EQ(out.status, expected.status);
    EXPECT_EQ(out.value, expected.value);
    EXPECT_EQ(out.error, expected.abserr);
    EXPECT_EQ(out.report.error_norm, expected.abserr);
    EXPECT_EQ(out.report.status, expected.status);
    EXPECT_EQ(out.report.segments, 1);
    EXPECT_EQ(extended.batches(), plain.batches());
    EXPECT_EQ(out.report.calls, plain.calls());
    EXPECT_EQ(out.report.evaluations, plain.evaluations());
  }
}

// Integrands whose trouble sits at a breakpoint or an end, written in x or with the distances,
// and integrands 0 on a whole segment: every one ends OK within its estimate, at a cost an
// integrand with its trouble at the ends has, and no breakpoint is ever sampled.
TEST(Extended, BreakpointsAndDistancesMakeInnerTroubleAnEndsTrouble) {
  struct Case : Problem {
    double epsrel;
    std::size_t most_evaluations;
  };
  const double third = 1.0 / 3;
  const Case cases[] = {
      {"|x - 1/3|",
       [third](double x, double, double) { return std::fabs(x - third); },
       0,
       1,
       {third},
       false,
       (third * third + 4.0 / 9) / 2,
       2e-14,
       150},
      {"ceil(3x)",
       [](double x, double, double) { return std::ceil(3 * x); },
       0,
       1,
       {third, 2 * third},
       false,
       2,
       2e-14,
       150},
      {"floor(3x), 0 at every sample of [0, 1/3]",
       [](double x, double, double) { return std::floor(3 * x); },
       0,
       1,
       {third, 2 * third},
       false,
       (2 * third - third) + 2 * (1 - 2 * third),
       2e-14,
       150},
      {"max(0, x - 0.6)",
       [](double x, double, double) { return std::fmax(0.0, x - 0.6); },
       0,
       1,
       {0.6},
       false,
       0.08,
       2e-14,
       150},
      {"a step from 2 down to 0",
       [](double x, double, double) { return x < 0.55 ? 2.0 : 0.0; },
       0,
       1,
       {0.55},
       false,
       1.1,
       2e-14,
       150},
      {"|x - 0.3|^-1/2 with distances",
       [](double x, double xa, double xb) { return 1 / std::sqrt(x < 0.3 ? xb : xa); },
       0,
       1,
       {0.3},
       true,
       2 * (std::sqrt(0.3) + std::sqrt(0.7)),
       2e-14,
       150},
      {"1/sqrt(1 - x^2) with distances",
       [](double, double xa, double xb) { return 1 / std::sqrt(xa * xb); },
       -1,
       1,
       {},
       true,
       kPi,
       2e-14,
       150},
      {"(1 - x)^-0.8 with distances",
       [](double, double, double xb) { return std::pow(xb, -0.8); },
       0,
       1,
       {},
       true,
       5,
       2e-14,
       150},
      {"log(1 - x) / sqrt(1 - x) with distances",
       [](double, double, double xb) { return std::log(xb) / std::sqrt(xb); },
       0,
       1,
       {},
       true,
       -4,
       1e-13,
       300},
      {"exp(-|x - 1|) on the real line, breakpoint 1",
       [](double x, double, double) { return std::exp(-std::fabs(x - 1)); },
       -kInf,
       kInf,
       {1.0},
       false,
       2,
       1e-12,
       500},
      {"|x|^-1/2 exp(-|x|) on the real line, breakpoint 0, distances",
       [](double x, double xa, double xb) {
         return std::exp(-std::fabs(x)) / std::sqrt(std::isinf(xb) ? xa : xb);
       },
       -kInf,
       kInf,
       {0.0},
       true,
       2 * std::sqrt(kPi),
       1e-12,
       500},
      {"log|x - 0.7| reversed, breakpoint 0.7",
       [](double x, double, double) { return std::log(std::fabs(x - 0.7)); },
       1,
       0,
       {0.7},
       false,
       -(0.7 * std::log(0.7) - 0.7 + 0.3 * std::log(0.3) - 0.3),
       1e-12,
       300},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Extended f(c.f, c.a, c.b, c.breakpoints, c.distances);
    const Extended::Result out = f.run(method(KESTRUM_METHOD_AUTOMATIC, c.epsrel));
    EXPECT_EQ(out.status, KESTRUM_OK) << out.value << " +- " << out.error;
    EXPECT_LE(std::fabs(out.value - c.exact), out.error) << out.value;
    EXPECT_LE(std::fabs(out.value - c.exact), 2 * c.epsrel * std::fabs(c.exact));
    EXPECT_LE(f.evaluations(), c.most_evaluations);
    EXPECT_EQ(out.report.evaluations, f.evaluations());
    EXPECT_EQ(out.report.segments, static_cast<int32_t>(c.breakpoints.size() + 1));
    for (const auto &batch : f.batches()) {
      for (const double x : batch) {
        for (const double p : c.breakpoints) EXPECT_NE(x, p);
      }
    }
  }
}

// A power-law end with distances is one law at either end: the upper end, whose abscissae round
// far coarser than the distances passed, fits and extrapolates it as the lower one does.
TEST(Extended, PowerLawEndsWithDistancesAtEitherEnd) {
  struct Case {
    double exponent, epsrel;
  };
  const Case cases[] = {{-0.99, 1e-6}, {-0.99, 1e-10}, {-0.999, 1e-3}, {-0.999, 1e-10}};
  for (const Case &c : cases) {
    const double p = c.exponent, exact = 1 / (1 + p);
    Extended lower([p](double, double xa, double) { return std::pow(xa, p); }, 0, 1, {}, true);
    Extended upper([p](double, double, double xb) { return std::pow(xb, p); }, 0, 1, {}, true);
    for (Extended *f : {&lower, &upper}) {
      SCOPED_TRACE(testing::Message()
                   << (f == &lower ? "xa" : "xb") << "^" << p << " at epsrel " << c.epsrel);
      const Extended::Result out = f->run(method(KESTRUM_METHOD_AUTOMATIC, c.epsrel));
      EXPECT_EQ(out.status, KESTRUM_OK) << out.value << " +- " << out.error;
      EXPECT_LE(std::fabs(out.value - exact), out.error) << out.value;
      EXPECT_LE(out.error, c.epsrel * exact);
    }
  }
}

// The distances are those of the abscissa to its segment's ends: the callback's x to rounding, far
// below the spacing of the doubles near an end, +inf toward an infinite end.
TEST(Extended, DistancesAreExactToTheSegmentsEnds) {
  struct Case {
    double a, b;
    std::vector<double> breakpoints;
  };
  const Case cases[] = {{0.3, 1, {}}, {-1, 1, {0.25}}, {2, kInf, {}}, {-kInf, kInf, {-1}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a);
    // An end singularity at every segment end, so the levels reach them.
    Extended f([](double, double xa, double xb) { return 1 / std::sqrt(std::fmin(xa, xb)); }, c.a,
               c.b, c.breakpoints, true);
    f.run(method(KESTRUM_METHOD_AUTOMATIC, 1e-8));
    std::vector<double> ends{c.a};
    ends.insert(ends.end(), c.breakpoints.begin(), c.breakpoints.end());
    ends.push_back(c.b);
    double closest = kInf;
    for (std::size_t k = 0; k < f.batches().size(); ++k) {
      for (std::size_t i = 0; i < f.batches()[k].size(); ++i) {
        const double x = f.batches()[k][i], xa = f.xa()[k][i], xb = f.xb()[k][i];
        ASSERT_GT(xa, 0.0);
        ASSERT_GT(xb, 0.0);
        // The segment: the last end below x.
        std::size_t s = 0;
        while (s + 2 < ends.size() && x > ends[s + 1]) ++s;
        const double lo = ends[s], hi = ends[s + 1];
        ASSERT_TRUE(lo < x && x < hi) << x;
        const double slack = 4 * std::numeric_limits<double>::epsilon();
        if (std::isinf(lo)) {
          EXPECT_EQ(xa, kInf);
        } else {
          EXPECT_LE(std::fabs(lo + xa - x), slack * std::fmax(std::fabs(x), xa)) << x;
        }
        if (std::isinf(hi)) {
          EXPECT_EQ(xb, kInf);
        } else {
          EXPECT_LE(std::fabs(hi - xb - x), slack * std::fmax(std::fabs(x), xb)) << x;
        }
        if (std::isfinite(lo) && lo != 0.0) closest = std::fmin(closest, xa / std::fabs(lo));
        if (std::isfinite(hi) && hi != 0.0) closest = std::fmin(closest, xb / std::fabs(hi));
      }
    }
    // Some abscissae lie closer to a finite end than the doubles near it can tell.
    EXPECT_LT(closest, 1e-20);
  }
}

TEST(Extended, ReportHoldsWhatItsSizeCovers) {
  static const double half[] = {0.5};
  Extended f(rough, 0.0, 1.0);
  f.problem().breakpoints = half;
  f.problem().breakpoint_count = 1;
  kestrum_report report;
  std::memset(&report, 0xA5, sizeof report);
  report.size = offsetof(kestrum_report, evaluations);  // an older, shorter record
  kestrum_report untouched = report;
  const kestrum_options options = method(KESTRUM_METHOD_AUTOMATIC, 1e-10);
  double value = 0.0, error = 0.0;
  const int32_t status =
      kestrum_integrate_extended(&f.problem(), &options, &value, &error, &report, 0, nullptr);
  EXPECT_EQ(status, KESTRUM_OK);
  EXPECT_EQ(report.status, KESTRUM_OK);
  EXPECT_EQ(report.segments, 2);
  EXPECT_EQ(report.error_norm, error);
  EXPECT_EQ(std::memcmp(&report.evaluations, &untouched.evaluations,
                        sizeof report - offsetof(kestrum_report, evaluations)),
            0);
  EXPECT_NEAR(value, 2.0 / 3 * 2 * std::pow(0.5, 1.5), 1e-12);
}

// Segments share the caller's area, and the pieces are not mixed up between them; the last
// segment's pieces are what the area holds.
TEST(Extended, SegmentsShareTheCallersArea) {
  // Each segment's integrand has a peak inside, so each bisects.
  const auto f = [](double x, double, double) {
    const double d = x - std::floor(x) - 0.37;
    return 1 / (d * d + 1e-4);
  };
  const double exact = 3 * 100 * (std::atan(0.63 / 1e-2) + std::atan(0.37 / 1e-2));
  Extended shared(f, 0, 3, {1, 2}), own(f, 0, 3, {1, 2});
  GuardedArea area(32 * 400);
  const Extended::Result in_area =
      shared.run(method(KESTRUM_METHOD_AUTOMATIC, 1e-10), area.size(), area.data());
  const Extended::Result alone = own.run(method(KESTRUM_METHOD_AUTOMATIC, 1e-10, 400));
  EXPECT_EQ(in_area.status, KESTRUM_OK);
  EXPECT_EQ(in_area.value, alone.value);
  EXPECT_EQ(in_area.error, alone.error);
  EXPECT_LE(std::fabs(in_area.value - exact), in_area.error);
  EXPECT_TRUE(area.untouched_outside(0, area.size()));
}

// A segment with no double strictly inside it is never sampled, distances or not: it ends
// KESTRUM_UNRELIABLE as such a range does, and the next segment still runs.
TEST(Extended, ASegmentWithNoDoubleInsideIsNotSampled) {
  const double next = std::nextafter(0.3, 1.0);
  for (const bool distances : {false, true}) {
    SCOPED_TRACE(distances);
    Extended f([](double, double, double) { return 1.0; }, 0.3, 1, {next}, distances);
    const Extended::Result out = f.run(method(KESTRUM_METHOD_AUTOMATIC, 1e-10));
    EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
    for (const auto &batch : f.batches()) {
      for (const double x : batch) EXPECT_GT(x, next);
    }
    EXPECT_NEAR(out.value, 1 - next, 1e-15);
  }
}

// A segment whose values are not finite ends the call: nothing after it is called.
TEST(Extended, ValuesThatAreNotFiniteEndTheCall) {
  Extended f([](double x, double, double) { return x > 0.5 ? kNaN : 1.0; }, 0, 1, {0.5, 0.75});
  const Extended::Result out = f.run(method(KESTRUM_METHOD_AUTOMATIC, 1e-10));
  EXPECT_EQ(out.status, KESTRUM_NOT_FINITE);
  EXPECT_TRUE(std::isnan(out.value));
  EXPECT_TRUE(std::isnan(out.error));
  for (const double x : f.batches().back()) EXPECT_LT(x, 0.75);
}

// A segment that is 0 at every sample beside a breakpoint counts as 0, error 0, when another
// segment of the call is not (floor(3x), a ramp and a step above): with distances, on an infinite
// segment, with exchanged limits.
// Where every segment is 0, or there is no breakpoint, nothing gives the call a scale and it ends
// UNRELIABLE as method 3 does: a Gaussian of width 1 inside [-W/3, W], W = 1e6, is 0 at every
// sample. A segment whose confirming samples find a value is integrated as any other.
TEST(Extended, SegmentZeroAtEverySample) {
  constexpr double kW = 1e6;
  const Function gauss = [](double x, double, double) { return std::exp(-x * x); };
  const Function zero = [](double, double, double) { return 0.0; };
  // 1 - ((x - 0.125) / 0.004)^2 near 0.125, 0 elsewhere below 0.5, 1 above: between the nodes of
  // the 21-point rule on [0, 0.5], and at the centre of the rule on its lower half.
  const Function hidden = [](double x, double, double) {
    const double u = (x - 0.125) / 0.004;
    return x >= 0.5 ? 1.0 : std::fmax(0.0, 1 - u * u);
  };
  struct Case : Problem {
    bool ok;  // KESTRUM_OK, or else KESTRUM_UNRELIABLE with an infinite estimate
  };
  const Case cases[] = {
      {"0 beside the square root of a distance",
       [](double x, double xa, double) { return x < 0.5 ? 0.0 : std::sqrt(xa); },
       0,
       1,
       {0.5},
       true,
       std::pow(0.5, 1.5) * 2 / 3,
       true},
      {"0 on an infinite segment",
       [](double x, double, double) { return std::fmax(0.0, 1 - x); },
       0,
       kInf,
       {1},
       false,
       0.5,
       true},
      {"exchanged limits",
       [](double x, double, double) { return std::fmax(0.0, x - 0.6); },
       1,
       0,
       {0.6},
       false,
       -0.08,
       true},
      {"confirming samples find a value", hidden, 0, 1, {0.5}, false, 0.5 + 4 * 0.004 / 3, true},
      {"every segment 0", zero, 0, 1, {0.5}, false, 0.0, false},
      {"no breakpoint: the Gaussian in [-W/3, W]",
       gauss,
       -kW / 3,
       kW,
       {},
       false,
       std::sqrt(kPi),
       false},
      {"the Gaussian with a breakpoint, every segment 0",
       gauss,
       -kW / 3,
       kW,
       {kW / 2},
       false,
       std::sqrt(kPi),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Extended f(c.f, c.a, c.b, c.breakpoints, c.distances);
    const Extended::Result out = f.run(method(KESTRUM_METHOD_AUTOMATIC, 1e-10));
    if (c.ok) {
      EXPECT_EQ(out.status, KESTRUM_OK);
      EXPECT_LE(std::fabs(out.value - c.exact), out.error);
      EXPECT_LE(out.error, 1e-10 * std::fabs(c.exact));
    } else {
      EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
      EXPECT_EQ(out.error, kInf);
    }
  }
}

// With breakpoints, what method 3 refuses of the options or of a caller's area is refused before
// any segment is sampled.
TEST(Extended, RefusalsWithACallersAreaComeBeforeAnySegment) {
  GuardedArea area(32 * 100);
  kestrum_options refused = method(KESTRUM_METHOD_AUTOMATIC, 1e-10);
  refused.epsrel = 0;
  const kestrum_options options = method(KESTRUM_METHOD_AUTOMATIC, 1e-10);
  struct Case {
    const char *name;
    const kestrum_options *options;
    std::size_t size;
    void *work;
  };
  const Case cases[] = {
      {"misaligned", &options, area.size() - 8, static_cast<char *>(area.data()) + 1},
      {"too small for a piece", &options, 31, area.data()},
      {"options refused", &refused, area.size(), area.data()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Extended f([](double x, double, double) { return std::floor(3 * x); }, 0, 1, {0.5});
    EXPECT_EQ(f.run(*c.options, c.size, c.work).status, KESTRUM_BAD_ARGUMENT);
    EXPECT_TRUE(f.batches().empty());
  }
}

}  // namespace
}  // namespace kestrum::test

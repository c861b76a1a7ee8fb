// The oscillating factor of an extended problem: the half-lines through the Fourier levels in
// either order of the limits, finite ranges with the factor multiplied in (breakpoints and
// distances too), the factor in x rather than x - a, callers built before the factor, and the
// combinations refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "kestrum.h"

namespace kestrum::test {
namespace {

#include "oscillatory/references.inc"

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kSin = KESTRUM_OSCILLATION_SIN;
constexpr int32_t kCos = KESTRUM_OSCILLATION_COS;

// f(x, xa, xb), with xa = xb = NaN when the problem has no distances; counts its abscissae and
// checks they lie in [lo, hi].
struct Callback {
  double (*f)(double, double, double);
  double lo = -kInf, hi = kInf;
  uint64_t evaluations = 0;
  bool outside = false;

  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    auto *self = static_cast<Callback *>(context);
    self->evaluations += n;
    for (std::size_t i = 0; i < n; ++i) {
      self->outside |= !(x[i] >= self->lo && x[i] <= self->hi);
      y[i] = self->f(x[i], xa == nullptr ? kNaN : xa[i], xb == nullptr ? kNaN : xb[i]);
    }
  }
};

kestrum_problem problem_of(Callback &f, double a, double b, int32_t oscillation, double w) {
  kestrum_problem problem;
  std::memset(&problem, 0, sizeof problem);
  problem.size = sizeof problem;
  problem.evaluate = &Callback::evaluate;
  problem.context = &f;
  problem.a = a;
  problem.b = b;
  problem.components = 1;
  problem.oscillation = oscillation;
  problem.frequency = w;
  f.lo = a < b ? a : b;
  f.hi = a < b ? b : a;
  return problem;
}

struct Outcome {
  int32_t status;
  double value, error;
  kestrum_report report;
};

Outcome run(const kestrum_problem &problem, double epsrel, std::size_t work_size = 0,
            void *work = nullptr) {
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel, 0, 1000};
  Outcome out{.status = 12345, .value = -7.0, .error = -7.0, .report = {}};
  out.report.size = sizeof out.report;
  out.status = kestrum_integrate_extended(&problem, &options, &out.value, &out.error, &out.report,
                                          work_size, work);
  return out;
}

double inv_x(double x, double, double) { return 1 / x; }
double inv_sqrt(double x, double, double) { return 1 / std::sqrt(x); }
double decaying(double x, double, double) { return std::exp(-std::fabs(x)); }
double growing(double x, double, double) { return std::exp(x); }
double one(double, double, double) { return 1.0; }

// (sin, cos)(w x) e^-x on [a, inf) and its mirror image, from the closed form.
double exp_factor_from(double a, double w, int32_t kind) {
  const double s = std::sin(w * a), c = std::cos(w * a);
  return std::exp(-a) * (kind == kSin ? s + w * c : c - w * s) / (1 + w * w);
}

// A problem with a factor, its value, and the absolute tolerance it is integrated to.
struct Case {
  const char *name;
  double (*f)(double, double, double);
  double a, b;
  int32_t kind;
  double w, exact;
  double epsabs = 0.0;
};

TEST(ExtendedFactor, HalfLinesInEitherOrderOfTheLimits) {
  // clang-format off
  const Case cases[] = {
      {"sin(x)/x on [0, inf)", inv_x, 0, kInf, kSin, 1, kInvX_sin_1},
      {"cos(100x)/sqrt(x) on [0, inf)", inv_sqrt, 0, kInf, kCos, 100, kInvSqrt_cos_100},
      {"sin(x)/x from inf to 1", inv_x, kInf, 1, kSin, 1, -kSinOverX_from_1},
      {"sin(x)/x on (-inf, -1]: the factor in x", inv_x, -kInf, -1, kSin, 1, kSinOverX_from_1},
      {"e^x cos 3x on (-inf, 0.5]", growing, -kInf, 0.5, kCos, 3, kExp_cos_3_from_minus_0_5},
      // A kink at 0; the part over [-1.5, 0] is minus that over [0, 1.5].
      {"e^-|x| sin 3x on [-1.5, inf)", decaying, -1.5, kInf, kSin, 3, exp_factor_from(1.5, 3, kSin)},
      {"e^x sin 2x from 0 to -inf", growing, 0, -kInf, kSin, 2, kExp_sin_2_from_0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Callback f{c.f};
    const Outcome out = run(problem_of(f, c.a, c.b, c.kind, c.w), 1e-12);
    const double error = std::fabs(out.value - c.exact);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(error, out.error);
    EXPECT_LE(error, 1e-12 * std::fabs(c.exact));
    EXPECT_FALSE(f.outside);
    EXPECT_EQ(out.report.evaluations, f.evaluations);
    EXPECT_EQ(out.report.error_norm, out.error);
    EXPECT_EQ(out.report.segments, 1);
  }
}

// The real line as (-inf, 0] and [0, inf), in either order of the limits: even and odd f, one
// that decays like a Gaussian (each half split further out), and a sum that cancels to 0, OK
// only with an absolute tolerance.
TEST(ExtendedFactor, TheRealLineAsItsTwoHalves) {
  const auto lorentz = [](double x, double, double) { return 1 / (1 + x * x); };
  const auto odd_lorentz = [](double x, double, double) { return x / (1 + x * x); };
  const auto gauss = [](double x, double, double) { return std::exp(-x * x); };
  const double pi = std::numbers::pi;
  // clang-format off
  const Case cases[] = {
      {"cos(x)/(1+x^2)", lorentz, -kInf, kInf, kCos, 1, pi * std::exp(-1.0)},
      {"cos(3x)/(1+x^2) from inf to -inf", lorentz, kInf, -kInf, kCos, 3, -pi * std::exp(-3.0)},
      {"sin(x) x/(1+x^2)", odd_lorentz, -kInf, kInf, kSin, 1, pi * std::exp(-1.0)},
      {"sin(2x)/x", inv_x, -kInf, kInf, kSin, 2, pi},
      {"exp(-x^2) cos(2x)", gauss, -kInf, kInf, kCos, 2, std::sqrt(pi) * std::exp(-1.0)},
      {"cos(x) x/(1+x^2): odd, 0", odd_lorentz, -kInf, kInf, kCos, 1, 0, 1e-10},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Callback f{c.f};
    const kestrum_problem problem = problem_of(f, c.a, c.b, c.kind, c.w);
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, c.epsabs, 1e-10, 0, 1000};
    Outcome out{.status = 12345, .value = -7.0, .error = -7.0, .report = {}};
    out.report.size = sizeof out.report;
    out.status = kestrum_integrate_extended(&problem, &options, &out.value, &out.error, &out.report,
                                            0, nullptr);
    const double error = std::fabs(out.value - c.exact);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(error, out.error);
    EXPECT_LE(out.error, std::fmax(c.epsabs, 1e-10 * std::fabs(c.exact)));
    EXPECT_FALSE(f.outside);
    EXPECT_EQ(out.report.evaluations, f.evaluations);
    // Without the absolute tolerance the halves of the odd case cannot meet one relative to 0.
    if (c.exact == 0) {
      const kestrum_options relative{KESTRUM_METHOD_AUTOMATIC, 0, 1e-10, 0, 1000};
      double value = 0, estimate = 0;
      EXPECT_EQ(
          kestrum_integrate_extended(&problem, &relative, &value, &estimate, nullptr, 0, nullptr),
          KESTRUM_LIMIT_REACHED);
      EXPECT_LE(std::fabs(value), estimate);
    }
  }
}

// Equal infinite limits are an empty range, with a factor as without one: 0, OK, nothing
// called (both infinities of one sign once counted as the whole real line).
TEST(ExtendedFactor, EqualInfiniteLimitsAreEmpty) {
  for (const double end : {kInf, -kInf}) {
    for (const int32_t kind : {kSin, kCos}) {
      SCOPED_TRACE(testing::Message() << end << " kind " << kind);
      Callback f{one};
      const Outcome out = run(problem_of(f, end, end, kind, 13), 1e-10);
      EXPECT_EQ(out.status, KESTRUM_OK);
      EXPECT_EQ(out.value, 0.0);
      EXPECT_EQ(out.error, 0.0);
      EXPECT_EQ(f.evaluations, 0u);
      // Two components take the lanes' path: the same.
      kestrum_problem pair = problem_of(f, end, end, kind, 13);
      pair.components = 2;
      const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0, 1e-10, 0, 1000};
      double values[2] = {-7, -7}, errors[2] = {-7, -7};
      EXPECT_EQ(kestrum_integrate_extended(&pair, &options, values, errors, nullptr, 0, nullptr),
                KESTRUM_OK);
      EXPECT_EQ(values[0], 0.0);
      EXPECT_EQ(values[1], 0.0);
      EXPECT_EQ(errors[0], 0.0);
      EXPECT_EQ(errors[1], 0.0);
      EXPECT_EQ(f.evaluations, 0u);
    }
  }
}

// Beyond the largest double there is no double to sample: UNRELIABLE with nothing called, from
// either side and at any frequency (a low one once placed points at +inf).
TEST(ExtendedFactor, NothingBeyondTheLargestDouble) {
  const double largest = std::numeric_limits<double>::max();
  for (const double w : {1e-300, 1e-30, 1.0}) {
    for (const bool upper : {true, false}) {
      SCOPED_TRACE(testing::Message() << "w " << w << (upper ? " upper" : " lower"));
      Callback f{one};
      const kestrum_problem problem =
          upper ? problem_of(f, largest, kInf, kCos, w) : problem_of(f, -kInf, -largest, kSin, w);
      const Outcome out = run(problem, 1e-10);
      EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
      EXPECT_EQ(out.error, kInf);
      EXPECT_EQ(f.evaluations, 0u);
    }
  }
}

// A half that ends the sum ends the call: the lower half runs first, and the upper one is not
// called after values that are not finite or a divergent half.
TEST(ExtendedFactor, AHalfOfTheRealLineThatFailsEndsTheCall) {
  struct Case {
    const char *name;
    double (*f)(double, double, double);
    int32_t status;
  };
  const Case cases[] = {
      {"NaN below -5", [](double x, double, double) { return x < -5 ? kNaN : 1 / (1 + x * x); },
       KESTRUM_NOT_FINITE},
      {"f = 1 does not decay", one, KESTRUM_DIVERGENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Callback f{c.f};
    const kestrum_problem problem = problem_of(f, -kInf, kInf, kSin, 1);
    f.hi = 0;  // nothing of the upper half
    const Outcome out = run(problem, 1e-10);
    EXPECT_EQ(out.status, c.status);
    EXPECT_FALSE(f.outside);
    EXPECT_EQ(out.status == KESTRUM_NOT_FINITE, std::isnan(out.value) && std::isnan(out.error));
    if (c.status == KESTRUM_DIVERGENT) {
      EXPECT_EQ(out.error, kInf);
    }
  }
}

// On a finite range the factor is multiplied into method 3's batches, at x itself: the
// integral of cos(7 x) over [1, 2] is (sin 14 - sin 7) / 7, not sin(7) / 7. Breakpoints and
// distances go along.
TEST(ExtendedFactor, FiniteRangesMultiplyTheFactorIntoEachBatch) {
  struct Case {
    const char *name;
    double (*f)(double, double, double);
    double a, b;
    int32_t kind;
    double w;
    std::vector<double> breakpoints;
    bool distances;
    double exact;
  };
  // The integral of (x - 1) sin(5 x): -(x - 1) cos(5 x) / 5 + sin(5 x) / 25.
  const auto primitive = [](double x) {
    return -(x - 1) * std::cos(5 * x) / 5 + std::sin(5 * x) / 25;
  };
  const auto kink = [](double x, double, double) { return std::fabs(x - 1); };
  const auto with_distances = [](double, double xa, double xb) {
    return xa >= 0 && xb >= 0 ? 1.0 : kNaN;
  };
  const double cos7 = (std::sin(14.0) - std::sin(7.0)) / 7;
  // clang-format off
  const Case cases[] = {
      {"cos 7x on [1, 2]", one, 1, 2, kCos, 7, {}, false, cos7},
      {"cos 7x on [2, 1]", one, 2, 1, kCos, 7, {}, false, -cos7},
      {"|x - 1| sin 5x on [0, 2], breakpoint 1", kink, 0, 2, kSin, 5, {1.0}, false,
       primitive(2) - 2 * primitive(1) + primitive(0)},
      {"cos 7x on [1, 2] with distances, breakpoint 1.5", with_distances, 1, 2, kCos, 7, {1.5},
       true, cos7},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Callback f{c.f};
    kestrum_problem problem = problem_of(f, c.a, c.b, c.kind, c.w);
    problem.breakpoint_count = c.breakpoints.size();
    problem.breakpoints = c.breakpoints.empty() ? nullptr : c.breakpoints.data();
    problem.distances = c.distances ? 1 : 0;
    const Outcome out = run(problem, 1e-12);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_LE(std::fabs(out.value - c.exact), out.error);
    EXPECT_LE(out.error, 1e-11);
    EXPECT_FALSE(f.outside);
    EXPECT_EQ(out.report.segments, static_cast<int32_t>(c.breakpoints.size() + 1));
  }
}

// A caller built before the factor passes the smaller size: the bytes after it are not read,
// whatever they hold, and f alone is integrated, exactly as a record without a factor.
TEST(ExtendedFactor, ARecordWithoutTheFactorFieldsIntegratesFAlone) {
  Callback f{decaying}, g{decaying};
  kestrum_problem old = problem_of(f, 0, kInf, kSin, 3);
  old.size = KESTRUM_PROBLEM_SIZE_WITHOUT_FACTOR;
  old.oscillation_reserved = 99;
  const kestrum_problem plain = problem_of(g, 0, kInf, KESTRUM_OSCILLATION_NONE, 0);
  EXPECT_EQ(kestrum_problem_refusal(&old), nullptr);
  const Outcome out = run(old, 1e-12), expected = run(plain, 1e-12);
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_EQ(out.value, expected.value);
  EXPECT_EQ(out.error, expected.error);
  EXPECT_EQ(f.evaluations, g.evaluations);
  EXPECT_LE(std::fabs(out.value - 1.0), out.error);
}

// The caller's work area serves method 3's finite parts, and its size alone decides the pieces:
// interval_limit 0 is taken with an area on every range, as by method 3 on a finite one, and
// refused without one. Too small an area is refused.
TEST(ExtendedFactor, TheCallersWorkAreaDecidesThePieces) {
  struct Case {
    const char *name;
    double a, b;
    double exact;
  };
  // e^-|x| cos 10x: a finite part before a split on each half-line.
  const Case cases[] = {
      {"[0, inf)", 0, kInf, kExp_cos_10},
      {"(-inf, 0]", -kInf, 0, kExp_cos_10},
      {"the real line", -kInf, kInf, 2 * kExp_cos_10},
      {"[-1, 1]", -1, 1, 2 * (kExp_cos_10 - exp_factor_from(1, 10, kCos))},
  };
  std::vector<double> area(4 * 200);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Callback f{decaying};
    const kestrum_problem problem = problem_of(f, c.a, c.b, kCos, 10);
    const kestrum_options no_limit{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-12, 0, 0};
    double value = -7.0, error = -7.0;
    EXPECT_EQ(kestrum_integrate_extended(&problem, &no_limit, &value, &error, nullptr,
                                         area.size() * sizeof(double), area.data()),
              KESTRUM_OK);
    EXPECT_LE(std::fabs(value - c.exact), error);
    const uint64_t evaluations = f.evaluations;
    EXPECT_GT(evaluations, 0u);
    EXPECT_EQ(kestrum_integrate_extended(&problem, &no_limit, &value, &error, nullptr, 0, nullptr),
              KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(run(problem, 1e-12, 8, area.data()).status, KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(f.evaluations, evaluations);
  }
}

TEST(ExtendedFactor, RefusedBeforeAnyCall) {
  struct Case {
    const char *name;
    double a, b;
    int32_t kind;
    double w;
    uint64_t breakpoints;
    int32_t distances;
    int32_t method;
  };
  const Case cases[] = {
      {"the real line with a breakpoint", -kInf, kInf, kSin, 1, 1, 0, KESTRUM_METHOD_AUTOMATIC},
      {"the real line with distances", kInf, -kInf, kCos, 1, 0, 1, KESTRUM_METHOD_AUTOMATIC},
      {"frequency 0", 0, kInf, kSin, 0, 0, 0, KESTRUM_METHOD_AUTOMATIC},
      {"negative frequency", 0, 1, kCos, -2, 0, 0, KESTRUM_METHOD_AUTOMATIC},
      {"NaN frequency", 0, kInf, kSin, kNaN, 0, 0, KESTRUM_METHOD_AUTOMATIC},
      {"infinite frequency", 0, 1, kSin, kInf, 0, 0, KESTRUM_METHOD_AUTOMATIC},
      {"an unknown factor", 0, kInf, 3, 1, 0, 0, KESTRUM_METHOD_AUTOMATIC},
      {"a half-line with a breakpoint", 0, kInf, kSin, 1, 1, 0, KESTRUM_METHOD_AUTOMATIC},
      {"a half-line with distances", -kInf, 0, kSin, 1, 0, 1, KESTRUM_METHOD_AUTOMATIC},
      {"a method other than 3", 0, 1, kSin, 1, 0, 0, KESTRUM_METHOD_ADAPTIVE},
  };
  static const double at_one[] = {1.0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Callback f{one};
    kestrum_problem problem = problem_of(f, c.a, c.b, c.kind, c.w);
    problem.breakpoint_count = c.breakpoints;
    problem.breakpoints = c.breakpoints != 0 ? at_one : nullptr;
    problem.distances = c.distances;
    EXPECT_EQ(kestrum_problem_refusal(&problem) != nullptr, c.method == KESTRUM_METHOD_AUTOMATIC);
    const kestrum_options options{c.method, 0.0, 1e-10,
                                  c.method == KESTRUM_METHOD_ADAPTIVE ? 21 : 0, 100};
    double value = -7.0, error = -7.0;
    EXPECT_EQ(kestrum_integrate_extended(&problem, &options, &value, &error, nullptr, 0, nullptr),
              KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(value, -7.0);
    EXPECT_EQ(error, -7.0);
    EXPECT_EQ(f.evaluations, 0u);
  }
  Callback f{one};
  kestrum_problem reserved = problem_of(f, 0, 1, kSin, 1);
  reserved.oscillation_reserved = 1;
  EXPECT_NE(kestrum_problem_refusal(&reserved), nullptr);
  // What method 3 refuses of the options and limits is refused on a half-line and on the real
  // line too, before the levels call f.
  struct Refused {
    const char *name;
    double a, b;
    kestrum_options options;
  };
  const Refused refused[] = {
      {"a NaN tolerance", 10, kInf, {KESTRUM_METHOD_AUTOMATIC, 0.0, kNaN, 0, 100}},
      {"epsrel 50 eps, no epsabs",
       -kInf,
       kInf,
       {KESTRUM_METHOD_AUTOMATIC, 0.0, 1.1102230246251565e-14, 0, 100}},
      {"rule_points", 10, kInf, {KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 51, 100}},
      {"a NaN limit", kNaN, kInf, {KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 100}},
  };
  for (const Refused &c : refused) {
    SCOPED_TRACE(c.name);
    Callback g{one};
    const kestrum_problem problem = problem_of(g, c.a, c.b, kSin, 3000);
    double value = -7.0, error = -7.0;
    EXPECT_EQ(kestrum_integrate_extended(&problem, &c.options, &value, &error, nullptr, 0, nullptr),
              KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(value, -7.0);
    EXPECT_EQ(error, -7.0);
    EXPECT_EQ(g.evaluations, 0u);
  }
}

}  // namespace
}  // namespace kestrum::test

// kestrum_integrate_extended with several components or complex values: per-component errors
// within their estimates, the norms, a value that is not finite in one component, the work area
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "kestrum.h"
#include "support/guarded_area.h"
#include "support/vector_problem.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Families whose every component ends KESTRUM_OK with its true error within its estimate.
TEST(Vector, ComponentsErrorsWithinTheirEstimates) {
  struct Case {
    const char *name;
    Components f;
    std::size_t m;
    bool complex_values;
    double a, b;
    std::vector<double> exact;
    int32_t norm;
  };
  const std::vector<double> alphas = {0.0, 0.5, 1.0, 2.7, 10.0};
  std::vector<double> powers;
  for (double alpha : alphas) powers.push_back(1.0 / (alpha + 1.0));
  // x^k e^-x on [0, inf): k!
  const std::vector<double> moments = {1.0, 1.0, 2.0, 6.0, 24.0, 120.0};
  // e^(i w x) on [0, pi] for w = 1, 3, 0.5: (e^(i w pi) - 1) / (i w)
  std::vector<double> waves;
  for (double w : {1.0, 3.0, 0.5}) {
    const std::complex<double> v =
        (std::exp(std::complex<double>(0.0, w * kPi)) - 1.0) / std::complex<double>(0.0, w);
    waves.push_back(v.real());
    waves.push_back(v.imag());
  }
  // 1/((x - c_k)^2 + 1e-4) on [0, 1], peaks at c_k = 0.3, 0.4, 0.5: bisection's mesh for all.
  std::vector<double> peaks;
  for (double c : {0.3, 0.4, 0.5})
    peaks.push_back((std::atan((1 - c) / 1e-2) + std::atan(c / 1e-2)) / 1e-2);
  // |x - c_k| on [0, 1], kinks at 0.3, 0.35, 0.4.
  std::vector<double> kinks;
  for (double c : {0.3, 0.35, 0.4}) kinks.push_back((c * c + (1 - c) * (1 - c)) / 2);
  const Case cases[] = {
      {"peaks",
       [](double x, double, double, double *out) {
         for (int k = 0; k < 3; ++k)
           out[k] = 1.0 / ((x - 0.3 - 0.1 * k) * (x - 0.3 - 0.1 * k) + 1e-4);
       },
       3, false, 0.0, 1.0, peaks, KESTRUM_NORM_MAX},
      {"kinks",
       [](double x, double, double, double *out) {
         for (int k = 0; k < 3; ++k) out[k] = std::fabs(x - 0.3 - 0.05 * k);
       },
       3, false, 0.0, 1.0, kinks, KESTRUM_NORM_EACH},
      {"x^alpha on [0, 1]",
       [&](double x, double, double, double *out) {
         for (std::size_t k = 0; k < alphas.size(); ++k) out[k] = std::pow(x, alphas[k]);
       },
       alphas.size(), false, 0.0, 1.0, powers, KESTRUM_NORM_EACH},
      {"x^k e^-x on [0, inf)",
       [&](double x, double, double, double *out) {
         for (std::size_t k = 0; k < moments.size(); ++k) out[k] = std::pow(x, k) * std::exp(-x);
       },
       moments.size(), false, 0.0, kInf, moments, KESTRUM_NORM_EACH},
      {"e^(i w x) on [0, pi]",
       [&](double x, double, double, double *out) {
         const double w[] = {1.0, 3.0, 0.5};
         for (std::size_t k = 0; k < 3; ++k) {
           out[2 * k] = std::cos(w[k] * x);
           out[2 * k + 1] = std::sin(w[k] * x);
         }
       },
       3, true, 0.0, kPi, waves, KESTRUM_NORM_MAX},
      {"complex values whose squares overflow",
       [](double x, double, double, double *out) { out[0] = out[1] = 1e300 * std::sqrt(x); },
       1,
       true,
       0.0,
       1.0,
       {2e300 / 3, 2e300 / 3},
       KESTRUM_NORM_MAX},
      {"complex 1/sqrt(x) with zero imaginary part",
       [](double x, double, double, double *out) {
         out[0] = 1.0 / std::sqrt(x);
         out[1] = 0.0;
       },
       1,
       true,
       0.0,
       1.0,
       {2.0, 0.0},
       KESTRUM_NORM_MAX},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (double epsrel : {1e-6, 1e-10}) {
      SCOPED_TRACE(epsrel);
      Vector f(c.f, c.m, c.complex_values, c.a, c.b);
      f.problem().norm = c.norm;
      const Vector::Result out = f.run(automatic(epsrel));
      EXPECT_EQ(out.status, KESTRUM_OK);
      for (std::size_t k = 0; k < c.m; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(error_of(out.values, c.exact, c.complex_values, k), out.errors[k]);
        const double size = c.complex_values ? std::hypot(c.exact[2 * k], c.exact[2 * k + 1])
                                             : std::fabs(c.exact[k]);
        EXPECT_LE(out.errors[k], std::fmax(epsrel * size, 1e-13));
      }
      EXPECT_EQ(out.report.calls, f.calls());
    }
  }
}

// m copies of one integrand: every component within the estimate of the single real call.
TEST(Vector, CopiesOfOneIntegrandAgreeWithTheSingleCall) {
  const auto f = [](double x) { return std::log(x) / std::sqrt(x); };  // -4 on [0, 1]
  Vector one([&](double x, double, double, double *out) { out[0] = f(x); }, 1, false, 0.0, 1.0);
  const Vector::Result single = one.run(automatic(1e-10));
  ASSERT_EQ(single.status, KESTRUM_OK);
  Vector copies(
      [&](double x, double, double, double *out) {
        for (int k = 0; k < 4; ++k) out[k] = f(x);
      },
      4, false, 0.0, 1.0);
  const Vector::Result several = copies.run(automatic(1e-10));
  EXPECT_EQ(several.status, KESTRUM_OK);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_LE(std::fabs(several.values[k] - single.values[0]),
              single.errors[0] + several.errors[k]);
  }
}

// Where the norms differ: a large component and a small one, each resolved to its own accuracy
// only where EACH asks for it.
TEST(Vector, NormsJudgeTheComponentsEstimates) {
  // 1e6 * sqrt(x) and 1e-6 * sqrt(x): with MAX and L2 the small one may keep a relative error far
  // above epsrel, with EACH it may not.
  const Components f = [](double x, double, double, double *out) {
    out[0] = 1e6 * std::sqrt(x);
    out[1] = 1e-6 * std::sqrt(x);
  };
  const double exact[] = {1e6 * 2.0 / 3.0, 1e-6 * 2.0 / 3.0};
  for (int32_t norm : {KESTRUM_NORM_MAX, KESTRUM_NORM_L2, KESTRUM_NORM_EACH}) {
    SCOPED_TRACE(norm);
    Vector v(f, 2, false, 0.0, 1.0);
    v.problem().norm = norm;
    const Vector::Result out = v.run(automatic(1e-8));
    ASSERT_EQ(out.status, KESTRUM_OK);
    for (std::size_t k = 0; k < 2; ++k)
      EXPECT_LE(std::fabs(out.values[k] - exact[k]), out.errors[k]);
    const double largest = std::fmax(out.errors[0], out.errors[1]);
    const double l2 = std::hypot(out.errors[0], out.errors[1]);
    EXPECT_EQ(out.report.error_norm, norm == KESTRUM_NORM_L2 ? l2 : largest);
    if (norm == KESTRUM_NORM_EACH) {
      EXPECT_LE(out.errors[1], 1e-8 * exact[1]);
    }
    EXPECT_LE(out.report.error_norm,
              1e-8 * (norm == KESTRUM_NORM_L2 ? std::hypot(exact[0], exact[1]) : exact[0]));
  }
}

// A component that is 0 at every sample is not resolved, however well the others are: a peak
// far out on the real line that no sample reaches ends the call UNRELIABLE, the others within
// their estimates.
TEST(Vector, ComponentZeroAtEverySampleIsNotResolved) {
  const double kSqrtPiOver10 = std::sqrt(kPi / 10);
  Vector v(
      [](double x, double, double, double *out) {
        out[0] = std::exp(-10 * x * x);
        out[1] = std::exp(-10 * (x - 50) * (x - 50));
      },
      2, false, -kInf, kInf);
  const Vector::Result out = v.run(automatic(1e-10));
  EXPECT_EQ(out.status, KESTRUM_UNRELIABLE);
  EXPECT_LE(std::fabs(out.values[0] - kSqrtPiOver10), out.errors[0]);
  EXPECT_EQ(out.errors[1], kInf);
}

// An oscillating factor on a finite range multiplies every component, both parts of a complex
// one: (1 + i x, 2) sin(x) on [0, pi] is (2 + i pi, 4).
TEST(Vector, FactorMultipliesEveryPart) {
  Vector v(
      [](double x, double, double, double *out) {
        out[0] = 1.0;
        out[1] = x;
        out[2] = 2.0;
        out[3] = 0.0;
      },
      2, true, 0.0, kPi);
  v.problem().oscillation = KESTRUM_OSCILLATION_SIN;
  v.problem().frequency = 1.0;
  const Vector::Result out = v.run(automatic(1e-12));
  EXPECT_EQ(out.status, KESTRUM_OK);
  const std::vector<double> exact = {2.0, kPi, 4.0, 0.0};
  for (std::size_t k = 0; k < 2; ++k)
    EXPECT_LE(error_of(out.values, exact, true, k), out.errors[k]);
  EXPECT_LE(error_of(out.values, exact, true, 0), 1e-12 * kPi);
}

// A NaN or an infinity in one component of one batch ends the call.
TEST(Vector, ValueNotFiniteInOneComponentEndsTheCall) {
  for (double bad : {kNaN, kInf}) {
    Vector v(
        [bad](double x, double, double, double *out) {
          out[0] = x;
          out[1] = x > 0.7 && x < 0.8 ? bad : x * x;
        },
        2, false, 0.0, 1.0);
    const Vector::Result out = v.run(automatic(1e-10));
    EXPECT_EQ(out.status, KESTRUM_NOT_FINITE);
    EXPECT_TRUE(std::isnan(out.values[0]) && std::isnan(out.values[1]));
    EXPECT_TRUE(std::isnan(out.errors[0]) && std::isnan(out.errors[1]));
  }
}

// Exchanged limits negate every lane; a breakpoint splits every component.
TEST(Vector, ExchangedLimitsAndBreakpoints) {
  const Components f = [](double x, double, double, double *out) {
    out[0] = std::fabs(x - 1.0 / 3.0);  // 5/18 on [0, 1]
    out[1] = 1.0;
    out[2] = x;  // complex i x: i/2 as the second component's imaginary part
    out[3] = x;
  };
  static const double third[] = {1.0 / 3.0};
  Vector forward(f, 2, true, 0.0, 1.0);
  forward.problem().breakpoints = third;
  forward.problem().breakpoint_count = 1;
  const Vector::Result up = forward.run(automatic(1e-12));
  Vector backward(f, 2, true, 1.0, 0.0);
  backward.problem().breakpoints = third;
  backward.problem().breakpoint_count = 1;
  const Vector::Result down = backward.run(automatic(1e-12));
  EXPECT_EQ(up.status, KESTRUM_OK);
  EXPECT_EQ(up.report.segments, 2);
  const std::vector<double> exact = {5.0 / 18.0, 1.0, 0.5, 0.5};
  for (std::size_t k = 0; k < 2; ++k) EXPECT_LE(error_of(up.values, exact, true, k), up.errors[k]);
  EXPECT_LE(std::fabs(up.values[0] - 5.0 / 18.0), 1e-14);
  for (std::size_t l = 0; l < 4; ++l) EXPECT_EQ(down.values[l], -up.values[l]);
}

// With distances, every component sees them: 1/sqrt(xa xb) on [-1, 1] is pi.
TEST(Vector, DistancesReachEveryComponent) {
  Vector v(
      [](double, double xa, double xb, double *out) {
        out[0] = 1.0 / std::sqrt(xa * xb);
        out[1] = 2.0 / std::sqrt(xa * xb);
      },
      2, false, -1.0, 1.0);
  v.problem().distances = 1;
  const Vector::Result out = v.run(automatic(1e-13));
  EXPECT_EQ(out.status, KESTRUM_OK);
  EXPECT_LE(std::fabs(out.values[0] - kPi), 2e-14 * kPi);
  EXPECT_LE(std::fabs(out.values[1] - 2 * kPi), 2e-14 * kPi);
}

// The work area: a caller's area of kestrum_extended_work_size bytes is used as it is; one too
// small for a single piece, or misaligned, is refused before anything is called.
TEST(Vector, WorkArea) {
  const Components f = [](double x, double, double, double *out) {
    out[0] = std::sqrt(x);
    out[1] = x;
  };
  Vector v(f, 2, false, 0.0, 1.0);
  const kestrum_options options = automatic(1e-10);
  const std::size_t size = kestrum_extended_work_size(&v.problem(), &options);
  EXPECT_EQ(size, kestrum_extended_work_size_of(2, 0, 1000));
  GuardedArea area(size);
  const Vector::Result own = v.run(options);
  const Vector::Result given = v.run(options, area.size(), area.data());
  EXPECT_EQ(given.status, KESTRUM_OK);
  EXPECT_EQ(given.values, own.values);
  EXPECT_EQ(given.errors, own.errors);
  EXPECT_TRUE(area.untouched_outside(0, size));
  const std::size_t calls = v.calls();
  const std::size_t fixed = kestrum_extended_work_size_of(2, 0, 0);
  GuardedArea small(fixed);
  EXPECT_EQ(v.run(options, small.size(), small.data()).status, KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(v.run(options, size, static_cast<char *>(area.data()) + 1).status,
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(v.calls(), calls);
}

// Whatever a caller's area or the library's own held before, the call's outputs are the same:
// on a range of two units in the last place (every abscissa the one double inside) the levels
// end before they judge a truncation, which was once read from the area unset (memcheck sees
// that read even where the old contents happen to agree).
TEST(Vector, ResultsDoNotDependOnTheAreasOldContents) {
  // Values that vary along each batch, so that the levels' sums do not settle at once.
  const auto f = [](void *, std::size_t n, const double *, const double *, const double *,
                    double *y) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t k = 0; k < 3; ++k) y[k * n + i] = (k % 2 ? -1e-300 : 1e-300) * (1 + i % 3);
    }
  };
  kestrum_problem problem =
      kestrum_problem_for(f, nullptr, 0x1.12000058f5754p-1017, 0x1.12000058f5756p-1017);
  problem.components = 3;
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 1e-8, 0, 0, 335};
  const std::size_t size = kestrum_extended_work_size(&problem, &options);
  struct Outcome {
    int32_t status;
    double values[3], errors[3];
  };
  std::vector<Outcome> outcomes;
  for (const unsigned char fill : {0x00, 0xA5, 0x3C, 0xFF}) {
    std::vector<double> area(size / sizeof(double) + 1);
    std::memset(area.data(), fill, area.size() * sizeof(double));
    Outcome out{};
    out.status = kestrum_integrate_extended(&problem, &options, out.values, out.errors, nullptr,
                                            size, area.data());
    outcomes.push_back(out);
    // The library's own area, most likely the block just freed.
    area.clear();
    area.shrink_to_fit();
    std::vector<double> freed(size / sizeof(double) + 1);
    std::memset(freed.data(), fill, freed.size() * sizeof(double));
    freed = {};
    out.status =
        kestrum_integrate_extended(&problem, &options, out.values, out.errors, nullptr, 0, nullptr);
    outcomes.push_back(out);
  }
  for (const Outcome &out : outcomes) {
    EXPECT_EQ(out.status, outcomes[0].status);
    EXPECT_EQ(std::memcmp(out.values, outcomes[0].values, sizeof out.values), 0);
    EXPECT_EQ(std::memcmp(out.errors, outcomes[0].errors, sizeof out.errors), 0);
  }
}

// Refused before anything is called, outputs untouched.
TEST(Vector, Refusals) {
  struct Case {
    const char *name;
    std::function<void(kestrum_problem &, kestrum_options &)> spoil;
    const char *reason;  // kestrum_problem_refusal's, or null for the options' own
  };
  const Case cases[] = {
      {"complex_values 2", [](auto &p, auto &) { p.complex_values = 2; },
       "problem.complex_values is not 0 or 1"},
      {"components overflowing the area",
       [](auto &p, auto &) { p.components = std::numeric_limits<uint64_t>::max() / 4; },
       "problem.components is too large for a work area"},
      {"a limit overflowing the area",
       [](auto &, auto &o) { o.interval_limit = std::numeric_limits<uint64_t>::max() / 8; },
       nullptr},
      {"method 1", [](auto &, auto &o) { o.method = KESTRUM_METHOD_ADAPTIVE; }, nullptr},
      {"no limit and no area", [](auto &, auto &o) { o.interval_limit = 0; }, nullptr},
      {"epsrel 0", [](auto &, auto &o) { o.epsrel = 0.0; }, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Vector v([](double x, double, double, double *out) { out[0] = out[1] = x; }, 2, false, 0.0,
             1.0);
    kestrum_options options = automatic(1e-10);
    c.spoil(v.problem(), options);
    if (c.reason != nullptr) {
      EXPECT_STREQ(kestrum_problem_refusal(&v.problem()), c.reason);
    }
    std::vector<double> values(4, -1.0), errors(2, -1.0);
    EXPECT_EQ(kestrum_integrate_extended(&v.problem(), &options, values.data(), errors.data(),
                                         nullptr, 0, nullptr),
              KESTRUM_BAD_ARGUMENT);
    EXPECT_EQ(v.calls(), 0u);
    EXPECT_EQ(values, std::vector<double>(4, -1.0));
    EXPECT_EQ(errors, std::vector<double>(2, -1.0));
  }
}

// A segment where every component is 0 at every sample, beside a breakpoint, counts as 0 in every
// norm, real or complex; a component 0 there beside one that is not stays unresolved, as on one
// range. Options that method 3 refuses are refused, with a caller's area, before any segment is
// sampled.
TEST(Vector, SegmentZeroInEveryComponent) {
  static const double breakpoints[] = {1.0 / 3, 2.0 / 3};
  const double steps = (breakpoints[1] - breakpoints[0]) + 2 * (1 - breakpoints[1]);
  const Components real = [](double x, double, double, double *out) {
    out[0] = std::floor(3 * x);
    out[1] = -2 * std::floor(3 * x);
  };
  struct Case {
    const char *name;
    Components f;
    bool complex_values;
    int32_t norm;
    std::vector<double> exact;
    int32_t status;
  };
  const Case cases[] = {
      {"real, max", real, false, KESTRUM_NORM_MAX, {steps, -2 * steps}, KESTRUM_OK},
      {"real, l2", real, false, KESTRUM_NORM_L2, {steps, -2 * steps}, KESTRUM_OK},
      {"real, each", real, false, KESTRUM_NORM_EACH, {steps, -2 * steps}, KESTRUM_OK},
      {"complex",
       [](double x, double, double, double *out) {
         out[0] = out[1] = std::floor(3 * x);
         out[2] = 0.0;
         out[3] = 3 * std::floor(3 * x);
       },
       true,
       KESTRUM_NORM_MAX,
       {steps, steps, 0.0, 3 * steps},
       KESTRUM_OK},
      {"one component 0 on the first segment, the other 1",
       [](double x, double, double, double *out) {
         out[0] = std::floor(3 * x);
         out[1] = 1.0;
       },
       false,
       KESTRUM_NORM_MAX,
       {steps, 1.0},
       KESTRUM_UNRELIABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Vector v(c.f, 2, c.complex_values, 0.0, 1.0);
    v.problem().norm = c.norm;
    v.problem().breakpoint_count = 2;
    v.problem().breakpoints = breakpoints;
    const Vector::Result out = v.run(automatic(1e-10));
    EXPECT_EQ(out.status, c.status);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_LE(error_of(out.values, c.exact, c.complex_values, k), out.errors[k]) << k;
    }
    EXPECT_EQ(out.errors[0] == kInf, c.status == KESTRUM_UNRELIABLE);
  }
  Vector v(real, 2, false, 0.0, 1.0);
  v.problem().breakpoint_count = 2;
  v.problem().breakpoints = breakpoints;
  kestrum_options refused = automatic(1e-10);
  refused.epsrel = 0.0;
  GuardedArea area(kestrum_extended_work_size(&v.problem(), &refused));
  EXPECT_EQ(v.run(refused, area.size(), area.data()).status, KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(v.calls(), 0u);
}

}  // namespace
}  // namespace kestrum::test

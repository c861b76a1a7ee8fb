// The C++ interface beyond one real value per abscissa: complex values, a fixed number of
// components (std::array) and a number given at run time (kestrum::components), and the norm.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "kestrum.hpp"

namespace kestrum::test {
namespace {

#include "oscillatory/references.inc"

using namespace std::complex_literals;
using complex = std::complex<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

// Every component within its estimate of its closed form, the estimates within the tolerance.
template <class Values>
void expect_components(const Values &value, const std::vector<double> &abserr,
                       const std::vector<complex> &exact, double epsrel) {
  ASSERT_EQ(value.size(), exact.size());
  ASSERT_EQ(abserr.size(), exact.size());
  for (std::size_t k = 0; k < exact.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_LE(std::abs(complex(value[k]) - exact[k]), abserr[k]);
    EXPECT_LE(abserr[k], epsrel * std::abs(exact[k]));
  }
}

template <class Errors>
std::vector<double> as_vector(const Errors &errors) {
  return {errors.begin(), errors.end()};
}

// e^(21ix) on [0, pi] is (e^(21 i pi) - 1) / 21i = 2i/21, as a point callable and as a batch
// one filling complex values: the same abscissae, the same bits.
TEST(CxxComplex, PointAndBatchFormsIntegrateToTheClosedForm) {
  const complex exact = 2i / 21.0;
  const auto point = [](double x) { return std::exp(21i * x); };
  const auto batch = [](std::span<const double> x, std::span<complex> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = std::exp(21i * x[i]);
  };
  const kestrum::complex_result by_point = kestrum::integrate(point, 0, kPi, {.epsrel = 1e-12});
  const auto by_batch = kestrum::integrate(batch, 0, kPi, {.epsrel = 1e-12});
  static_assert(std::is_same_v<decltype(by_batch), const kestrum::complex_result>);
  EXPECT_EQ(by_point.status, KESTRUM_OK);
  EXPECT_LE(std::abs(by_point.value - exact), by_point.abserr);
  EXPECT_LE(by_point.abserr, 1e-12 * std::abs(exact));
  EXPECT_EQ(by_batch.value, by_point.value);
  EXPECT_EQ(by_batch.abserr, by_point.abserr);
  EXPECT_EQ(by_batch.evaluations, by_point.evaluations);
  EXPECT_GT(by_point.calls, 1u);
}

// The moments x^k e^-x on [0, inf) are k!: a callable returning std::array<double, 4>, one of
// kestrum::components writing a point's 4 values, and one writing a batch's 4 rows, give the
// same abscissae and bits; and a workspace gives what interval_limit does.
TEST(CxxComponents, FixedAndRunTimeSizesGiveEachComponentsClosedForm) {
  const std::vector<complex> exact = {1, 1, 2, 6};
  const auto moments = [](double x, std::span<double> y) {
    double w = std::exp(-x);
    for (double &v : y) {
      v = w;
      w *= x;
    }
  };
  const auto fixed = kestrum::integrate(
      [&](double x) {
        std::array<double, 4> y;
        moments(x, y);
        return y;
      },
      0, kInf);
  static_assert(std::is_same_v<decltype(fixed), const kestrum::array_result<4>>);
  const kestrum::components_result by_point =
      kestrum::integrate(kestrum::components(4, moments), 0, kInf);
  std::size_t rows = 0;
  const auto batch = [&](std::span<const double> x, std::span<double> y) {
    rows = y.size() / x.size();
    std::array<double, 4> point;
    for (std::size_t i = 0; i < x.size(); ++i) {
      moments(x[i], point);
      for (std::size_t k = 0; k < 4; ++k) y[k * x.size() + i] = point[k];
    }
  };
  const kestrum::components_result by_batch =
      kestrum::integrate(kestrum::components(4, batch), 0, kInf);
  kestrum::workspace ws(1000);
  const kestrum::components_result in_ws =
      kestrum::integrate(kestrum::components(4, batch), 0, kInf, {}, ws);

  EXPECT_EQ(fixed.status, KESTRUM_OK);
  expect_components(fixed.value, as_vector(fixed.abserr), exact, 1e-10);
  EXPECT_EQ(fixed.error_norm, *std::max_element(fixed.abserr.begin(), fixed.abserr.end()));
  EXPECT_EQ(rows, 4u);
  for (const kestrum::components_result &r : {by_point, by_batch, in_ws}) {
    EXPECT_EQ(r.status, fixed.status);
    EXPECT_EQ(as_vector(r.value), as_vector(fixed.value));
    EXPECT_EQ(r.abserr, as_vector(fixed.abserr));
    EXPECT_EQ(r.error_norm, fixed.error_norm);
    EXPECT_EQ(r.evaluations, fixed.evaluations);
    EXPECT_EQ(r.calls, fixed.calls);
  }
}

// Complex components of a fixed and of a run-time number: e^(ix) and x on [0, pi].
TEST(CxxComponents, ComplexComponents) {
  const std::vector<complex> exact = {2i, kPi * kPi / 2};
  const auto fixed = kestrum::integrate(
      [](double x) {
        return std::array<complex, 2>{std::exp(1i * x), x};
      },
      0, kPi);
  static_assert(std::is_same_v<decltype(fixed), const kestrum::complex_array_result<2>>);
  const kestrum::complex_components_result run_time =
      kestrum::integrate(kestrum::components(2,
                                             [](double x, std::span<complex> y) {
                                               y[0] = std::exp(1i * x);
                                               y[1] = x;
                                             }),
                         0, kPi);
  EXPECT_EQ(fixed.status, KESTRUM_OK);
  expect_components(fixed.value, as_vector(fixed.abserr), exact, 1e-10);
  EXPECT_EQ(run_time.status, fixed.status);
  EXPECT_EQ(std::vector<complex>(fixed.value.begin(), fixed.value.end()), run_time.value);
  EXPECT_EQ(run_time.abserr, as_vector(fixed.abserr));
}

// A large smooth component beside a small one with a kink: the norms max and l2 need the small
// one only to the large one's scale, each to its own relative tolerance, at more evaluations.
TEST(CxxComponents, TheNormDecidesWhenTheComponentsHaveConverged) {
  const auto f = [](double x) {
    return std::array<double, 2>{std::exp(x), 1e-6 * std::fabs(x - 1.0 / 3.0)};
  };
  const std::vector<complex> exact = {std::numbers::e - 1, 1e-6 * 5.0 / 18.0};
  const auto max = kestrum::integrate(f, 0, 1, {.norm = KESTRUM_NORM_MAX});
  const auto l2 = kestrum::integrate(f, 0, 1, {.norm = KESTRUM_NORM_L2});
  const auto each = kestrum::integrate(f, 0, 1, {.norm = KESTRUM_NORM_EACH});
  for (const auto *r : {&max, &l2, &each}) {
    EXPECT_EQ(r->status, KESTRUM_OK);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_LE(std::abs(r->value[k] - exact[k].real()), r->abserr[k]);
    }
  }
  EXPECT_EQ(max.error_norm, std::max(max.abserr[0], max.abserr[1]));
  EXPECT_DOUBLE_EQ(l2.error_norm, std::hypot(l2.abserr[0], l2.abserr[1]));
  EXPECT_LE(each.abserr[1], 1e-10 * exact[1].real());
  EXPECT_GT(max.abserr[1], 1e-10 * exact[1].real());
  EXPECT_GT(each.evaluations, max.evaluations);
}

// Breakpoints and distances with complex callables: |x - c| e^(ix) on [0, 1] with its kink
// named, and 1/(x - c - i eps) on [-1, 1] written with the distances (x - c is -xb left of c and
// xa right of it) with its pole named; and the distances with components.
TEST(CxxComponents, BreakpointsAndDistancesWithComplexAndSeveralValues) {
  const double c = 0.3, eps = 1e-8;
  // The antiderivative of (x - c) e^(ix).
  const auto antiderivative = [c](double x) { return std::exp(1i * x) * (1.0 - 1i * (x - c)); };
  const complex kink_exact = antiderivative(0) + antiderivative(1) - 2.0 * antiderivative(c);
  const kestrum::complex_result kink =
      kestrum::integrate([c](double x) { return std::fabs(x - c) * std::exp(1i * x); }, 0, 1,
                         {.epsrel = 1e-13, .breakpoints = {c}});
  EXPECT_EQ(kink.status, KESTRUM_OK);
  EXPECT_LE(std::abs(kink.value - kink_exact), kink.abserr);
  EXPECT_EQ(kink.calls, 2u);  // one 21-point application per segment

  // x - c - i eps stays below the real axis: principal logarithms.
  const complex pole_exact = std::log(1 - c - 1i * eps) - std::log(-1 - c - 1i * eps);
  const kestrum::complex_result pole = kestrum::integrate(
      [c, eps](double x, double xa, double xb) { return 1.0 / ((x < c ? -xb : xa) - 1i * eps); },
      -1, 1, {.epsrel = 1e-12, .breakpoints = {c}});
  EXPECT_EQ(pole.status, KESTRUM_OK);
  EXPECT_LE(std::abs(pole.value - pole_exact), 1e-12 * std::abs(pole_exact));
  EXPECT_LE(std::abs(pole.value - pole_exact), pole.abserr);

  // The distances reach a run-time number of components too: 1/sqrt(1 - x^2) and
  // x^2/sqrt(1 - x^2) on [-1, 1] are pi and pi/2.
  const kestrum::components_result arcsine = kestrum::integrate(
      kestrum::components(2,
                          [](double x, double xa, double xb, std::span<double> y) {
                            y[0] = 1 / std::sqrt(xa * xb);
                            y[1] = x * x * y[0];
                          }),
      -1, 1, {.epsrel = 1e-13});
  EXPECT_EQ(arcsine.status, KESTRUM_OK);
  expect_components(arcsine.value, arcsine.abserr, {kPi, kPi / 2}, 1e-13);
}

// The oscillating factor on a half-line multiplies every component, both parts of a complex
// one: [1, x] / (1 + x^2) times sin(x) as a std::array, and (1 + i x) / (1 + x^2) times cos(x).
TEST(CxxComponents, TheOscillatingFactorOnAHalfLine) {
  const auto pair = kestrum::integrate(
      [](double x) {
        return std::array<double, 2>{1 / (1 + x * x), x / (1 + x * x)};
      },
      0, kInf, {.epsrel = 1e-12, .oscillation = KESTRUM_OSCILLATION_SIN, .frequency = 1});
  EXPECT_EQ(pair.status, KESTRUM_OK);
  expect_components(pair.value, as_vector(pair.abserr), {kInvOnePlusX2_sin_1, kHalfPiExp_1}, 1e-12);
  const kestrum::complex_result rational =
      kestrum::integrate([](double x) { return (1.0 + 1i * x) / (1 + x * x); }, 0, kInf,
                         {.epsrel = 1e-12, .oscillation = KESTRUM_OSCILLATION_COS, .frequency = 1});
  EXPECT_EQ(rational.status, KESTRUM_OK);
  expect_components(std::vector<complex>{rational.value}, {rational.abserr},
                    {complex(kHalfPiExp_1, kXOverOnePlusX2_cos_1)}, 1e-12);
}

// What is refused before the callable runs, and an exception of a vector callable, which ends
// the call and comes back unchanged.
TEST(CxxComponents, RefusalsAndExceptions) {
  int calls = 0;
  const auto counted = [&calls](double x, std::span<double> y) {
    ++calls;
    y[0] = y[1] = x;
  };
  const kestrum::components_result none = kestrum::integrate(kestrum::components(0, counted), 0, 1);
  EXPECT_EQ(none.status, KESTRUM_BAD_ARGUMENT);
  EXPECT_TRUE(none.value.empty());
  const kestrum::components_result adaptive = kestrum::integrate(
      kestrum::components(2, counted), 0, 1, {.method = KESTRUM_METHOD_ADAPTIVE});
  EXPECT_EQ(adaptive.status, KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(kestrum::integrate([](double x) { return std::exp(1i * x); }, 0, 1,
                               {.method = KESTRUM_METHOD_NONADAPTIVE})
                .status,
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(calls, 0);

  const auto thrower = [&calls](double x) -> std::array<complex, 3> {
    if (++calls == 30) throw std::runtime_error("point 30");
    return {x, 1i * x, std::abs(x - 0.5)};
  };
  EXPECT_THROW(kestrum::integrate(thrower, 0, 1), std::runtime_error);
  EXPECT_EQ(calls, 30);
}

}  // namespace
}  // namespace kestrum::test

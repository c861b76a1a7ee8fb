// kestrum::integrate_many: every kind of family callable, and an oscillating factor, give each
// integral what kestrum::integrate gives it alone; sizes are checked, refusals reported,
// exceptions rethrown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "kestrum.hpp"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool same_bits(double u, double v) { return std::memcmp(&u, &v, sizeof u) == 0; }

// Gaussians of several widths on the real line and on half-lines, and power laws on [0, 1].
struct Sweep {
  std::vector<double> p, a, b;
  Sweep() {
    for (int k = 0; k < 30; ++k) {
      const bool power = k % 3 == 2;
      p.push_back(power ? -0.9 + 0.2 * k : 0.1 * std::pow(1.2, k));
      a.push_back(power ? 0.0 : k % 3 == 0 ? -kInf : 1.0);
      b.push_back(power ? 1.0 : kInf);
    }
  }
  double f(double x, std::size_t k) const {
    return k % 3 == 2 ? std::pow(x, p[k]) : std::exp(-p[k] * x * x);
  }
  // Written with the distance to the lower end: exact near 0 on [0, 1].
  double f(double x, std::size_t k, double xa, double) const {
    return k % 3 == 2 ? std::pow(xa, p[k]) : f(x, k);
  }
};

TEST(CxxIntegrateMany, EveryCallableKindGivesTheSeparateResults) {
  const Sweep s;
  const options opts{.epsrel = 1e-12};
  const auto point = [&](double x, std::size_t k) { return s.f(x, k); };
  const auto batch = [&](std::span<const double> x, std::span<const std::uint64_t> index,
                         std::span<double> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = s.f(x[i], index[i]);
  };
  const auto distance_point = [&](double x, std::size_t k, double xa, double xb) {
    return s.f(x, k, xa, xb);
  };
  const auto distance_batch = [&](std::span<const double> x, std::span<const std::uint64_t> index,
                                  std::span<const double> xa, std::span<const double> xb,
                                  std::span<double> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = s.f(x[i], index[i], xa[i], xb[i]);
  };
  std::vector<result> plain(s.p.size()), distances(s.p.size());
  std::vector<result> plain_batch(s.p.size()), distances_batch(s.p.size());
  const family_report report = integrate_many(point, s.a, s.b, plain, opts);
  EXPECT_EQ(report.status, KESTRUM_OK);
  EXPECT_GT(report.calls, 0u);
  EXPECT_EQ(integrate_many(batch, s.a, s.b, plain_batch, opts, 1000).status, KESTRUM_OK);
  EXPECT_EQ(integrate_many(distance_point, s.a, s.b, distances, opts).status, KESTRUM_OK);
  EXPECT_EQ(integrate_many(distance_batch, s.a, s.b, distances_batch, opts).status, KESTRUM_OK);
  for (std::size_t k = 0; k < s.p.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "integral " << k);
    const result alone = integrate([&](double x) { return s.f(x, k); }, s.a[k], s.b[k], opts);
    const result alone_distances = integrate(
        [&](double x, double xa, double xb) { return s.f(x, k, xa, xb); }, s.a[k], s.b[k], opts);
    for (const auto &[got, want] : {std::pair{plain[k], alone}, std::pair{plain_batch[k], alone},
                                    std::pair{distances[k], alone_distances},
                                    std::pair{distances_batch[k], alone_distances}}) {
      EXPECT_EQ(got.status, want.status);
      EXPECT_TRUE(same_bits(got.value, want.value)) << got.value << " " << want.value;
      EXPECT_TRUE(same_bits(got.abserr, want.abserr));
      EXPECT_EQ(got.evaluations, want.evaluations);
    }
  }
}

TEST(CxxIntegrateMany, AFactorWithAFrequencyForEachOrOneForAll) {
  // x^-1/2 and 1/(1 + x) times sin(w x) on half-lines, and on [0, 2]: each integral as
  // kestrum::integrate gives it with the same factor.
  const std::vector<double> a{0.0, 2.0, 0.0, 0.0, 0.0}, b{kInf, kInf, kInf, kInf, 2.0};
  const std::vector<double> w{1.0, 10.0, 100.0, 1000.0, 3.0};
  const auto f = [](double x, std::size_t k) {
    return k % 2 == 0 ? 1.0 / std::sqrt(x) : 1.0 / (1.0 + x);
  };
  const options opts{.epsrel = 1e-12, .oscillation = KESTRUM_OSCILLATION_SIN, .frequency = 10.0};
  std::vector<result> each(a.size()), all(a.size());
  ASSERT_EQ(integrate_many(f, a, b, each, opts, w).status, KESTRUM_OK);
  ASSERT_EQ(integrate_many(f, a, b, all, opts, KESTRUM_FACTOR_LARGEST_BATCH).status, KESTRUM_OK);
  for (std::size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "integral " << k);
    const auto alone = [&](double frequency) {
      options one = opts;
      one.frequency = frequency;
      return integrate([&](double x) { return f(x, k); }, a[k], b[k], one);
    };
    for (const auto &[got, want] :
         {std::pair{each[k], alone(w[k])}, std::pair{all[k], alone(10)}}) {
      EXPECT_EQ(got.status, KESTRUM_OK);
      EXPECT_EQ(got.status, want.status);
      EXPECT_TRUE(same_bits(got.value, want.value)) << got.value << " " << want.value;
      EXPECT_TRUE(same_bits(got.abserr, want.abserr));
      EXPECT_EQ(got.evaluations, want.evaluations);
    }
  }
  EXPECT_THROW(integrate_many(f, a, b, each, opts, std::span<const double>(w).first(2)),
               std::invalid_argument);
  EXPECT_EQ(integrate_many(f, a, b, each, opts, KESTRUM_FACTOR_LARGEST_BATCH - 1).status,
            KESTRUM_BAD_ARGUMENT);
}

TEST(CxxIntegrateMany, SizesRefusalsAndExceptions) {
  const std::vector<double> a{0.0, 0.0}, b{1.0, 2.0};
  std::vector<result> out(2), short_out(1);
  const auto f = [](double x, std::size_t k) { return x * static_cast<double>(k + 1); };
  EXPECT_THROW(integrate_many(f, a, std::span<const double>(b).first(1), out),
               std::invalid_argument);
  EXPECT_THROW(integrate_many(f, a, b, short_out), std::invalid_argument);
  // A batch limit below the largest batch, and breakpoints, which a family does not take.
  EXPECT_EQ(integrate_many(f, a, b, out, {}, KESTRUM_AUTOMATIC_LARGEST_BATCH - 1).status,
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(integrate_many(f, a, b, out, {.breakpoints = {0.5}}).status, KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(out[0].status, KESTRUM_FAILED);  // untouched
  // The first exception reaches the caller once the family has ended, and nothing after it is
  // evaluated.
  std::size_t evaluated = 0;
  const auto throwing = [&](double x, std::size_t) -> double {
    ++evaluated;
    if (x > 0.5) throw std::runtime_error("no");
    return x;
  };
  EXPECT_THROW(integrate_many(throwing, a, b, out), std::runtime_error);
  EXPECT_LE(evaluated, 42u);
}

}  // namespace
}  // namespace kestrum::test

// kestrum::integrate_many: every kind of family callable, of one, several or complex values, and
// an oscillating factor, give each integral what kestrum::integrate gives it alone; sizes are
// checked, refusals reported, exceptions rethrown.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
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

// Compares bits, so 0.0 and -0.0 count as different and a NaN matches its own copy.
bool same_bits(double u, double v) { return std::memcmp(&u, &v, sizeof u) == 0; }

// Gaussians of several widths on the real line and on half-lines, and power laws on [0, 1].
struct Sweep {
  // Parallel arrays: entry k of each belongs to integral k, and a and b are handed to
  // integrate_many as they are.
  std::vector<double> p, a, b;
  Sweep() {
    for (int k = 0; k < 30; ++k) {
      // k % 3 picks the kind: 0 is a Gaussian on the real line, 1 a Gaussian on [1, inf), 2 a
      // power law on [0, 1]. Both forms of f repeat this test, so the three have to change
      // together.
      const bool power = k % 3 == 2;
      // Exponents run from -0.5 (k = 2) to 4.9 (k = 29), all above -1 so that the integrals exist;
      // the Gaussian rates start at 0.1 and grow by 1.2 per step of k.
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
  // The four callables below differ only in their parameters, and that is what integrate_many
  // tells them apart by: a point or a batch, each with or without the distances.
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
  // The batch limit of 1000 is given here and left at its default in the other calls; the results
  // must not depend on it.
  EXPECT_EQ(integrate_many(batch, s.a, s.b, plain_batch, opts, 1000).status, KESTRUM_OK);
  EXPECT_EQ(integrate_many(distance_point, s.a, s.b, distances, opts).status, KESTRUM_OK);
  EXPECT_EQ(integrate_many(distance_batch, s.a, s.b, distances_batch, opts).status, KESTRUM_OK);
  for (std::size_t k = 0; k < s.p.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "integral " << k);
    const result alone = integrate([&](double x) { return s.f(x, k); }, s.a[k], s.b[k], opts);
    // The form with distances has its own reference: pow(xa, p) and pow(x, p) may round
    // differently, so the two forms are not compared with each other.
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

// The bytes of a result's values (a number, a std::array or a std::vector of them).
template <class Values>
bool same_values(const Values &u, const Values &v) {
  // A type with size() is taken as a container and its elements are compared. Using sizeof(u[0])
  // covers complex elements too, both parts at once.
  if constexpr (requires { u.size(); }) {
    return u.size() == v.size() && std::memcmp(u.data(), v.data(), sizeof(u[0]) * u.size()) == 0;
  } else {
    return std::memcmp(&u, &v, sizeof u) == 0;
  }
}

template <class Result>
void expect_same(const Result &got, const Result &want) {
  EXPECT_EQ(got.status, want.status);
  EXPECT_TRUE(same_values(got.value, want.value));
  EXPECT_TRUE(same_values(got.abserr, want.abserr));
  // Not every result type has error_norm, so it is compared only where the member exists.
  if constexpr (requires { got.error_norm; }) {
    EXPECT_TRUE(same_bits(got.error_norm, want.error_norm));
  }
  EXPECT_EQ(got.evaluations, want.evaluations);
  // Calls are shared between the integrals of a family, so each result leaves its own count at 0
  // and the report carries the total.
  EXPECT_EQ(got.calls, 0u);
}

// Integral k: a weight e^(-p x^2) on the real line, on [0, 1] and on [1, inf), its moments x^c
// and its complex wave e^(i p x).
struct Weights {
  std::vector<double> p, a, b;
  Weights() {
    // p runs from 0.5 to 3.25, and k % 3 = 0, 1, 2 gives the real line, [0, 1] and [1, inf).
    for (int k = 0; k < 12; ++k) {
      p.push_back(0.5 + 0.25 * k);
      a.push_back(k % 3 == 0 ? -kInf : k % 3 == 1 ? 0.0 : 1.0);
      b.push_back(k % 3 == 1 ? 1.0 : kInf);
    }
  }
  double w(double x, std::size_t k) const { return std::exp(-p[k] * x * x); }
  double moment(double x, std::size_t k, std::size_t c) const {
    // For c = 0 the power is 1, so the first moment is the weight itself.
    return w(x, k) * std::pow(x, static_cast<double>(c));
  }
  std::complex<double> wave(double x, std::size_t k) const {
    return w(x, k) * std::complex<double>(std::cos(p[k] * x), std::sin(p[k] * x));
  }
};

// Each integral of the family of f(x, k) against kestrum::integrate(alone(k)), the same callable
// with k bound; Result is what both give.
template <class Result, class Family, class Alone>
void check_family(const Weights &s, const options &opts, Family f, Alone alone) {
  // Result appears in no parameter, so callers have to name it; the other two types are deduced.
  std::vector<Result> out(s.p.size());
  const family_report report = integrate_many(f, s.a, s.b, std::span<Result>(out), opts);
  // A failed ASSERT leaves only check_family, and the calling test goes on to its next block.
  ASSERT_EQ(report.status, KESTRUM_OK);
  EXPECT_GT(report.calls, 0u);
  for (std::size_t k = 0; k < s.p.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "integral " << k);
    const Result want = integrate(alone(k), s.a[k], s.b[k], opts);
    expect_same(out[k], want);
  }
}

TEST(CxxIntegrateMany, SeveralOrComplexValuesGiveTheSeparateResults) {
  const Weights s;
  // The two norms are spread over the blocks below, so both are tried with several values.
  const options each{.epsrel = 1e-10, .norm = KESTRUM_NORM_EACH};
  const options l2{.epsrel = 1e-10, .norm = KESTRUM_NORM_L2};
  {
    SCOPED_TRACE("complex, one per point");
    check_family<complex_result>(
        s, l2, [&](double x, std::size_t k) { return s.wave(x, k); },
        [&](std::size_t k) { return [&, k](double x) { return s.wave(x, k); }; });
  }
  {
    SCOPED_TRACE("complex, a batch");
    // The family takes batches while the separate integral is evaluated point by point, so this
    // also checks that the two forms of callable agree.
    check_family<complex_result>(
        s, l2,
        [&](std::span<const double> x, std::span<const std::uint64_t> index,
            std::span<std::complex<double>> y) {
          for (std::size_t i = 0; i < x.size(); ++i) y[i] = s.wave(x[i], index[i]);
        },
        [&](std::size_t k) { return [&, k](double x) { return s.wave(x, k); }; });
  }
  {
    SCOPED_TRACE("std::array of 3 with the distances");
    const auto moments = [&](double x, std::size_t k, double xa, double) {
      // The second value is built from xa, so a family that handed out other distances than the
      // separate call would show here.
      return std::array<double, 3>{s.w(x, k), xa * s.w(x, k), s.moment(x, k, 2)};
    };
    check_family<array_result<3>>(s, each, moments, [&](std::size_t k) {
      // k is captured by value because this lambda outlives the parameter; moments and s live on
      // in the test and can be held by reference.
      return [&, k](double x, double xa, double xb) { return moments(x, k, xa, xb); };
    });
  }
  {
    SCOPED_TRACE("components(4), a batch");
    const auto rows = [&](std::span<const double> x, std::span<const std::uint64_t> index,
                          std::span<double> y) {
      for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t i = 0; i < x.size(); ++i) {
          // Values are laid out component by component, each a run of x.size() entries: with 21
          // points, component 2 of point 5 is y[2 * 21 + 5] = y[47].
          y[c * x.size() + i] = s.moment(x[i], index[i], c);
        }
      }
    };
    check_family<components_result>(s, l2, components(4, rows), [&](std::size_t k) {
      return components(4, [&, k](std::span<const double> x, std::span<double> y) {
        for (std::size_t c = 0; c < 4; ++c) {
          for (std::size_t i = 0; i < x.size(); ++i) y[c * x.size() + i] = s.moment(x[i], k, c);
        }
      });
    });
  }
  {
    SCOPED_TRACE("components(2) of complex values, one per point");
    // For a single point y has one entry per component, so no stride is needed.
    const auto point = [&](double x, std::size_t k, std::span<std::complex<double>> y) {
      y[0] = s.wave(x, k);
      y[1] = x * s.wave(x, k);
    };
    check_family<complex_components_result>(s, each, components(2, point), [&](std::size_t k) {
      return components(2, [&, k](double x, std::span<std::complex<double>> y) { point(x, k, y); });
    });
  }
}

TEST(CxxIntegrateMany, AFactorWithAFrequencyForEachOrOneForAll) {
  // x^-1/2 and 1/(1 + x) times sin(w x) on half-lines, and on [0, 2]: each integral as
  // kestrum::integrate gives it with the same factor.
  const std::vector<double> a{0.0, 2.0, 0.0, 0.0, 0.0}, b{kInf, kInf, kInf, kInf, 2.0};
  const std::vector<double> w{1.0, 10.0, 100.0, 1000.0, 3.0};
  const auto f = [](double x, std::size_t k) {
    // Even k are infinite at 0 but integrable, and k = 1 starts at 2.
    return k % 2 == 0 ? 1.0 / std::sqrt(x) : 1.0 / (1.0 + x);
  };
  // The frequency of 10 counts where no list of frequencies is given; the call with w uses w[k] in
  // its place.
  const options opts{.epsrel = 1e-12, .oscillation = KESTRUM_OSCILLATION_SIN, .frequency = 10.0};
  std::vector<result> each(a.size()), all(a.size());
  // The sixth argument is either the frequencies or a batch limit, and its type decides which.
  ASSERT_EQ(integrate_many(f, a, b, each, opts, w).status, KESTRUM_OK);
  ASSERT_EQ(integrate_many(f, a, b, all, opts, KESTRUM_FACTOR_LARGEST_BATCH).status, KESTRUM_OK);
  for (std::size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "integral " << k);
    const auto alone = [&](double frequency) {
      // A copy of the options in which only the frequency changes, so the oscillation and
      // tolerance match the family's.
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
  // Two frequencies for five integrals. A mismatch in size throws, while the limit below, one too
  // small, comes back as a status.
  EXPECT_THROW(integrate_many(f, a, b, each, opts, std::span<const double>(w).first(2)),
               std::invalid_argument);
  EXPECT_EQ(integrate_many(f, a, b, each, opts, KESTRUM_FACTOR_LARGEST_BATCH - 1).status,
            KESTRUM_BAD_ARGUMENT);
}

TEST(CxxIntegrateMany, SizesRefusalsAndExceptions) {
  const std::vector<double> a{0.0, 0.0}, b{1.0, 2.0};
  std::vector<result> out(2), short_out(1);
  const auto f = [](double x, std::size_t k) { return x * static_cast<double>(k + 1); };
  // One upper limit for two lower ones, and after it room for one result where two are due: both
  // throw instead of returning a status.
  EXPECT_THROW(integrate_many(f, a, std::span<const double>(b).first(1), out),
               std::invalid_argument);
  EXPECT_THROW(integrate_many(f, a, b, short_out), std::invalid_argument);
  // A batch limit below the largest batch, and breakpoints, which a family does not take.
  EXPECT_EQ(integrate_many(f, a, b, out, {}, KESTRUM_AUTOMATIC_LARGEST_BATCH - 1).status,
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(integrate_many(f, a, b, out, {.breakpoints = {0.5}}).status, KESTRUM_BAD_ARGUMENT);
  // KESTRUM_FAILED is what a new result holds. This check has to come before any successful call
  // that writes to out.
  EXPECT_EQ(out[0].status, KESTRUM_FAILED);  // untouched
  // The first exception reaches the caller once the family has ended, and nothing after it is
  // evaluated.
  std::size_t evaluated = 0;
  const auto throwing = [&](double x, std::size_t) -> double {
    // Counted before the throw, so the point that throws is included in the bound below.
    ++evaluated;
    // Both ranges, [0, 1] and [0, 2], have points above 0.5, so the exception is sure to be
    // reached.
    if (x > 0.5) throw std::runtime_error("no");
    return x;
  };
  EXPECT_THROW(integrate_many(throwing, a, b, out), std::runtime_error);
  EXPECT_LE(evaluated, 42u);
}

}  // namespace
}  // namespace kestrum::test

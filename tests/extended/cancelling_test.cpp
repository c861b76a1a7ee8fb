// Segments whose values cancel: each segment meets epsrel of its own value, the sum must meet
// epsrel of itself. A second pass reaches that where it can; where the tolerance is below what
// the segments' rounding allows the call ends after the first pass, its estimate still honest.
// Sums that pass at once are exactly the segments' own calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "kestrum.h"
#include "support/vector_problem.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Problem {
  Components f;
  std::size_t m;
  bool complex_values;
  int32_t norm;
  double a, b;
  std::vector<double> breakpoints;
  bool distances;

  std::size_t lanes() const { return complex_values ? 2 * m : m; }
};

struct Outcome {
  int32_t status;
  std::vector<double> values, errors;
  kestrum_report report;
  uint64_t evaluations;  // as the callback counted them
};

// The problem on [a, b] with the breakpoints strictly between them.
Outcome run(const Problem &p, double a, double b, const std::vector<double> &breakpoints,
            double epsrel) {
  Vector call(p.f, p.m, p.complex_values, a, b);
  kestrum_problem &problem = call.problem();
  problem.norm = p.norm;
  problem.distances = p.distances ? 1 : 0;
  problem.breakpoint_count = breakpoints.size();
  problem.breakpoints = breakpoints.empty() ? nullptr : breakpoints.data();
  Vector::Result result = call.run(automatic(epsrel));
  return {.status = result.status,
          .values = std::move(result.values),
          .errors = std::move(result.errors),
          .report = result.report,
          .evaluations = call.evaluations()};
}

Outcome run(const Problem &p, double epsrel) { return run(p, p.a, p.b, p.breakpoints, epsrel); }

// The first pass alone: each segment as a range of its own, summed in order (epsabs is 0, so
// each segment's tolerance is the call's).
Outcome segments_alone(const Problem &p, double epsrel) {
  Outcome sum{.status = KESTRUM_OK,
              .values = std::vector<double>(p.lanes(), 0.0),
              .errors = std::vector<double>(p.m, 0.0),
              .report = {},
              .evaluations = 0};
  std::vector<double> ends{p.a};
  ends.insert(ends.end(), p.breakpoints.begin(), p.breakpoints.end());
  ends.push_back(p.b);
  for (std::size_t s = 0; s + 1 < ends.size(); ++s) {
    const Outcome one = run(p, ends[s], ends[s + 1], {}, epsrel);
    if (sum.status == KESTRUM_OK) sum.status = one.status;
    for (std::size_t l = 0; l < p.lanes(); ++l) sum.values[l] += one.values[l];
    for (std::size_t k = 0; k < p.m; ++k) sum.errors[k] += one.errors[k];
    sum.evaluations += one.evaluations;
  }
  return sum;
}

// sign(x - c) |x - c|^-p, |x - c| taken from the distances to the breakpoint c when given.
Components signed_power(double c, double power, bool distances) {
  return [c, power, distances](double x, double xa, double xb, double *out) {
    const double d = distances ? (x < c ? xb : xa) : std::fabs(x - c);
    out[0] = (x < c ? -1.0 : 1.0) * std::pow(d, -power);
  };
}
// Its integral over [0, 1].
double signed_power_integral(double c, double power) {
  return (std::pow(1 - c, 1 - power) - std::pow(c, 1 - power)) / (1 - power);
}

// 1/(x - c - i eps) for each eps, with x - c from the distances to the breakpoint c.
Components resolvents(double c, std::vector<double> eps) {
  return [c, eps](double x, double xa, double xb, double *out) {
    const double d = x < c ? -xb : xa;
    for (std::size_t k = 0; k < eps.size(); ++k) {
      const double q = d * d + eps[k] * eps[k];
      out[2 * k] = d / q;
      out[2 * k + 1] = eps[k] / q;
    }
  };
}
// Their integrals over [-1, 1]: log((1 - c - i eps) / (-1 - c - i eps)), interleaved.
std::vector<double> resolvent_integrals(double c, const std::vector<double> &eps) {
  std::vector<double> exact;
  for (const double e : eps) {
    exact.push_back(0.5 * std::log(((1 - c) * (1 - c) + e * e) / ((1 + c) * (1 + c) + e * e)));
    exact.push_back(std::atan2(-e, 1 - c) - std::atan2(-e, -1 - c));
  }
  return exact;
}

Problem resolvent_problem(std::vector<double> eps, int32_t norm = KESTRUM_NORM_MAX) {
  const std::size_t m = eps.size();
  return {resolvents(0.3, std::move(eps)), m, true, norm, -1.0, 1.0, {0.3}, true};
}

// Both real components of a signed square root and a signed cube root at 0.3 (distances).
Problem signed_pair(int32_t norm) {
  const Components root = signed_power(0.3, 0.5, true), cube = signed_power(0.3, 1.0 / 3, true);
  return {[root, cube](double x, double xa, double xb, double *out) {
            root(x, xa, xb, out);
            cube(x, xa, xb, out + 1);
          },
          2,
          false,
          norm,
          0.0,
          1.0,
          {0.3},
          true};
}

// Values that cancel between segments, real and complex, one value and several: every call ends
// OK, each component's true error within its estimate, and the report counts every evaluation.
TEST(Cancelling, SegmentsThatCancelReachTheirTolerance) {
  struct Case {
    const char *name;
    Problem problem;
    std::vector<double> exact;
    std::vector<double> epsrel;
  };
  const std::vector<double> eps{1e-8, 1e-4, 1e-2};
  const std::vector<double> pair{signed_power_integral(0.3, 0.5),
                                 signed_power_integral(0.3, 1.0 / 3)};
  const Case cases[] = {
      {"sign(x - 0.3) |x - 0.3|^-1/2, distances",
       {signed_power(0.3, 0.5, true), 1, false, KESTRUM_NORM_MAX, 0.0, 1.0, {0.3}, true},
       {signed_power_integral(0.3, 0.5)},
       {1e-3, 1e-6, 1e-9, 1e-12}},
      {"sign(x - 0.45) |x - 0.45|^-1/3, in x",
       {signed_power(0.45, 1.0 / 3, false), 1, false, KESTRUM_NORM_MAX, 0.0, 1.0, {0.45}, false},
       {signed_power_integral(0.45, 1.0 / 3)},
       {1e-3, 1e-6, 1e-9}},
      {"sign(x - 0.49) |x - 0.49|^-1/2, distances (halves 50 times the sum)",
       {signed_power(0.49, 0.5, true), 1, false, KESTRUM_NORM_MAX, 0.0, 1.0, {0.49}, true},
       {signed_power_integral(0.49, 0.5)},
       {1e-3, 1e-6, 1e-9}},
      {"1/(x - 0.3 - 1e-8 i)",
       resolvent_problem({1e-8}),
       resolvent_integrals(0.3, {1e-8}),
       {1e-3, 1e-6, 1e-8, 1e-9, 1e-10, 1e-12}},
      {"1/(x - 0.3 - 1e-4 i)",
       resolvent_problem({1e-4}),
       resolvent_integrals(0.3, {1e-4}),
       {1e-3, 1e-6, 1e-9, 1e-10, 1e-12}},
      {"resolvents for three eps, EACH",
       resolvent_problem(eps, KESTRUM_NORM_EACH),
       resolvent_integrals(0.3, eps),
       {1e-3, 1e-6, 1e-9}},
      {"resolvents for three eps, L2",
       resolvent_problem(eps, KESTRUM_NORM_L2),
       resolvent_integrals(0.3, eps),
       {1e-3, 1e-6, 1e-9}},
      {"signed roots, EACH", signed_pair(KESTRUM_NORM_EACH), pair, {1e-3, 1e-6, 1e-9}},
      {"signed roots, MAX", signed_pair(KESTRUM_NORM_MAX), pair, {1e-3, 1e-6, 1e-9}},
  };
  for (const Case &c : cases) {
    for (const double epsrel : c.epsrel) {
      SCOPED_TRACE(testing::Message() << c.name << ", epsrel " << epsrel);
      const Outcome out = run(c.problem, epsrel);
      EXPECT_EQ(out.status, KESTRUM_OK);
      for (std::size_t k = 0; k < c.problem.m; ++k) {
        EXPECT_LE(error_of(out.values, c.exact, c.problem.complex_values, k), out.errors[k])
            << "component " << k;
      }
      EXPECT_EQ(out.report.evaluations, out.evaluations);
    }
  }
}

// The second pass is on top of the first: its evaluations are counted, and a sum that passes at
// once costs exactly the segments' own calls, with their values summed in order, bit for bit.
TEST(Cancelling, OnlySumsThatMissTakeASecondPass) {
  struct Case {
    const char *name;
    Problem problem;
    double epsrel;
    bool second_pass;
  };
  const double third = 1.0 / 3;
  const Case cases[] = {
      {"|x - 1/3| (no cancellation)",
       {[third](double x, double, double, double *out) { out[0] = std::fabs(x - third); },
        1,
        false,
        KESTRUM_NORM_MAX,
        0.0,
        1.0,
        {third},
        false},
       1e-10,
       false},
      {"1/(x - 0.3 - 1e-2 i) at 1e-12 (passes at once)", resolvent_problem({1e-2}), 1e-12, false},
      {"signed roots, EACH, at 1e-12 (pass at once)", signed_pair(KESTRUM_NORM_EACH), 1e-12, false},
      {"1/(x - 0.3 - 1e-8 i) at 1e-6", resolvent_problem({1e-8}), 1e-6, true},
      {"signed roots, EACH, at 1e-6", signed_pair(KESTRUM_NORM_EACH), 1e-6, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run(c.problem, c.epsrel);
    const Outcome alone = segments_alone(c.problem, c.epsrel);
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_EQ(out.report.evaluations, out.evaluations);
    if (c.second_pass) {
      EXPECT_GT(out.evaluations, alone.evaluations);
      continue;
    }
    EXPECT_EQ(out.evaluations, alone.evaluations);
    for (std::size_t l = 0; l < c.problem.lanes(); ++l) EXPECT_EQ(out.values[l], alone.values[l]);
    for (std::size_t k = 0; k < c.problem.m; ++k) EXPECT_EQ(out.errors[k], alone.errors[k]);
  }
}

// The halves of the real line with an oscillating factor are summed as segments are:
// sin(x) / (1 + (x - s)^2) has halves of opposite signs, and integral pi sin(s) / e.
TEST(Cancelling, HalvesOfTheRealLine) {
  struct Case {
    double shift, epsrel;
  };
  for (const Case c : {Case{0.1, 1e-6}, Case{0.1, 1e-12}, Case{0.3, 1e-6}}) {
    SCOPED_TRACE(testing::Message() << "s " << c.shift << ", epsrel " << c.epsrel);
    const double shift = c.shift;
    Problem p{[shift](double x, double, double, double *out) {
                out[0] = 1 / (1 + (x - shift) * (x - shift));
              },
              1,
              false,
              KESTRUM_NORM_MAX,
              -kInf,
              kInf,
              {},
              false};
    Vector call(p.f, p.m, p.complex_values, p.a, p.b);
    kestrum_problem &problem = call.problem();
    problem.oscillation = KESTRUM_OSCILLATION_SIN;
    problem.frequency = 1.0;
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, c.epsrel, 0, 1000};
    double value = 0.0, error = 0.0;
    EXPECT_EQ(kestrum_integrate_extended(&problem, &options, &value, &error, nullptr, 0, nullptr),
              KESTRUM_OK);
    EXPECT_LE(std::fabs(value - std::numbers::pi * std::sin(shift) / std::numbers::e), error);
  }
}

// Where the tolerance lies below what the segments' rounding allows (the sum's bound under twice
// the rounding level of the segments' values, or a sum that cancels to 0), a second pass cannot
// help: the call ends KESTRUM_LIMIT_REACHED after the first, within its estimate.
TEST(Cancelling, OutOfReachEndsAfterTheFirstPass) {
  struct Case {
    const char *name;
    Problem problem;
    std::vector<double> exact;
    double epsrel;
  };
  const Case cases[] = {
      {"1/(x - 0.3 - 1e-8 i) at 1e-13", resolvent_problem({1e-8}), resolvent_integrals(0.3, {1e-8}),
       1e-13},
      {"1/(x - 0.3 - 1e-4 i) at 1e-13", resolvent_problem({1e-4}), resolvent_integrals(0.3, {1e-4}),
       1e-13},
      // (At 1e-6 each segment's estimate lies above its rounding floor; at 1e-8 the estimates
      // are the floors themselves, whose sum the sum's own floor meets.)
      {"sign(x - 1/2) |x - 1/2|^-1/2 (integral 0)",
       {signed_power(0.5, 0.5, true), 1, false, KESTRUM_NORM_MAX, 0.0, 1.0, {0.5}, true},
       {0.0},
       1e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run(c.problem, c.epsrel);
    EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
    EXPECT_LE(error_of(out.values, c.exact, c.problem.complex_values, 0), out.errors[0]);
    EXPECT_EQ(out.evaluations, segments_alone(c.problem, c.epsrel).evaluations);
  }
}

}  // namespace
}  // namespace kestrum::test

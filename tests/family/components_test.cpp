// kestrum_integrate_family with several components or complex values: every integral gives what
// kestrum_integrate_extended gives for its problem alone (values, estimates, norm, status,
// evaluations and abscissae, bit for bit), the values of a shared batch reach each integral from
// their rows, and the work area follows the components.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "family/stack_use.h"
#include "kestrum.h"
#include "support/guarded_area.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One integral: component c of its integrand at x, by kind and parameter p.
enum class Kind { kMoments, kPower, kKink, kWave, kResolvent, kDamped, kNaNInside, kTail };
struct Member {
  Kind kind;
  double p;
  double a, b;
};

std::complex<double> component(const Member &m, std::size_t c, double x) {
  const double k = static_cast<double>(c);
  switch (m.kind) {
    case Kind::kMoments:  // x^c e^(-p x)
      return std::pow(x, k) * std::exp(-m.p * x);
    case Kind::kPower:
      return std::pow(x, m.p + k);
    case Kind::kKink:
      return (k + 1.0) * std::sqrt(std::fabs(x - m.p));
    case Kind::kWave:  // x^c e^(i p x)
      return std::pow(x, k) * std::exp(std::complex<double>(0.0, m.p * x));
    case Kind::kResolvent:  // 1 / (x - p - i 0.1 (c + 1))
      return 1.0 / std::complex<double>(x - m.p, -0.1 * (k + 1.0));
    case Kind::kDamped:  // e^((-1 + i p) x) x^c
      return std::pow(x, k) * std::exp(std::complex<double>(-1.0, m.p) * x);
    case Kind::kNaNInside:
      return x > m.p ? kNaN : x * (k + 1.0);
    case Kind::kTail:  // (c + 1) / (p + x^2), for a factor
      return (k + 1.0) / (m.p + x * x);
  }
  return 0.0;
}

// Component c at abscissa i of n, into y laid out as m rows of n.
void store(std::complex<double> value, bool complex_values, std::size_t c, std::size_t n,
           std::size_t i, double *y) {
  if (complex_values) {
    y[2 * (c * n + i)] = value.real();
    y[2 * (c * n + i) + 1] = value.imag();
  } else {
    y[c * n + i] = value.real();
  }
}

// The family-wide shape of the values and the factor.
struct Shape {
  std::size_t m;
  bool complex_values;
  int32_t norm;
  int32_t oscillation = KESTRUM_OSCILLATION_NONE;
  double frequency = 0.0;
  std::size_t doubles() const { return complex_values ? 2 * m : m; }
};

// What one integral returned, and the abscissae it was asked for, in order.
struct Outcome {
  std::vector<double> values, errors;
  double error_norm = -1.0;
  int32_t status = 1;
  uint64_t evaluations = 0;
  std::vector<double> x;
};

Outcome separately(const Member &member, const Shape &shape, const kestrum_options &options) {
  struct Context {
    const Member &member;
    const Shape &shape;
    Outcome &out;
  };
  Outcome out;
  out.values.assign(shape.doubles(), -1.0);
  out.errors.assign(shape.m, -1.0);
  Context context{member, shape, out};
  kestrum_problem problem = kestrum_problem_for(
      [](void *c, std::size_t n, const double *x, const double *, const double *, double *y) {
        auto &self = *static_cast<Context *>(c);
        for (std::size_t i = 0; i < n; ++i) {
          self.out.x.push_back(x[i]);
          for (std::size_t k = 0; k < self.shape.m; ++k) {
            store(component(self.member, k, x[i]), self.shape.complex_values, k, n, i, y);
          }
        }
      },
      &context, member.a, member.b);
  problem.components = shape.m;
  problem.complex_values = shape.complex_values ? 1 : 0;
  problem.norm = shape.norm;
  problem.oscillation = shape.oscillation;
  problem.frequency = shape.frequency;
  kestrum_report report{};
  report.size = sizeof report;
  out.status = kestrum_integrate_extended(&problem, &options, out.values.data(), out.errors.data(),
                                          &report, 0, nullptr);
  if (out.status == KESTRUM_BAD_ARGUMENT) {
    out.values.assign(shape.doubles(), 0.0);
    out.errors.assign(shape.m, 0.0);
    out.error_norm = 0.0;
  } else {
    out.error_norm = report.error_norm;
    out.evaluations = report.evaluations;
  }
  return out;
}

// A family of members with the shape, its outputs, and what its callback saw.
struct Family {
  std::vector<Member> members;
  Shape shape;
  std::vector<double> a, b, values, errors, error_norms;
  std::vector<int32_t> statuses;
  std::vector<uint64_t> evaluations;
  std::vector<std::vector<double>> x;  // per integral, in the order received
  uint64_t calls = 0;
  kestrum_family record{};

  Family(std::vector<Member> ms, Shape s, uint64_t batch_limit) : members(std::move(ms)), shape(s) {
    for (const Member &m : members) {
      a.push_back(m.a);
      b.push_back(m.b);
    }
    const std::size_t k = members.size();
    values.assign(k * shape.doubles(), -1.0);
    errors.assign(k * shape.m, -1.0);
    error_norms.assign(k, -1.0);
    statuses.assign(k, 1);
    evaluations.assign(k, 7);
    x.resize(k);
    record = kestrum_family_for(&Family::evaluate, this, k, a.data(), b.data());
    record.batch_limit = batch_limit;
    record.oscillation = shape.oscillation;
    record.frequency = shape.frequency;
    record.components = shape.m;
    record.complex_values = shape.complex_values ? 1 : 0;
    record.norm = shape.norm;
    record.error_norms = error_norms.data();
  }

  int32_t run(const kestrum_options &options, std::size_t work_size = 0, void *work = nullptr) {
    return kestrum_integrate_family(&record, &options, values.data(), errors.data(),
                                    statuses.data(), evaluations.data(), &calls, work_size, work);
  }

  static void evaluate(void *context, std::size_t n, const double *x, const uint64_t *index,
                       const double *, const double *, double *y) {
    auto &self = *static_cast<Family *>(context);
    for (std::size_t i = 0; i < n; ++i) {
      const Member &member = self.members[index[i]];
      self.x[index[i]].push_back(x[i]);
      for (std::size_t c = 0; c < self.shape.m; ++c) {
        store(component(member, c, x[i]), self.shape.complex_values, c, n, i, y);
      }
    }
  }

  // Integral k's outputs as one call's.
  Outcome outcome(std::size_t k) const {
    const std::size_t d = shape.doubles(), m = shape.m;
    return {{values.begin() + k * d, values.begin() + (k + 1) * d},
            {errors.begin() + k * m, errors.begin() + (k + 1) * m},
            error_norms[k],
            statuses[k],
            evaluations[k],
            x[k]};
  }
};

bool same_bits(const std::vector<double> &u, const std::vector<double> &v) {
  return u.size() == v.size() && std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0;
}

kestrum_options automatic(double epsrel) {
  return {.method = KESTRUM_METHOD_AUTOMATIC,
          .epsabs = 0.0,
          .epsrel = epsrel,
          .rule_points = 0,
          .interval_limit = 1000};
}

void expect_as_separate_calls(const Family &family, const kestrum_options &options) {
  for (std::size_t k = 0; k < family.members.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "integral " << k);
    const Outcome single = separately(family.members[k], family.shape, options);
    const Outcome got = family.outcome(k);
    EXPECT_EQ(got.status, single.status);
    EXPECT_TRUE(same_bits(got.values, single.values)) << got.values[0];
    EXPECT_TRUE(same_bits(got.errors, single.errors)) << got.errors[0];
    EXPECT_TRUE(same_bits({got.error_norm}, {single.error_norm})) << got.error_norm;
    EXPECT_EQ(got.evaluations, single.evaluations);
    EXPECT_TRUE(got.x == single.x) << "the abscissae differ";
  }
}

// The families: real and complex components, both norms that differ from max, finite, infinite
// and reversed limits, an integral that ends KESTRUM_NOT_FINITE and one refused (a NaN limit),
// and the factor's levels on half-lines, whose work area grows with the lanes.
struct Case {
  const char *what;
  Shape shape;
  std::vector<Member> members;
  uint64_t batch_limit;
};

std::vector<Case> cases() {
  return {
      {"real m = 3, norm each",
       {3, false, KESTRUM_NORM_EACH},
       {{Kind::kMoments, 1.0, 0.0, kInf},
        {Kind::kMoments, 3.0, 0.0, kInf},
        {Kind::kPower, 0.5, 0.0, 1.0},
        {Kind::kKink, 0.3, 0.0, 1.0},
        {Kind::kKink, 0.6, 2.0, -1.0},
        {Kind::kNaNInside, 0.5, 0.0, 1.0},
        {Kind::kMoments, 1.0, kNaN, 1.0},
        {Kind::kMoments, 2.0, 1.0, 1.0}},
       0},
      {"complex m = 2, norm l2",
       {2, true, KESTRUM_NORM_L2},
       {{Kind::kWave, 1.0, 0.0, 3.141592653589793},
        {Kind::kWave, 20.0, 0.0, 3.141592653589793},
        {Kind::kResolvent, 0.3, -1.0, 1.0},
        {Kind::kDamped, 2.0, 0.0, kInf},
        {Kind::kNaNInside, 0.25, 0.0, 1.0},
        {Kind::kDamped, 0.5, kInf, 1.0}},
       KESTRUM_AUTOMATIC_LARGEST_BATCH},
      {"complex m = 2, norm each",
       {2, true, KESTRUM_NORM_EACH},
       {{Kind::kResolvent, -0.5, -1.0, 1.0}, {Kind::kWave, 5.0, -1.0, 2.0}},
       1000},
      {"real m = 2 with a factor, norm l2",
       {2, false, KESTRUM_NORM_L2, KESTRUM_OSCILLATION_SIN, 3.0},
       {{Kind::kTail, 1.0, 0.0, kInf}, {Kind::kTail, 2.0, -kInf, -1.0}, {Kind::kKink, 0.5, 0, 2}},
       0},
  };
}

TEST(ComponentFamily, EveryIntegralAsItsSeparateExtendedCall) {
  const kestrum_options options = automatic(1e-10);
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    Family family(c.members, c.shape, c.batch_limit);
    ASSERT_EQ(family.run(options), KESTRUM_OK);
    expect_as_separate_calls(family, options);
  }
}

TEST(ComponentFamily, StatusesOfTheCasesCoverEarlyEnds) {
  // The first case means what it says: one integral ends NOT_FINITE alone, one is refused.
  const Case c = cases()[0];
  Family family(c.members, c.shape, c.batch_limit);
  ASSERT_EQ(family.run(automatic(1e-10)), KESTRUM_OK);
  EXPECT_EQ(family.statuses[0], KESTRUM_OK);
  EXPECT_EQ(family.statuses[5], KESTRUM_NOT_FINITE);
  EXPECT_TRUE(std::isnan(family.values[5 * 3]) && std::isnan(family.error_norms[5]));
  EXPECT_EQ(family.statuses[6], KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(family.statuses[7], KESTRUM_OK);  // equal limits
  // The moments x^c e^-x on [0, inf): c!.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(family.values[k], std::tgamma(static_cast<double>(k) + 1.0), 1e-9);
  }
}

TEST(ComponentFamily, CallersAreaOfOneIntegralInFlightSuffices) {
  // The area for one integral in flight of the record's components holds it, and the family
  // writes nothing past it; one byte less is refused. The stack stays within its quarter.
  const kestrum_options options = automatic(1e-10);
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    Family family(c.members, c.shape, c.batch_limit);
    const uint64_t limit = kestrum_family_batch_limit(&family.record);
    const std::size_t bytes = kestrum_family_work_size_for(&family.record, &options, limit, 1);
    GuardedArea small(bytes - 1);
    EXPECT_EQ(family.run(options, small.size(), small.data()), KESTRUM_BAD_ARGUMENT);
    EXPECT_TRUE(small.untouched());
    GuardedArea area(bytes);
    ASSERT_EQ(family.run(options, area.size(), area.data()), KESTRUM_OK);
    EXPECT_TRUE(area.untouched_outside(0, bytes));
    expect_as_separate_calls(family, options);
    const std::size_t lanes = c.shape.doubles();
    const std::size_t member = kestrum_family_member_work_size(
        c.shape.m, c.shape.complex_values, c.shape.oscillation != 0, options.interval_limit);
    const std::size_t used = stack_bytes_used(family::layout(area.data(), limit, lanes, member, 1));
    EXPECT_LT(used, family::Layout::stack_bytes() / (c.shape.oscillation != 0 ? 3 : 4)) << used;
  }
}

TEST(ComponentFamily, EarlierRecordsReadOneRealComponent) {
  // A record of the size before components: the fields after it are not read (here nonsense),
  // and every integral has one real value, as with m = 1 in the present record.
  const std::vector<Member> members = {{Kind::kMoments, 1.0, 0.0, kInf},
                                       {Kind::kKink, 0.3, 0.0, 1.0}};
  const kestrum_options options = automatic(1e-10);
  Family earlier(members, {1, false, KESTRUM_NORM_MAX}, 0);
  earlier.record.size = KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS;
  earlier.record.components = 0;
  earlier.record.complex_values = 5;
  earlier.record.error_norms = nullptr;
  ASSERT_EQ(kestrum_family_refusal(&earlier.record, &options), nullptr);
  ASSERT_EQ(earlier.run(options), KESTRUM_OK);
  EXPECT_EQ(earlier.error_norms[0], -1.0) << "written through a field that is not read";
  Family present(members, {1, false, KESTRUM_NORM_L2}, 0);
  ASSERT_EQ(present.run(options), KESTRUM_OK);
  EXPECT_TRUE(same_bits(earlier.values, present.values));
  EXPECT_TRUE(same_bits(earlier.errors, present.errors));
  EXPECT_EQ(earlier.statuses, present.statuses);
  EXPECT_EQ(present.error_norms[0], present.errors[0]);
}

}  // namespace
}  // namespace kestrum::test

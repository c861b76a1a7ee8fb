// kestrum_integrate_family: every integral as a separate method-3 call would run it (abscissae,
// values, estimates, statuses and evaluations), shared calls within the batch limit, one
// integral's failure or refusal kept to itself, refusals of the family, and the work area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "family/stack_use.h"
#include "kestrum.h"
#include "support/guarded_area.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is used here as a refused limit, tolerance or frequency, as an integrand value, and as the
// distance passed on when the library hands no distance array.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One member of the test family: an integrand by kind and parameter, and its limits.
enum class Kind { kGaussian, kPower, kCauchyTail, kKink, kWave, kNaNInside, kPole, kDistances };
// The kind decides what p means: the decay rate of kGaussian, the exponent of kPower, the place of
// the kink or pole, the point past which kNaNInside turns NaN, the frequency of kWave, the negated
// exponent of kDistances. Members are brace-initialised in the order kind, p, a, b.
struct Member {
  Kind kind;
  double p;
  double a, b;
};

// Both the family's callback and the separate calls take their values from here, so a difference
// in bits between them cannot come from the integrand. Only kDistances reads xa and xb; run
// without distances it gets NaN for both and returns NaN.
double value_of(const Member &m, double x, double xa, double xb) {
  switch (m.kind) {
    case Kind::kGaussian:
      return std::exp(-m.p * x * x);
    case Kind::kPower:
      return std::pow(x, m.p);
    case Kind::kCauchyTail:
      return 1.0 / (m.p + x * x);
    case Kind::kKink:
      return std::sqrt(std::fabs(x - m.p));
    case Kind::kWave:
      return std::sin(m.p * x) * std::exp(-0.1 * x);
    case Kind::kNaNInside:
      // The comparison is strict: with p = 0.5 the value at x = 0.5 is still 0.5, and the first
      // larger abscissa gives NaN.
      return x > m.p ? kNaN : x;
    case Kind::kPole:
      return 1.0 / (x - m.p);
    case Kind::kDistances:
      return std::pow(xa * xb, -m.p);
  }
  // Every enumerator returns above, so only a Kind made from some other number gets here.
  return 0.0;
}

// The battery: the methods' phases (first application, levels, bisection in x and in t), every
// kind of range, reversed and equal limits, and the statuses that end an integral early.
std::vector<Member> battery() {
  std::vector<Member> members;
  for (int i = 0; i < 12; ++i) {
    // Rates in geometric steps: i = 0 gives 0.1, i = 11 gives 0.1 * 100 = 10.
    members.push_back({Kind::kGaussian, 0.1 * std::pow(100.0, i / 11.0), -kInf, kInf});
    // Exponents in equal steps from -0.9 (i = 0) to 5.0 (i = 11). The negative ones are infinite
    // at 0 but still integrable, since they stay above -1.
    members.push_back({Kind::kPower, -0.9 + 5.9 * i / 11.0, 0.0, 1.0});
  }
  members.push_back({Kind::kCauchyTail, 2.0, 0.0, kInf});
  members.push_back({Kind::kCauchyTail, 0.5, -kInf, -1.0});
  members.push_back({Kind::kKink, 0.3, 0.0, 1.0});
  members.push_back({Kind::kKink, 0.7, 1.0, 0.0});  // reversed
  members.push_back({Kind::kWave, 40.0, 0.0, 30.0});
  members.push_back({Kind::kWave, 3.0, 0.0, kInf});
  members.push_back({Kind::kNaNInside, 0.5, 0.0, 1.0});
  members.push_back({Kind::kPower, 1.0, 2.0, 2.0});   // equal limits
  members.push_back({Kind::kPole, 0.0, 0.0, 1.0});    // divergent
  // StatusesOfTheBatteryCoverEarlyEnds finds this member as size() - 2, so exactly one member has
  // to follow it. A new member belongs further up.
  members.push_back({Kind::kPower, 1.0, kNaN, 1.0});  // refused
  members.push_back({Kind::kKink, 0.5, -3.0, 5.0});
  return members;
}

// What a separate call returned, and the abscissae it asked for, in order.
struct Single {
  double value = 0.0, error = 0.0;
  int32_t status = 1;
  uint64_t evaluations = 0;
  std::vector<double> x;
};

// The oscillating factor of a family's integral k, or of a separate call.
struct Factor {
  int32_t oscillation = KESTRUM_OSCILLATION_NONE;
  double frequency = 0.0;
};

// Makes the reference result: one kestrum_integrate_extended call for one member, under the
// options the family had. The callback is a lambda without captures, because it must convert to a
// plain function pointer; the member and the output reach it through the context pointer.
Single separately(const Member &m, const kestrum_options &options, bool distances,
                  Factor factor = {}) {
  struct Context {
    const Member &m;
    Single &out;
  };
  Single out;
  // The context refers to m and to the local out, which is enough because the library uses it only
  // during the call below.
  Context context{m, out};
  // Value-initialised, so each field not set below is zero.
  kestrum_problem problem{};
  problem.size = sizeof problem;
  problem.evaluate = [](void *c, std::size_t n, const double *x, const double *xa, const double *xb,
                        double *y) {
    auto &self = *static_cast<Context *>(c);
    for (std::size_t i = 0; i < n; ++i) {
      // Abscissae are kept in the order asked for, across all batches, because the comparison with
      // the family is on the sequence and not just on the set of points.
      self.out.x.push_back(x[i]);
      y[i] = value_of(self.m, x[i], xa == nullptr ? kNaN : xa[i], xb == nullptr ? kNaN : xb[i]);
    }
  };
  problem.context = &context;
  problem.a = m.a;
  problem.b = m.b;
  problem.components = 1;
  problem.distances = distances ? 1 : 0;
  problem.oscillation = factor.oscillation;
  problem.frequency = factor.frequency;
  kestrum_report report{};
  report.size = sizeof report;
  // Zero bytes and a null pointer: the separate call gets no work area from the caller, even when
  // the family it is compared with did.
  out.status =
      kestrum_integrate_extended(&problem, &options, &out.value, &out.error, &report, 0, nullptr);
  // The report is not read after a refusal. Evaluations then stay at 0, which is also what the
  // family has to write for an integral it refuses.
  if (out.status != KESTRUM_BAD_ARGUMENT) out.evaluations = report.evaluations;
  return out;
}

// A family over members, its outputs, and what its callback saw.
struct Family {
  std::vector<Member> members;
  std::vector<double> a, b, values, errors;
  std::vector<int32_t> statuses;
  std::vector<uint64_t> evaluations;
  // Points of several integrals arrive mixed in one batch; sorting them by index here gives back
  // each integral's own sequence, ready to compare with Single::x.
  std::vector<std::vector<double>> x;  // per integral, in the order received
  std::vector<std::size_t> batch_sizes;
  // Owns the array that record.frequencies points to after with_factor, and is what factor(k)
  // reads, so it must be filled even when the record uses one frequency for all.
  std::vector<double> frequencies;  // with a factor: integral k's
  bool bad_index = false;
  uint64_t calls = 0;
  kestrum_family record{};

  // The record keeps raw pointers to this object and to the buffers of a and b. A Family must
  // therefore stay where it was built: the record in a copy or a moved-to object would still name
  // the old one, and a and b must not grow after construction.
  Family(std::vector<Member> ms, uint64_t batch_limit, bool distances) : members(std::move(ms)) {
    for (const Member &m : members) {
      a.push_back(m.a);
      b.push_back(m.b);
    }
    const std::size_t k = members.size();
    // Starting values that show whether the library wrote anything: after a refusal of the whole
    // family, values must still hold -1.0 and statuses 1.
    values.assign(k, -1.0);
    errors.assign(k, -1.0);
    statuses.assign(k, 1);
    evaluations.assign(k, 7);
    x.resize(k);
    // The object itself is the context, which evaluate casts back to Family.
    record = kestrum_family_for(&Family::evaluate, this, k, a.data(), b.data());
    record.batch_limit = batch_limit;
    record.distances = distances ? 1 : 0;
  }

  // Every integral with the factor, integral k of frequency w[k].
  void with_factor(int32_t oscillation, std::vector<double> w) {
    // The vector is moved into the member before its data() is taken, so the pointer in the record
    // stays valid for as long as frequencies is left alone.
    frequencies = std::move(w);
    record.oscillation = oscillation;
    record.frequencies = frequencies.data();
  }
  Factor factor(std::size_t k) const {
    // Without an oscillation the default Factor is returned and frequencies, which is then empty,
    // is not indexed.
    if (record.oscillation == KESTRUM_OSCILLATION_NONE) return {};
    return {record.oscillation, frequencies[k]};
  }

  // Returns the status of the family as a whole; what became of each integral is in statuses. By
  // default no work area is handed over.
  int32_t run(const kestrum_options &options, std::size_t work_size = 0, void *work = nullptr) {
    return kestrum_integrate_family(&record, &options, values.data(), errors.data(),
                                    statuses.data(), evaluations.data(), &calls, work_size, work);
  }

  // Static, so that it fits the C callback type. One call may carry points of many integrals, and
  // index[i] says which member x[i] belongs to.
  static void evaluate(void *context, std::size_t n, const double *x, const uint64_t *index,
                       const double *xa, const double *xb, double *y) {
    auto &self = *static_cast<Family *>(context);
    self.batch_sizes.push_back(n);
    for (std::size_t i = 0; i < n; ++i) {
      // A bad index is noted and answered with 0 rather than used, since it would reach past the
      // end of members and x. expect_as_separate_calls then fails on the flag.
      if (index[i] >= self.members.size()) {
        self.bad_index = true;
        y[i] = 0.0;
        continue;
      }
      self.x[index[i]].push_back(x[i]);
      y[i] = value_of(self.members[index[i]], x[i], xa == nullptr ? kNaN : xa[i],
                      xb == nullptr ? kNaN : xb[i]);
    }
  }
};

// Unlike ==, this takes a NaN as equal to the same NaN, which integrals that end on NaN need, and
// tells 0.0 from -0.0.
bool same_bits(double u, double v) { return std::memcmp(&u, &v, sizeof u) == 0; }

// With epsabs at 0 only the relative tolerance counts. Fields not named here are zero.
kestrum_options automatic(double epsrel, std::size_t interval_limit = 1000) {
  return {.method = KESTRUM_METHOD_AUTOMATIC,
          .epsabs = 0.0,
          .epsrel = epsrel,
          .rule_points = 0,
          .interval_limit = interval_limit};
}

// Every integral of the family against its separate call, bit for bit.
void expect_as_separate_calls(Family &family, const kestrum_options &options, bool distances) {
  EXPECT_FALSE(family.bad_index);
  for (std::size_t k = 0; k < family.members.size(); ++k) {
    // Same options, same distances and the factor of integral k: the separate call must differ
    // from the family in nothing but being alone.
    const Single single = separately(family.members[k], options, distances, family.factor(k));
    SCOPED_TRACE(testing::Message() << "integral " << k);
    EXPECT_EQ(family.statuses[k], single.status);
    EXPECT_TRUE(same_bits(family.values[k], single.value)) << family.values[k];
    EXPECT_TRUE(same_bits(family.errors[k], single.error)) << family.errors[k];
    EXPECT_EQ(family.evaluations[k], single.evaluations);
    EXPECT_EQ(family.x[k].size(), single.x.size());
    // Vectors compare by ==, element by element and in order. EXPECT_TRUE makes a failure print
    // this message instead of the two sequences.
    EXPECT_TRUE(family.x[k] == single.x) << "the abscissae differ";
  }
}

TEST(IntegralFamily, EveryIntegralAsItsSeparateCallWhateverTheBatchLimit) {
  struct Case {
    uint64_t batch_limit;
    double epsrel;
    std::size_t interval_limit;
  };
  // The limits run from 0, which asks for the default, through the smallest one accepted (one less
  // is refused in RefusalsCallNothingAndWriteNothing) to 1u << 20 = 1048576. The last case allows
  // 4 intervals instead of 1000.
  for (const Case c : {Case{0, 1e-10, 1000}, Case{KESTRUM_AUTOMATIC_LARGEST_BATCH, 1e-12, 1000},
                       Case{1000, 1e-6, 1000}, Case{1u << 20, 1e-12, 1000}, Case{2000, 1e-12, 4}}) {
    SCOPED_TRACE(testing::Message() << "batch limit " << c.batch_limit << ", epsrel " << c.epsrel
                                    << ", interval_limit " << c.interval_limit);
    const kestrum_options options = automatic(c.epsrel, c.interval_limit);
    Family family(battery(), c.batch_limit, false);
    // The family returns KESTRUM_OK although some of its members fail or are refused; those
    // outcomes appear only in statuses.
    ASSERT_EQ(family.run(options), KESTRUM_OK);
    expect_as_separate_calls(family, options, false);
    const uint64_t limit = c.batch_limit == 0 ? KESTRUM_FAMILY_DEFAULT_BATCH : c.batch_limit;
    uint64_t largest = 0;
    for (const std::size_t n : family.batch_sizes) largest = std::max<uint64_t>(largest, n);
    EXPECT_LE(largest, limit);
    // The count the library reports must equal the number of times the callback really ran.
    EXPECT_EQ(family.calls, family.batch_sizes.size());
  }
}

TEST(IntegralFamily, StatusesOfTheBatteryCoverEarlyEnds) {
  // The battery means what it says: the statuses the family must keep to one integral occur.
  const kestrum_options options = automatic(1e-10);
  Family family(battery(), 0, false);
  ASSERT_EQ(family.run(options), KESTRUM_OK);
  const auto has = [&](int32_t status) {
    return std::find(family.statuses.begin(), family.statuses.end(), status) !=
           family.statuses.end();
  };
  EXPECT_TRUE(has(KESTRUM_OK));
  EXPECT_TRUE(has(KESTRUM_NOT_FINITE));
  EXPECT_TRUE(has(KESTRUM_DIVERGENT));
  EXPECT_TRUE(has(KESTRUM_BAD_ARGUMENT));
  // The member with the NaN limit: the battery has 24 + 11 = 35 members, so this is index 33.
  const std::size_t refused = family.members.size() - 2;
  EXPECT_EQ(family.statuses[refused], KESTRUM_BAD_ARGUMENT);
  // One refused integral has its outputs set to 0, over the -1.0 they started with. When the whole
  // family is refused they are left as they were.
  EXPECT_EQ(family.values[refused], 0.0);
  EXPECT_EQ(family.errors[refused], 0.0);
  EXPECT_EQ(family.evaluations[refused], 0u);
  EXPECT_TRUE(family.x[refused].empty());
}

TEST(IntegralFamily, SharedCallsCarrySeveralIntegrals) {
  // 200 Gaussians: far fewer calls than separate calls would make, every one within the limit.
  std::vector<Member> members;
  for (int i = 0; i < 200; ++i) {
    members.push_back({Kind::kGaussian, 0.1 * std::pow(100.0, i / 199.0), -kInf, kInf});
  }
  const kestrum_options options = automatic(1e-12);
  Family family(members, 4096, false);
  ASSERT_EQ(family.run(options), KESTRUM_OK);
  expect_as_separate_calls(family, options, false);
  // The points handed to the callback must add up to the evaluations reported per integral, so
  // each point is charged to exactly one integral and none is asked for in vain.
  uint64_t total = 0;
  for (const std::size_t n : family.batch_sizes) total += n;
  uint64_t evaluations = 0;
  for (const uint64_t e : family.evaluations) evaluations += e;
  EXPECT_EQ(total, evaluations);
  // Alone, each Gaussian takes at least its two level-0 batches and one per further level; the
  // family takes under one call for three of them.
  EXPECT_LT(family.calls * 3, members.size());
}

// Integrands for an oscillating factor: half-lines either way and reversed (the factor's
// levels, with a finite part before the split where f decays fast), finite ranges (method 3 with
// the factor multiplied in), the whole real line (its two halves), and the integrals that end
// early: NaN far out, f that does not fall, and two frequencies that are refused.
std::vector<Member> factor_battery() {
  // The test below addresses entries by position: 0 must succeed, 7 meets NaN beyond x = 20, 9 (k
  // - 3) is the whole real line, and the last two are sound integrands refused for their
  // frequencies alone. Insertions or reordering have to keep these places.
  return {{Kind::kPower, -0.5, 0.0, kInf},       {Kind::kCauchyTail, 1.0, 0.0, kInf},
          {Kind::kCauchyTail, 2.0, -kInf, -1.0}, {Kind::kCauchyTail, 1.0, kInf, 0.0},
          {Kind::kGaussian, 1.0, 0.0, kInf},     {Kind::kKink, 0.3, 0.0, 1.0},
          {Kind::kGaussian, 2.0, -1.0, 3.0},     {Kind::kNaNInside, 20.0, 0.0, kInf},
          {Kind::kPower, 1.0, 0.0, kInf},        {Kind::kGaussian, 1.0, -kInf, kInf},
          {Kind::kCauchyTail, 1.0, 0.0, kInf},   {Kind::kCauchyTail, 1.0, 0.0, kInf}};
}

// Frequencies 1, 10, 100 and 1000 in turn, the last two refused (NaN and 0).
std::vector<double> factor_frequencies(std::size_t count) {
  std::vector<double> w;
  for (std::size_t k = 0; k < count; ++k) w.push_back(std::pow(10.0, static_cast<double>(k % 4)));
  // Needs count >= 2, or the index wraps around. For the 12 members of factor_battery, entries 10
  // and 11 lose their 100 and 1000 here.
  w[count - 2] = kNaN;
  w[count - 1] = 0.0;
  return w;
}

TEST(IntegralFamily, WithAFactorEveryIntegralAsItsSeparateExtendedCall) {
  const kestrum_options options = automatic(1e-12);
  for (const int32_t oscillation : {KESTRUM_OSCILLATION_SIN, KESTRUM_OSCILLATION_COS}) {
    // The default, and the smallest limit accepted with a factor. Both are spelled as uint64_t
    // because a braced list in a range-for needs one common type.
    for (const uint64_t batch_limit : {uint64_t{0}, uint64_t{KESTRUM_FACTOR_LARGEST_BATCH}}) {
      SCOPED_TRACE(testing::Message()
                   << "oscillation " << oscillation << ", batch limit " << batch_limit);
      Family family(factor_battery(), batch_limit, false);
      family.with_factor(oscillation, factor_frequencies(family.members.size()));
      ASSERT_EQ(family.run(options), KESTRUM_OK);
      expect_as_separate_calls(family, options, false);
      const uint64_t limit = batch_limit == 0 ? KESTRUM_FAMILY_DEFAULT_BATCH : batch_limit;
      for (const std::size_t n : family.batch_sizes) EXPECT_LE(n, limit);
      const std::size_t k = family.members.size();
      EXPECT_EQ(family.statuses[0], KESTRUM_OK);
      EXPECT_EQ(family.statuses[7], KESTRUM_NOT_FINITE);
      // Only refusal is ruled out here; which status the real line ends with is left to the
      // comparison with its separate call.
      EXPECT_NE(family.statuses[k - 3], KESTRUM_BAD_ARGUMENT) << "the real line";
      for (const std::size_t refused : {k - 2, k - 1}) {
        EXPECT_EQ(family.statuses[refused], KESTRUM_BAD_ARGUMENT) << "integral " << refused;
      }
    }
  }
  // One frequency for all: as frequencies of that value.
  Family one(factor_battery(), 0, false);
  // The record is set directly, with the shared frequency and not with_factor's array.
  one.record.oscillation = KESTRUM_OSCILLATION_COS;
  one.record.frequency = 10.0;
  // Filled only for factor(k), so that each separate call also gets 10. The last two members now
  // have a valid frequency as well.
  one.frequencies.assign(one.members.size(), 10.0);
  ASSERT_EQ(one.run(options), KESTRUM_OK);
  expect_as_separate_calls(one, options, false);
}

TEST(IntegralFamily, DistancesAsTheExtendedCallHandsThem) {
  std::vector<Member> members;
  for (int i = 0; i < 20; ++i) {
    // The integrand (xa * xb)^-p is infinite at both ends, and p, from 0.5 to 0.88, stays below 1
    // so that the integral exists. The ranges widen from [-1, 1] to [-20, 10.5].
    members.push_back({Kind::kDistances, 0.5 + 0.02 * i, -1.0 - i, 1.0 + 0.5 * i});
  }
  members.push_back({Kind::kDistances, 0.25, 0.0, kInf});
  const kestrum_options options = automatic(1e-12);
  Family family(members, 0, true);
  ASSERT_EQ(family.run(options), KESTRUM_OK);
  expect_as_separate_calls(family, options, true);
}

TEST(IntegralFamily, CallersAreaSetsHowManyRunAtOnceNotTheResults) {
  const kestrum_options options = automatic(1e-10);
  const uint64_t limit = 1000;
  const std::size_t one = kestrum_family_work_size(&options, limit, 1);
  const std::size_t two = kestrum_family_work_size(&options, limit, 2);
  // Room for one integral, for two with 100 bytes to spare, and for 31. All are fewer than the
  // battery's 35 members, so integrals have to take turns in the area.
  for (const std::size_t bytes : {one, two + 100, kestrum_family_work_size(&options, limit, 31)}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes");
    GuardedArea area(bytes);
    Family family(battery(), limit, false);
    ASSERT_EQ(family.run(options, area.size(), area.data()), KESTRUM_OK);
    expect_as_separate_calls(family, options, false);
    // The library may write anywhere in the bytes it was given, but nowhere around them.
    EXPECT_TRUE(area.untouched_outside(0, bytes));
  }
  // With one integral at a time, every call carries one integral's batch.
  GuardedArea area(one);
  Family family(battery(), limit, false);
  ASSERT_EQ(family.run(options, area.size(), area.data()), KESTRUM_OK);
  uint64_t batches = 0;
  for (std::size_t k = 0; k < family.members.size(); ++k) {
    // Counts the integrals that evaluate at all: a refused one asks for no abscissae. Each of the
    // others needs at least one call of its own, which makes the sum a lower bound for
    // family.calls.
    batches += separately(family.members[k], options, false).x.empty() ? 0 : 1;
  }
  EXPECT_GE(family.calls, batches);
}

TEST(IntegralFamily, RefusalsCallNothingAndWriteNothing) {
  const kestrum_options good = automatic(1e-10);
  struct Case {
    const char *what;
    // A plain function pointer, so the changes below cannot capture anything. Each one spoils a
    // record and options that would otherwise be accepted, so the refusal has a single cause.
    void (*change)(kestrum_family &, kestrum_options &);
  };
  const Case cases[] = {
      {"size too small", [](kestrum_family &f, kestrum_options &) { f.size -= 8; }},
      {"size too large", [](kestrum_family &f, kestrum_options &) { f.size += 8; }},
      {"no callback", [](kestrum_family &f, kestrum_options &) { f.evaluate = nullptr; }},
      {"no limits", [](kestrum_family &f, kestrum_options &) { f.b = nullptr; }},
      {"batch limit below the largest batch",
       [](kestrum_family &f, kestrum_options &) {
         // One below the smallest accepted limit, which the first test shows to work.
         f.batch_limit = KESTRUM_AUTOMATIC_LARGEST_BATCH - 1;
       }},
      {"distances 2", [](kestrum_family &f, kestrum_options &) { f.distances = 2; }},
      {"reserved", [](kestrum_family &f, kestrum_options &) { f.reserved = 1; }},
      {"method 1", [](kestrum_family &, kestrum_options &o) { o.method = 1; }},
      {"tolerance", [](kestrum_family &, kestrum_options &o) { o.epsrel = 1e-16; }},
      {"NaN tolerance", [](kestrum_family &, kestrum_options &o) { o.epsabs = kNaN; }},
      {"rule points", [](kestrum_family &, kestrum_options &o) { o.rule_points = 21; }},
      {"interval_limit 0", [](kestrum_family &, kestrum_options &o) { o.interval_limit = 0; }},
      {"unknown oscillation", [](kestrum_family &f, kestrum_options &) { f.oscillation = 3; }},
      {"oscillation reserved",
       [](kestrum_family &f, kestrum_options &) { f.oscillation_reserved = 1; }},
      {"batch limit below the factor's largest batch",
       [](kestrum_family &f, kestrum_options &) {
         // A valid oscillation and frequency, so that only the batch limit is left to refuse.
         f.oscillation = KESTRUM_OSCILLATION_SIN;
         f.frequency = 1.0;
         f.batch_limit = KESTRUM_FACTOR_LARGEST_BATCH - 1;
       }},
      {"no components", [](kestrum_family &f, kestrum_options &) { f.components = 0; }},
      {"complex values 2", [](kestrum_family &f, kestrum_options &) { f.complex_values = 2; }},
      {"unknown norm", [](kestrum_family &f, kestrum_options &) { f.norm = 3; }},
      {"components beyond any work area",
       [](kestrum_family &f, kestrum_options &) { f.components = uint64_t{1} << 60; }},
      {"one frequency for all, not > 0",
       [](kestrum_family &f, kestrum_options &) {
         // A bad frequency shared by all refuses the whole family, whereas a bad entry in a
         // frequencies array refuses only its own integral, as in the factor test.
         f.oscillation = KESTRUM_OSCILLATION_COS;
         f.frequency = -1.0;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new Family and a copy of the options for each case, so no change carries over to the next.
    Family family(battery(), 0, false);
    kestrum_options options = good;
    c.change(family.record, options);
    // The query and the call have to agree: a reason from the first, KESTRUM_BAD_ARGUMENT from the
    // second.
    EXPECT_NE(kestrum_family_refusal(&family.record, &options), nullptr);
    EXPECT_EQ(family.run(options), KESTRUM_BAD_ARGUMENT);
    EXPECT_TRUE(family.batch_sizes.empty());
    EXPECT_EQ(family.statuses[0], 1);
    EXPECT_EQ(family.values[0], -1.0);
    EXPECT_EQ(family.calls, 0u);
  }
  // Missing output arrays, and a caller's area too small for one integral or misaligned.
  Family family(battery(), 0, false);
  // The missing values array is the cause here. The null evaluations and calls are allowed:
  // run_nesting passes them too and succeeds.
  EXPECT_EQ(kestrum_integrate_family(&family.record, &good, nullptr, family.errors.data(),
                                     family.statuses.data(), nullptr, nullptr, 0, nullptr),
            KESTRUM_BAD_ARGUMENT);
  EXPECT_EQ(kestrum_integrate_family(nullptr, &good, family.values.data(), family.errors.data(),
                                     family.statuses.data(), nullptr, nullptr, 0, nullptr),
            KESTRUM_BAD_ARGUMENT);
  // The family was built with limit 0, so the size has to be asked for with the default batch, the
  // one that limit stands for.
  const std::size_t one = kestrum_family_work_size(&good, KESTRUM_FAMILY_DEFAULT_BATCH, 1);
  GuardedArea small(one - 1);
  EXPECT_EQ(family.run(good, small.size(), small.data()), KESTRUM_BAD_ARGUMENT);
  EXPECT_TRUE(small.untouched());
  // Doubles give an aligned start, which the + 1 below then spoils. Two extra elements keep the
  // shifted area inside the vector: for 1001 bytes, 125 + 2 doubles are 1016 bytes, and 1002 are
  // needed.
  std::vector<double> area(one / sizeof(double) + 2);
  EXPECT_EQ(family.run(good, one, reinterpret_cast<char *>(area.data()) + 1), KESTRUM_BAD_ARGUMENT);
  EXPECT_TRUE(family.batch_sizes.empty());
  EXPECT_EQ(family.statuses[0], 1);
}

TEST(IntegralFamily, NoIntegralsCallNothing) {
  Family family({}, 0, false);
  // A nonzero start shows that the count is written even when there is nothing to integrate.
  family.calls = 5;
  EXPECT_EQ(family.run(automatic(1e-10)), KESTRUM_OK);
  EXPECT_EQ(family.calls, 0u);
}

TEST(IntegralFamily, MethodThreeUsesUnderAQuarterOfItsStack) {
  // The battery, with distances, and with a factor, on one integral at a time in a painted
  // caller's area: the bytes of the stack that were written, from the top down, stay under a
  // quarter of it (a third with the factor).
  const kestrum_options options = automatic(1e-12);
  // The largest minimum any of the three runs needs, so one size of area serves them all.
  const uint64_t limit = KESTRUM_FACTOR_LARGEST_BATCH;
  const std::size_t bytes = kestrum_family_work_size(&options, limit, 1);
  for (const int run : {0, 1, 2}) {
    const bool distances = run == 1, factor = run == 2;
    // A new area for each run: bytes written by an earlier run would otherwise count as used by
    // the next.
    GuardedArea area(bytes);
    std::vector<Member> members = factor ? factor_battery() : battery();
    // Makes use of the distances in run 1. In run 0 the callback gets none, so this member
    // evaluates to NaN.
    if (!factor) members.push_back({Kind::kDistances, 0.4, -1.0, 1.0});
    Family family(members, limit, distances);
    if (factor) family.with_factor(KESTRUM_OSCILLATION_COS, factor_frequencies(members.size()));
    ASSERT_EQ(family.run(options, area.size(), area.data()), KESTRUM_OK);
    // The layout has to be built from the same limit, count of integrals and interval bytes as the
    // area's size, or the stack would be looked for in the wrong place. It is read while the area
    // is still alive.
    const std::size_t used = stack_bytes_used(family::layout(
        area.data(), limit, 1, KESTRUM_SUBINTERVAL_BYTES * options.interval_limit, 1));
    EXPECT_LT(used, family::Layout::stack_bytes() / (factor ? 3 : 4))
        << used << " bytes of stack used";
    RecordProperty("stack_bytes_used", static_cast<int>(used));
  }
}

// A callback that runs a family of its own (x and x^2 on [0, 1], whose integrals make 5/6) and
// multiplies by 6/5 times that: the outer values are exact whatever the nesting.
void nesting(void *context, std::size_t n, const double *x, const uint64_t *index, const double *,
             const double *, double *y) {
  const auto &members = *static_cast<const std::vector<Member> *>(context);
  // The inner family points to these arrays, which live on the stack of this callback until the
  // inner call has returned.
  const double zero[2] = {0.0, 0.0}, one[2] = {1.0, 1.0};
  double values[2], errors[2];
  int32_t statuses[2];
  const kestrum_family inner = kestrum_family_for(
      [](void *, std::size_t m, const double *t, const uint64_t *k, const double *, const double *,
         double *u) {
        for (std::size_t i = 0; i < m; ++i) u[i] = k[i] == 0 ? t[i] : t[i] * t[i];
      },
      nullptr, 2, zero, one);
  const kestrum_options options = automatic(1e-12);
  kestrum_integrate_family(&inner, &options, values, errors, statuses, nullptr, nullptr, 0,
                           nullptr);
  // (1/2 + 1/3) * 1.2 = 1, so the factor leaves the outer integrand as it is, provided the inner
  // family came out right.
  const double factor = (values[0] + values[1]) * 1.2;
  // Zeros are passed as distances, so members given to this callback must not be of kind
  // kDistances.
  for (std::size_t i = 0; i < n; ++i) y[i] = value_of(members[index[i]], x[i], 0, 0) * factor;
}

struct Outcome {
  std::vector<double> values, errors;
  std::vector<int32_t> statuses;
  // Bit for bit: the battery's NaN values compare equal to themselves.
  bool operator==(const Outcome &other) const {
    const auto bits = [](const std::vector<double> &u, const std::vector<double> &v) {
      // Sizes are compared first, so memcmp does not read past the shorter vector.
      return u.size() == v.size() &&
             std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0;
    };
    return bits(values, other.values) && bits(errors, other.errors) && statuses == other.statuses;
  }
};

Outcome run_nesting(const std::vector<Member> &members, bool own_area) {
  std::vector<double> a, b;
  for (const Member &m : members) {
    a.push_back(m.a);
    b.push_back(m.b);
  }
  Outcome out{std::vector<double>(members.size()), std::vector<double>(members.size()),
              std::vector<int32_t>(members.size())};
  // The cast only gets the pointer through the void * context; nesting turns it back into a
  // pointer to const and does not write to it.
  kestrum_family family = kestrum_family_for(&nesting, const_cast<std::vector<Member> *>(&members),
                                             members.size(), a.data(), b.data());
  family.batch_limit = 1000;
  const kestrum_options options = automatic(1e-10);
  std::vector<double> area;
  // Room for three integrals at a time. Without an area of its own the vector stays empty, and the
  // call below gets 0 bytes and a null pointer.
  if (own_area) area.resize(kestrum_family_work_size(&options, 1000, 3) / sizeof(double));
  kestrum_integrate_family(&family, &options, out.values.data(), out.errors.data(),
                           out.statuses.data(), nullptr, nullptr, area.size() * sizeof(double),
                           own_area ? area.data() : nullptr);
  return out;
}

TEST(Concurrency, FamiliesOnThreadsAndInsideCallbacksGiveTheSingleThreadedBits) {
  const std::vector<Member> members = battery();
  const Outcome expected = run_nesting(members, false);
  EXPECT_EQ(expected.statuses[0], KESTRUM_OK);
  // Ties the nested result to a plain separate call, so the comparisons below are not merely
  // between equally wrong runs.
  EXPECT_EQ(expected.values[0], separately(members[0], automatic(1e-10), false).value);
  constexpr int kThreads = 4;
  // Sized before any thread starts, so nothing is reallocated. Thread t writes only elements 2t
  // and 2t + 1 (t = 3 writes 6 and 7), which needs no lock.
  std::vector<Outcome> seen(2 * kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      seen[2 * t] = run_nesting(members, false);
      seen[2 * t + 1] = run_nesting(members, true);
    });
  }
  // All threads must have ended before seen is read.
  for (std::thread &thread : threads) thread.join();
  for (const Outcome &outcome : seen) EXPECT_TRUE(outcome == expected);
}

}  // namespace
}  // namespace kestrum::test

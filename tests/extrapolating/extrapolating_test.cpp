// Method 2: preconditions and work-area rules, the room test, reversed limits, the final tree,
// the running error total, and accuracy on integrals with closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "extrapolating/node.h"
#include "kestrum.h"
#include "machine.h"
#include "rules/kronrod.h"
#include "rules/qk15_inf.h"
#include "support/guarded_area.h"
#include "support/recorder.h"
#include "support/staged_wave.h"
#include "tree_invariants.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();

kestrum_options method2(double epsabs, double epsrel, std::size_t interval_limit = 1000) {
  return make_options(KESTRUM_METHOD_EXTRAPOLATING, epsabs, epsrel, 0, interval_limit);
}

double square(double x) { return x * x; }

bool same_bits(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; }

TEST(Extrapolating, RefusedPreconditionsCallNothingAndLeaveTheAreaUntouched) {
  struct Case {
    const char *name;
    kestrum_options options;
    std::size_t work_size;  // with a caller's area
  };
  const Case cases[] = {
      {"epsrel = 50 eps", method2(0, kFiftyEps), 760},
      {"area of 151 bytes", method2(0, 1e-10), 151},
      {"empty area and no limit", method2(0, 1e-10, 0), 0},
  };
  for (const Case &c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (reversed ? ", reversed" : ""));
      Recorder f(square);
      GuardedArea area(c.work_size);
      const Outcome out = integrate(f.integrand(), reversed ? 1 : 0, reversed ? 0 : 1, c.options,
                                    area.size(), area.data());
      EXPECT_EQ(out.status, KESTRUM_BAD_ARGUMENT);
      EXPECT_EQ(out.value, 0.0);
      EXPECT_EQ(std::signbit(out.value), reversed);
      EXPECT_EQ(out.abserr, 0.0);
      EXPECT_EQ(f.calls(), 0u);
      EXPECT_TRUE(area.untouched());
    }
  }
}

TEST(Extrapolating, OwnAreaSizesThatCannotBeAllocated) {
  struct Case {
    const char *name;
    kestrum_options options;
    int32_t status;
  };
  const Case cases[] = {
      {"no limit", method2(0, 1e-10, 0), KESTRUM_BAD_ARGUMENT},
      {"tolerance judged before size", method2(0, 0, kSizeMax), KESTRUM_BAD_ARGUMENT},
      {"slot count wraps to 0", method2(0, 1e-10, kSizeMax / 2 + 1), KESTRUM_NO_MEMORY},
      {"slot count wraps to 2", method2(0, 1e-10, kSizeMax / 2 + 2), KESTRUM_NO_MEMORY},
      {"byte count wraps", method2(0, 1e-10, kSizeMax / 152 + 1), KESTRUM_NO_MEMORY},
      {"largest limit", method2(0, 1e-10, kSizeMax), KESTRUM_NO_MEMORY},
      {"allocation too large", method2(0, 1e-10, kSizeMax / 152), KESTRUM_NO_MEMORY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(square);
    const Outcome out = integrate(f.integrand(), 0, 1, c.options);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(f.calls(), 0u);
  }

  // No limit but a work_size without an area: zero slots are allocated, and no root fits.
  Recorder f(square);
  const kestrum_integrand integrand = f.integrand();
  const kestrum_options options = method2(0, 1e-10, 0);
  Outcome out;
  out.value = kestrum_integrate(&integrand, 0, 1, &options, &out.status, &out.abserr, 500, nullptr);
  EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
  EXPECT_EQ(out.value, 0.0);
  EXPECT_EQ(out.abserr, 0.0);
  EXPECT_EQ(f.calls(), 0u);
}

TEST(Extrapolating, RoomTestComesBeforeTheToleranceTest) {
  // x^2 meets the tolerance with its first batch, but only when a split would still fit.
  Recorder reference(square);
  const kestrum_integrand r = reference.integrand();
  const rules::Application root = rules::integrate_qk21(&r, 0, 1);
  const double root_result = root.result, root_abserr = root.abserr;

  struct Case {
    const char *name;
    std::size_t interval_limit, work_size;  // work_size 0: the method's own area
    int32_t status;
  };
  const Case cases[] = {
      {"interval_limit 1", 1, 0, KESTRUM_LIMIT_REACHED},
      {"area of 152 bytes", 0, 152, KESTRUM_LIMIT_REACHED},
      {"area of 227 bytes", 0, 227, KESTRUM_LIMIT_REACHED},
      {"area of 228 bytes", 0, 228, KESTRUM_OK},
      {"interval_limit 2", 2, 0, KESTRUM_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(square);
    GuardedArea area(c.work_size);
    const Outcome out = integrate(f.integrand(), 0, 1, method2(0, 1e-10, c.interval_limit),
                                  c.work_size, c.work_size == 0 ? nullptr : area.data());
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.value, root_result);
    EXPECT_EQ(out.abserr, root_abserr);
    EXPECT_EQ(f.batch_sizes(), std::vector<std::size_t>{21});
    EXPECT_TRUE(area.untouched_outside(0, c.work_size / kSlotBytes * kSlotBytes));
  }
}

TEST(Extrapolating, RealLineNeedsFourSlotsForASplit) {
  const auto gauss = [](double x) { return std::exp(-x * x); };
  for (std::size_t work_size : {152, 303, 304}) {
    SCOPED_TRACE(work_size);
    Recorder f(gauss);
    GuardedArea area(work_size);
    const Outcome out =
        integrate(f.integrand(), -kInf, kInf, method2(0, 1e-10), area.size(), area.data());
    EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
    const bool split = work_size >= 4 * kSlotBytes;
    ASSERT_EQ(f.calls(), split ? 4u : 2u);
    // Both roots go through the transformed rule, the negative half first.
    for (double x : f.batches()[0]) EXPECT_LT(x, 0.0);
    for (double x : f.batches()[1]) EXPECT_GT(x, 0.0);
    const Node *nodes = area.as<Node>();
    if (!split) {
      EXPECT_EQ(out.value, (0.0 + nodes[0].result) + nodes[1].result);
    }
  }
}

TEST(Extrapolating, ZeroIntegrandAndEmptyRange) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b, epsabs;
    int32_t status;
    std::size_t calls;
  };
  constexpr std::size_t kLimit = 10;
  const auto zero = [](double) { return 0.0; };
  const Case cases[] = {
      {"zero, epsabs > 0", zero, 0, 1, 1e-12, KESTRUM_OK, 1},
      {"empty range, epsabs > 0", [](double x) { return x; }, 2, 2, 1e-12, KESTRUM_OK, 1},
      {"zero on the real line, epsabs > 0", zero, -kInf, kInf, 1e-12, KESTRUM_OK, 2},
      // Every error is 0 and so never below a tolerance of 0: all terms are 0, no extrapolation
      // succeeds, and the area fills.
      {"zero, epsabs 0", zero, 0, 1, 0, KESTRUM_LIMIT_REACHED, 1 + 2 * (kLimit - 1)},
      {"empty range, epsabs 0", [](double x) { return x; }, 2, 2, 0, KESTRUM_LIMIT_REACHED,
       1 + 2 * (kLimit - 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const Outcome out = integrate(f.integrand(), c.a, c.b, method2(c.epsabs, 1e-10, kLimit));
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(f.calls(), c.calls);
  }
}

TEST(Extrapolating, NaNErrorTotalEndsTheCallAtOnce) {
  // However large the area: a NaN error total never meets a tolerance again.
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
    std::size_t calls;
  };
  const auto nan = [](double) { return kNaN; };
  const Case cases[] = {
      {"NaN everywhere on [0, inf)", nan, 0, kInf, 1},
      {"NaN everywhere on the real line", nan, -kInf, kInf, 2},
      // The root's abscissae miss (0.74, 0.76); the centre of its right half does not.
      {"NaN near 0.75 only",
       [](double x) { return std::fabs(x - 0.75) < 0.01 ? kNaN : std::sqrt(x); }, 0, 1, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(c.f);
    const Outcome out = integrate(f.integrand(), c.a, c.b, method2(0, 1e-10, 1'000'000));
    EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
    EXPECT_TRUE(std::isnan(out.value));
    EXPECT_TRUE(std::isnan(out.abserr));
    EXPECT_EQ(f.calls(), c.calls);
  }
}

// 1 on every piece that reaches to infinity, 0 on every finite piece: the tail leaf keeps the
// largest error estimate, so it is split again and again, each cut twice as far out as the last.
struct TailOnly {
  std::vector<std::vector<double>> batches;
  kestrum_integrand integrand() {
    return {[](void *context, std::size_t n, const double *x, double *y) {
              static_cast<TailOnly *>(context)->batches.emplace_back(x, x + n);
              for (std::size_t i = 0; i < n; ++i) y[i] = n == 15 ? 1.0 : 0.0;
            },
            this};
  }
};

TEST(Extrapolating, TailWhoseNextCutWouldOverflowIsSetAside) {
  // The tail's result and error, the same wherever its finite end lies.
  TailOnly reference;
  const kestrum_integrand r = reference.integrand();
  const rules::Application tail = rules::integrate_qk15_inf(&r, 1, 0.0);
  const double tail_result = tail.result, tail_abserr = tail.abserr;

  constexpr std::size_t kSlots = 2200;
  // The cuts fall at 1, 3, 7, ..., 2^k - 1 from the finite end (rounded); for these limits the
  // one at 2^1024 - 1 would pass the largest double.
  constexpr std::size_t kTailSplits = 1023;
  struct Case {
    double a, b;
  };
  for (const Case &c :
       {Case{8.2e307, kInf}, Case{kInf, 3.1e307}, Case{-8.2e307, -kInf}, Case{-kInf, -3.1e307}}) {
    SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
    TailOnly f;
    GuardedArea area(kSlots * kSlotBytes);
    const Outcome out =
        integrate(f.integrand(), c.a, c.b, method2(0, 1e-10), area.size(), area.data());
    EXPECT_TRUE(finite_and_within(f.batches, std::fmin(c.a, c.b), std::fmax(c.a, c.b)));
    std::size_t tail_batches = 0;
    for (const auto &batch : f.batches) tail_batches += batch.size() == 15 ? 1 : 0;
    EXPECT_EQ(tail_batches, 1 + kTailSplits);
    // The other leaves went on being split until the room test ended the call.
    EXPECT_EQ(f.batches.size(), kSlots - 1);
    EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
    EXPECT_EQ(out.value, c.a > c.b ? -tail_result : tail_result);
    EXPECT_EQ(out.abserr, tail_abserr);
    // The tail that was set aside is back in the heap.
    const Node *nodes = area.as<Node>();
    expect_tree_invariants(nodes, reinterpret_cast<const int32_t *>(nodes + kSlots), 1);
  }
}

TEST(Extrapolating, NaNLimitIsCarriedIntoTheRoot) {
  struct Case {
    double a, b;
    bool nan_at_a;  // which end of the root is NaN
  };
  for (const Case &c : {Case{kNaN, 1.0, true}, Case{1.0, kNaN, false}}) {
    SCOPED_TRACE(c.nan_at_a ? "NaN, 1" : "1, NaN");
    Recorder f(square);
    GuardedArea area(4 * kSlotBytes);
    const Outcome out =
        integrate(f.integrand(), c.a, c.b, method2(0, 1e-10), area.size(), area.data());
    EXPECT_EQ(out.status, KESTRUM_LIMIT_REACHED);
    EXPECT_TRUE(std::isnan(out.value));
    const Node &root = area.as<Node>()[0];
    EXPECT_EQ(std::isnan(root.a), c.nan_at_a);
    EXPECT_EQ(std::isnan(root.b), !c.nan_at_a);
    EXPECT_EQ(root.split_step, 0.0);
  }
}

TEST(Extrapolating, ReversedLimitsNegateTheIntegralOnly) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
  };
  const Case cases[] = {
      {"1/sqrt(x) on [0, 1]", [](double x) { return 1 / std::sqrt(x); }, 0, 1},
      {"exp(-x) on [0, inf)", [](double x) { return std::exp(-x); }, 0, kInf},
      {"exp(x) on (-inf, 0]", [](double x) { return std::exp(x); }, -kInf, 0},
      {"1/(1 + x^2) on the real line", [](double x) { return 1 / (1 + x * x); }, -kInf, kInf},
  };
  for (const Case &c : cases) {
    for (std::size_t limit : {3, 1000}) {  // one run ends at the limit, one converges
      SCOPED_TRACE(::testing::Message() << c.name << ", limit " << limit);
      Recorder forward(c.f), backward(c.f);
      const Outcome f = integrate(forward.integrand(), c.a, c.b, method2(0, 1e-11, limit));
      const Outcome r = integrate(backward.integrand(), c.b, c.a, method2(0, 1e-11, limit));
      EXPECT_TRUE(same_bits(r.value, -f.value));
      EXPECT_EQ(r.abserr, f.abserr);
      EXPECT_GT(r.abserr, 0.0);
      EXPECT_EQ(r.status, f.status);
      EXPECT_EQ(forward.batches(), backward.batches());
    }
  }
}

TEST(Extrapolating, FinalTreeInACallersAreaKeepsTheInvariants) {
  struct Case {
    const char *name;
    double (*f)(double);
    double a, b;
    int32_t roots;
  };
  const Case cases[] = {
      {"log(x) on [1, 0]", [](double x) { return std::log(x); }, 1, 0, 1},
      {"1/(1 + x^2) on [0, inf)", [](double x) { return 1 / (1 + x * x); }, 0, kInf, 1},
      {"exp(x) / (1 + x^2) on (-inf, 1]", [](double x) { return std::exp(x) / (1 + x * x); }, -kInf,
       1, 1},
      {"exp(-x^2) cos(x) on (inf, -inf)", [](double x) { return std::exp(-x * x) * std::cos(x); },
       kInf, -kInf, 2},
  };
  struct Run {
    double epsrel;
    std::size_t slots;
    int32_t status;
  };
  const Run runs[] = {{1e-8, 40, KESTRUM_OK}, {2e-14, 9, KESTRUM_LIMIT_REACHED}};
  bool extrapolated = false;
  for (const Case &c : cases) {
    for (const Run &run : runs) {
      SCOPED_TRACE(::testing::Message() << c.name << ", epsrel " << run.epsrel);
      Recorder f(c.f);
      GuardedArea area(run.slots * kSlotBytes + 75);
      const Outcome out =
          integrate(f.integrand(), c.a, c.b, method2(0, run.epsrel), area.size(), area.data());
      EXPECT_EQ(out.status, run.status);
      EXPECT_TRUE(area.untouched_outside(0, run.slots * kSlotBytes));

      const Node *nodes = area.as<Node>();
      const auto *heap = reinterpret_cast<const int32_t *>(nodes + run.slots);
      const TreeShape shape = expect_tree_invariants(nodes, heap, c.roots);
      EXPECT_EQ(static_cast<std::size_t>(shape.reachable), f.calls());  // one batch per node
      double result = 0.0, abserr = 0.0;
      for (int32_t leaf : shape.leaves) {
        result += nodes[leaf].result;
        abserr += nodes[leaf].abserr;
        extrapolated = extrapolated || nodes[leaf].extrapolated == 1;
      }
      const double sign = c.a > c.b ? -1.0 : 1.0;
      EXPECT_NEAR(out.value, sign * result, 1e-13 * std::fabs(result));
      EXPECT_NEAR(out.abserr, abserr, 1e-13 * std::fabs(result));
      EXPECT_EQ(nodes[0].a, std::fmin(c.a, c.b));  // the tree runs upwards
    }
  }
  EXPECT_TRUE(extrapolated);
}

TEST(Extrapolating, RunningTotalsStayHonestUnderCancellation) {
  // The root and its two halves see large values; every later batch sees zero. Removing the
  // halves' errors one at a time from their rounded sum can cancel below zero, and the zero
  // quarters add nothing to repair it.
  for (int attempt = 0; attempt < 400; ++attempt) {
    const double scale = 1e230 * (1.0 + attempt / 7.0);
    // Predict the unmended running total from the rule applications alone.
    const WaveErrors e = wave_errors(scale);
    const bool first_larger = e.first_half >= e.second_half;
    const double first = first_larger ? e.first_half : e.second_half;
    const double second = first_larger ? e.second_half : e.first_half;
    double total = 0.0 + e.whole;
    total = total - e.whole;
    total = total + (e.second_half + e.first_half);
    total = (total - first) + (0.0 + 0.0);
    total = (total - second) + (0.0 + 0.0);
    if (!(total < 0.0)) continue;

    StagedWave staged{scale};
    const Outcome out = integrate(staged.integrand(), 0, 1, method2(1e-300, 0));
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_EQ(out.abserr, 0.0);  // the four quarters carry no error at all
    EXPECT_EQ(out.value, 0.0);   // nor any integral: no residue of the cancellation is left
    EXPECT_EQ(staged.calls, 7);
    return;
  }
  FAIL() << "no scale made the running total cancel below zero";
}

struct ClosedForm {
  const char *name;
  double (*f)(double);
  double a, b, exact;
};

const ClosedForm kClosedForms[] = {
    {"exp on [0, 1]", [](double x) { return std::exp(x); }, 0, 1, std::numbers::e - 1},
    {"1/sqrt(x) on [0, 1]", [](double x) { return 1 / std::sqrt(x); }, 0, 1, 2},
    {"log(x) on [0, 1]", [](double x) { return std::log(x); }, 0, 1, -1},
    {"peak 1/(x^2 + 1e-4) on [-1, 1]", [](double x) { return 1 / (x * x + 1e-4); }, -1, 1,
     200 * std::atan(100.0)},
    {"exp(-x) on [0, inf)", [](double x) { return std::exp(-x); }, 0, kInf, 1},
    {"1/(1 + x^2) on [0, inf)", [](double x) { return 1 / (1 + x * x); }, 0, kInf,
     std::numbers::pi / 2},
    {"exp(x) on (-inf, 0]", [](double x) { return std::exp(x); }, -kInf, 0, 1},
    {"1/x^2 on [1, inf)", [](double x) { return 1 / (x * x); }, 1, kInf, 1},
    {"exp(-x^2) on the real line", [](double x) { return std::exp(-x * x); }, -kInf, kInf,
     std::sqrt(std::numbers::pi)},
    {"1/(1 + x^2) on the real line", [](double x) { return 1 / (1 + x * x); }, -kInf, kInf,
     std::numbers::pi},
};

TEST(Extrapolating, ErrorEstimatesHoldOnClosedFormIntegrals) {
  for (const ClosedForm &c : kClosedForms) {
    for (double epsrel : {1e-4, 1e-8, 1e-12}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", epsrel " << epsrel);
      Recorder f(c.f);
      const Outcome out = integrate(f.integrand(), c.a, c.b, method2(0, epsrel));
      ASSERT_EQ(out.status, KESTRUM_OK);
      EXPECT_LE(std::fabs(out.value - c.exact), out.abserr);
      EXPECT_LE(out.abserr, epsrel * std::fabs(out.value));
    }
  }
}

// Known limitation: on the transformed tail of x^(-3/2) the rule's estimates are all too small by
// about the same factor, and the extrapolation trusts them. The call reports success with an
// estimate far below the true error. This pins the behaviour so that a change to it is noticed.
TEST(Extrapolating, KnownLimitationPowerTailIsUnderestimated) {
  for (double epsrel : {1e-4, 1e-8, 1e-12}) {
    SCOPED_TRACE(epsrel);
    Recorder f([](double x) { return 1 / (x * std::sqrt(x)); });
    const Outcome out = integrate(f.integrand(), 1, kInf, method2(0, epsrel));
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_GT(std::fabs(out.value - 2.0), 100 * out.abserr);
  }
}

}  // namespace
}  // namespace kestrum::test

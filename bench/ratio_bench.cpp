// Whole calls on cheap integrands beside their floor: time per abscissa of the library and of a
// loop that does only the rule work (floor.h). The ratio is what the driver adds. The "ratio"
// group gives methods 1 and 2 a caller's area; the "cheap" group makes short calls without one,
// so that the library's own area is part of what the driver adds.
#include <cmath>
#include <cstdio>
#include <string>

#include "benches.h"
#include "floor.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

// Never met: every stage, or every bisection up to the area's capacity, runs.
constexpr double kUnreachable = 1e-300;
constexpr double kTight = 1e-10;

// The library's call paired with its floor. A floor that stands for a fixed number of batches
// states it, and the case must make exactly that many.
template <class Floor>
void register_pair(const std::shared_ptr<Case> &c, Floor floor, std::size_t batches = 0) {
  benchmark::RegisterBenchmark(c->name.c_str(), [c, floor, batches](benchmark::State &state) {
    const Trace &t = c->trace();
    if (batches != 0 && t.batches != batches) fail(c->name, "unexpected number of batches");
    time_paired(state, c->call, t, [&] { floor(t); });
    if (c->call.options.method != KESTRUM_METHOD_NONADAPTIVE) {
      state.counters["subintervals"] = static_cast<double>(pieces_from_batches(t.batches));
    }
  })->UseManualTime();
}

// Where a call of methods 1 and 2 keeps its records: a caller's area of area_bytes, reused by
// every call, or the library's own area of interval_limit (area_bytes 0).
struct Room {
  std::string group;
  std::size_t area_bytes;
  std::size_t interval_limit;
};
// The library's own area at the default interval_limit.
const Room kOwnRoom = {"cheap", 0, 1000};

void register_nested(const std::string &group, const std::string &label, IntegrandFn f, double a,
                     double b, double epsabs, double epsrel, std::size_t stages) {
  const kestrum_options options{KESTRUM_METHOD_NONADAPTIVE, epsabs, epsrel, 0, 0};
  const int32_t status = stages == 3 ? KESTRUM_LIMIT_REACHED : KESTRUM_OK;
  auto c = make_case(group + "/m0/" + label + "/stages:" + std::to_string(stages), f, a, b, options,
                     status);
  const kestrum_integrand *integrand = &c->call.integrand;
  register_pair(
      c, [integrand, a, b, stages](const Trace &) { floor_nested(integrand, a, b, stages); },
      stages);
}

// A caller's area of 4096 records; the cost of the library's own area at other sizes is
// measured apart (work_area_bench.cpp).
const Room kAdaptiveRoom = {"ratio", 4096 * KESTRUM_SUBINTERVAL_BYTES, 0};

template <std::size_t Points>
void register_adaptive(const Room &room, const std::string &label, IntegrandFn f, double a,
                       double b, double epsabs, double epsrel, double omega) {
  const kestrum_options options{KESTRUM_METHOD_ADAPTIVE, epsabs, epsrel, Points,
                                room.interval_limit};
  auto c = make_case(room.group + "/m1/r" + std::to_string(Points) + "/" + label, f, a, b, options,
                     KESTRUM_OK, room.area_bytes, omega);
  const kestrum_integrand *integrand = &c->call.integrand;
  register_pair(c, [integrand](const Trace &t) {
    floor_pieces<kestrum::rules::GaussKronrod<Points>>(integrand, t.pieces);
  });
}

// For each rule, the omegas of sin(omega x) on [0, 1] that need about 10, 100 and 1000
// subintervals.
struct RuleOmegas {
  std::size_t points;
  double omegas[3];
};
constexpr RuleOmegas kOmegas[] = {{15, {44.4, 383, 4030}},  {21, {97, 809, 7890}},
                                  {31, {202, 1670, 15300}}, {41, {319, 2630, 23400}},
                                  {51, {446, 3650, 32000}}, {61, {576, 4700, 40700}}};

template <std::size_t Points>
constexpr const double (&omegas_for())[3] {
  for (const RuleOmegas &row : kOmegas) {
    if (row.points == Points) return row.omegas;
  }
  throw "no omegas for this rule";  // in a constant expression: a compile-time error
}

// The adaptive method with one rule: exact integrands that end after one application, and
// sin(omega x) on [0, 1] at the rule's three omegas.
template <std::size_t Points>
void register_rule() {
  constexpr const double(&omegas)[3] = omegas_for<Points>();
  register_adaptive<Points>(kAdaptiveRoom, "square", square, 0.0, 1.0, 0.0, kTight, 1.0);
  register_adaptive<Points>(kAdaptiveRoom, "sine", sine, 0.0, M_PI, 0.0, kTight, 1.0);
  for (const double omega : omegas) {
    char label[32];
    std::snprintf(label, sizeof label, "sin_w%g", omega);
    register_adaptive<Points>(kAdaptiveRoom, label, scaled_sine, 0.0, 1.0, kTight, 0.0, omega);
  }
}

// The extrapolating method on finite ranges, where every node is one 21-point application; its
// caller's area has room for 4096 slots.
const Room kExtrapolatingRoom = {"ratio", 4096 * KESTRUM_SLOT_BYTES, 0};

void register_extrapolating(const Room &room, const std::string &label, IntegrandFn f, double a,
                            double b, double epsabs, double epsrel, double omega) {
  const kestrum_options options{KESTRUM_METHOD_EXTRAPOLATING, epsabs, epsrel, 0,
                                room.interval_limit};
  auto c =
      make_case(room.group + "/m2/" + label, f, a, b, options, KESTRUM_OK, room.area_bytes, omega);
  const kestrum_integrand *integrand = &c->call.integrand;
  register_pair(c, [integrand](const Trace &t) {
    floor_pieces<kestrum::rules::GaussKronrod<21>>(integrand, t.pieces);
  });
}

}  // namespace

void register_ratio_benchmarks() {
  register_nested("ratio", "square", square, 0.0, 1.0, 0.0, kTight, 1);
  register_nested("ratio", "sine", sine, 0.0, M_PI, 0.0, kTight, 1);
  register_nested("ratio", "square", square, 0.0, 1.0, kUnreachable, 0.0, 3);
  register_nested("ratio", "sine", sine, 0.0, M_PI, kUnreachable, 0.0, 3);

  kestrum::rules::for_each_rule([](auto rule) { register_rule<rule.value>(); });

  register_extrapolating(kExtrapolatingRoom, "square", square, 0.0, 1.0, 0.0, kTight, 1.0);
  register_extrapolating(kExtrapolatingRoom, "sine", sine, 0.0, M_PI, 0.0, kTight, 1.0);
  for (const double omega : {97.0, 809.0, 7890.0}) {
    char label[32];
    std::snprintf(label, sizeof label, "sin_w%g", omega);
    register_extrapolating(kExtrapolatingRoom, label, scaled_sine, 0.0, 1.0, kTight, 0.0, omega);
  }
}

void register_cheap_benchmarks() {
  // x * x and sin x on [0, 1] at epsrel 1e-10: each call ends after one rule application.
  const struct {
    const char *label;
    IntegrandFn f;
  } integrands[] = {{"square", square}, {"sine", sine}};
  for (const auto &integrand : integrands) {
    register_nested("cheap", integrand.label, integrand.f, 0.0, 1.0, 0.0, kTight, 1);
    kestrum::rules::for_each_rule([&integrand](auto rule) {
      register_adaptive<rule.value>(kOwnRoom, integrand.label, integrand.f, 0.0, 1.0, 0.0, kTight,
                                    1.0);
    });
    register_extrapolating(kOwnRoom, integrand.label, integrand.f, 0.0, 1.0, 0.0, kTight, 1.0);
  }
}

}  // namespace bench

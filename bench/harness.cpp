/*
 * Runs a library call once through a counting callback and hands the resulting trace to the timing
 * code. A Case does this lazily: its first trace sets up any work area, runs the call and checks
 * the status, and later requests return the stored trace. The timed loop calls the plain
 * integrand, so counting adds nothing to the measured time.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "rules/kronrod.h"

namespace bench {
namespace {

// The first node of the rule with n points, or 0 when no rule has n points.
double largest_node(std::size_t n) {
  double node = 0.0;
  kestrum::rules::for_each_rule([n, &node](auto rule) {
    if (n == rule.value) node = kestrum::rules::GaussKronrod<rule.value>::nodes[0];
  });
  return node;
}

struct Counting {
  kestrum_integrand inner;
  Trace trace;
};

void count_batch(void *context, std::size_t n, const double *x, double *y) {
  auto *counting = static_cast<Counting *>(context);
  ++counting->trace.batches;
  counting->trace.points += n;
  const double first_node = largest_node(n);
  // A batch whose size matches no rule still counts in the totals but yields no piece. For a
  // match, mid 2, first node 0.5 and x[0] = 3 give h = (3 - 2) / 0.5 = 2.
  if (first_node != 0.0) {
    const double mid = x[n - 1];
    counting->trace.pieces.push_back({mid, (x[0] - mid) / first_node});
  }
  counting->inner.evaluate(counting->inner.context, n, x, y);
}

}  // namespace

Trace trace(const Call &call) {
  Counting counting{call.integrand, {}};
  const kestrum_integrand counted{count_batch, &counting};
  int32_t status = 0;
  double abserr = 0.0;
  kestrum_integrate(&counted, call.a, call.b, &call.options, &status, &abserr, call.work_size,
                    call.work);
  counting.trace.status = status;
  return counting.trace;
}

void fail(const std::string &name, const std::string &what) {
  std::fprintf(stderr, "benchmark case %s: %s\n", name.c_str(), what.c_str());
  std::exit(EXIT_FAILURE);
}

Trace checked_trace(const std::string &name, const Call &call, int32_t status) {
  const Trace t = trace(call);
  if (t.status != status) {
    fail(name, "status " + std::to_string(t.status) + ", expected " + std::to_string(status));
  }
  return t;
}

const Trace &Case::trace() {
  if (traced) return *traced;
  if (area_bytes != 0 && area == nullptr) {
    area = std::make_unique<Area>(area_bytes);
    // The size is read back because Area rounds up to whole doubles: with 8-byte doubles, 20 bytes
    // become 24.
    call.work_size = area->bytes();
    call.work = area->data();
  }
  traced = checked_trace(name, call, status);
  return *traced;
}

std::shared_ptr<Case> make_case(std::string name, IntegrandFn evaluate, double a, double b,
                                const kestrum_options &options, int32_t status,
                                std::size_t area_bytes, double omega, void *context) {
  auto c = std::make_shared<Case>();
  c->name = std::move(name);
  c->omega = omega;
  // A null context selects the address of omega inside this Case, so the Case must outlive every
  // use of the call, copies of it included.
  c->call.integrand = {evaluate, context != nullptr ? context : &c->omega};
  c->call.a = a;
  c->call.b = b;
  c->call.options = options;
  c->status = status;
  c->area_bytes = area_bytes;
  return c;
}

void set_call_counters(benchmark::State &state, const Trace &trace) {
  state.counters["batches"] = static_cast<double>(trace.batches);
  state.counters["points"] = static_cast<double>(trace.points);
  // Inverting the rate gives time per abscissa: 21 points over 1000 iterations in 42 microseconds
  // make 2 ns.
  state.counters["time_per_point"] = benchmark::Counter(
      static_cast<double>(trace.points),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void time_library(benchmark::State &state, const Call &call, const Trace &trace) {
  for (auto _ : state) run_call(call);
  set_call_counters(state, trace);
}

}  // namespace bench

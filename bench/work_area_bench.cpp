// The library's own work area against a caller's area of the same size, reused by every call.
// Method 1 allocates interval_limit subinterval records with malloc; method 2 one block of
// 2 interval_limit slots, also with malloc and not cleared. The two calls are timed in
// alternation; the ratio is own / caller.
#include <cstdint>
#include <string>

#include "benches.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

constexpr std::size_t kLimits[] = {100, 1000, 10000, 100000};

// The bytes that a method allocates for itself with this interval_limit.
std::size_t own_area_bytes(int32_t method, std::size_t limit) {
  return method == KESTRUM_METHOD_ADAPTIVE ? limit * KESTRUM_SUBINTERVAL_BYTES
                                           : 2 * limit * KESTRUM_SLOT_BYTES;
}

void register_pair(int32_t method, const std::string &label, IntegrandFn f, double epsabs,
                   double epsrel, double omega, std::size_t limit) {
  const kestrum_options options{method, epsabs, epsrel, 21, limit};
  const std::string name =
      "work_area/m" + std::to_string(method) + "/" + label + "/limit:" + std::to_string(limit);
  auto own = make_case(name + "/own", f, 0.0, 1.0, options, KESTRUM_OK, 0, omega);
  auto caller = make_case(name + "/caller", f, 0.0, 1.0, options, KESTRUM_OK,
                          own_area_bytes(method, limit), omega);
  benchmark::RegisterBenchmark(name.c_str(), [own, caller, method, limit](benchmark::State &state) {
    const Trace &t = own->trace();
    if (caller->trace().batches != t.batches) fail(caller->name, "differs from the own area");
    const AlternatingTimes times = time_alternating(
        state, [&] { run_call(own->call); }, [&] { run_call(caller->call); });
    state.counters["subintervals"] = static_cast<double>(pieces_from_batches(t.batches));
    state.counters["area_bytes"] = static_cast<double>(own_area_bytes(method, limit));
    const double own_ns = times.first_seconds * 1e9 / times.first_calls;
    const double caller_ns = times.second_seconds * 1e9 / times.second_calls;
    state.counters["own_ns_per_call"] = own_ns;
    state.counters["caller_ns_per_call"] = caller_ns;
    state.counters["ratio"] = own_ns / caller_ns;
  })->UseManualTime();
}

}  // namespace

void register_work_area_benchmarks() {
  for (const int32_t method : {KESTRUM_METHOD_ADAPTIVE, KESTRUM_METHOD_EXTRAPOLATING}) {
    for (const std::size_t limit : kLimits) {
      register_pair(method, "square", square, 0.0, 1e-10, 1.0, limit);
      register_pair(method, "sin_w809", scaled_sine, 1e-10, 0.0, 809, limit);
    }
  }
}

}  // namespace bench

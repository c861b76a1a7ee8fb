// The library's own work area against a caller's area reused by every call. Method 1 allocates
// interval_limit records of 32 bytes with malloc; a caller's area of the same size costs nothing
// per call.
#include <string>

#include "benches.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

constexpr std::size_t kLimits[] = {100, 1000, 10000, 100000};
constexpr std::size_t kRecordBytes = 32;

void register_pair(const std::string &label, IntegrandFn f, double a, double b, double epsabs,
                   double epsrel, double omega, std::size_t limit) {
  const kestrum_options options{KESTRUM_METHOD_ADAPTIVE, epsabs, epsrel, 21, limit};
  const std::string name = "work_area/m1/" + label + "/limit:" + std::to_string(limit);
  auto own = make_case(name + "/own", f, a, b, options, KESTRUM_OK, 0, omega);
  auto caller =
      make_case(name + "/caller", f, a, b, options, KESTRUM_OK, limit * kRecordBytes, omega);
  for (const auto &c : {own, caller}) {
    benchmark::RegisterBenchmark(c->name.c_str(), [c](benchmark::State &state) {
      time_library(state, c->call, c->trace());
      state.counters["subintervals"] = static_cast<double>(pieces_from_batches(c->trace().batches));
    });
  }
}

}  // namespace

void register_work_area_benchmarks() {
  for (const std::size_t limit : kLimits) {
    register_pair("square", square, 0.0, 1.0, 0.0, 1e-10, 1.0, limit);
    register_pair("sin_w809", scaled_sine, 0.0, 1.0, 1e-10, 0.0, 809, limit);
  }
}

}  // namespace bench

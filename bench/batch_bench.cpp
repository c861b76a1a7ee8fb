// What the batch interface buys: the same narrow peak evaluated by a vectorised batch loop, by
// the same loop kept scalar, and one point at a time behind a per-point function pointer.
#include <string>

#include "benches.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

PointFunction peak_function{peak_point};

void register_rule(int64_t points) {
  const kestrum_options options{KESTRUM_METHOD_ADAPTIVE, 0.0, 1e-10, points, 0};
  const struct {
    const char *label;
    IntegrandFn f;
    void *context;
  } variants[] = {{"vectorised", peak_vectorised, nullptr},
                  {"scalar", peak_scalar, nullptr},
                  {"per_point", per_point, &peak_function}};
  for (const auto &variant : variants) {
    auto c =
        make_case("batch/m1/r" + std::to_string(points) + "/peak/" + variant.label, variant.f, -1.0,
                  1.0, options, KESTRUM_OK, 1024 * KESTRUM_SUBINTERVAL_BYTES, 1.0, variant.context);
    benchmark::RegisterBenchmark(c->name.c_str(), [c](benchmark::State &state) {
      time_library(state, c->call, c->trace());
      state.counters["subintervals"] = static_cast<double>(pieces_from_batches(c->trace().batches));
    });
  }
}

}  // namespace

void register_batch_benchmarks() {
  register_rule(21);
  register_rule(61);
}

}  // namespace bench

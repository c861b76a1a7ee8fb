// Cost per bisection against the number of subintervals (method 1) or leaves (method 2), from 10
// to 10^6: sin(omega x) on [0, 1] to an absolute tolerance of 1e-10, omega chosen for each size. A
// smooth integrand's subinterval count barely moves with the tolerance (the rules are of high
// order), so the frequency sets the size, and the tolerance ends every call with KESTRUM_OK.
#include <cstdint>
#include <string>

#include "benches.h"
#include "floor.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

struct Size {
  const char *label;
  double omega;
  double subintervals;  // about; the area is sized from it
};
constexpr Size kSizes[] = {{"1e1", 97, 10},       {"1e2", 809, 98},        {"1e3", 7890, 999},
                           {"1e4", 99700, 10041}, {"1e5", 830000, 100519}, {"1e6", 7.9e6, 1015855}};

constexpr double kTolerance = 1e-10;
constexpr std::size_t kRecordBytes = KESTRUM_SUBINTERVAL_BYTES;  // method 1: one per subinterval
constexpr std::size_t kSlotBytes = KESTRUM_SLOT_BYTES;  // method 2: one per node ever evaluated

void set_scaling_counters(benchmark::State &state, const Trace &t, double area_bytes_per_piece) {
  const double pieces = static_cast<double>(pieces_from_batches(t.batches));
  const double bisections = pieces - 1;
  state.counters["subintervals"] = pieces;
  state.counters["bisections"] = bisections;
  state.counters["area_bytes_per_subinterval"] = area_bytes_per_piece;
  // The whole call's time over its bisections, from the times per abscissa of time_paired.
  const double points_per_bisection = static_cast<double>(t.points) / bisections;
  state.counters["library_ns_per_bisection"] =
      state.counters["library_ns_per_point"] * points_per_bisection;
  state.counters["floor_ns_per_bisection"] =
      state.counters["floor_ns_per_point"] * points_per_bisection;
}

// Method 1 keeps exactly one record per subinterval; method 2 one slot for each node of its tree,
// which has 2 n - 1 nodes for n leaves.
double area_bytes_per_piece(int32_t method, const Trace &t) {
  if (method == KESTRUM_METHOD_ADAPTIVE) return kRecordBytes;
  return static_cast<double>(kSlotBytes * t.batches) /
         static_cast<double>(pieces_from_batches(t.batches));
}

void register_size(int32_t method, const Size &size) {
  const kestrum_options options{method, kTolerance, 0.0, 21, 0};
  // Room to spare, so that the tolerance and not the area ends every call.
  const auto room = static_cast<std::size_t>(size.subintervals * 1.25 + 64);
  const std::size_t area_bytes =
      method == KESTRUM_METHOD_ADAPTIVE ? room * kRecordBytes : 2 * room * kSlotBytes;
  auto c = make_case("scaling/m" + std::to_string(method) + "/n:" + size.label, scaled_sine, 0.0,
                     1.0, options, KESTRUM_OK, area_bytes, size.omega);
  benchmark::RegisterBenchmark(
      c->name.c_str(),
      [c](benchmark::State &state) {
        const Trace &t = c->trace();
        const kestrum_integrand *integrand = &c->call.integrand;
        time_paired(state, c->call, t,
                    [&] { floor_pieces<kestrum::rules::GaussKronrod<21>>(integrand, t.pieces); });
        set_scaling_counters(state, t, area_bytes_per_piece(c->call.options.method, t));
      })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

void register_scaling_benchmarks() {
  for (const Size &size : kSizes) register_size(KESTRUM_METHOD_ADAPTIVE, size);
  for (const Size &size : kSizes) register_size(KESTRUM_METHOD_EXTRAPOLATING, size);
}

}  // namespace bench

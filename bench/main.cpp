// One binary for every benchmark: ratios to the floor, scaling with the number of subintervals,
// batch against per-point integrands, the work area, method 3 and the oscillatory integrals.
#include <benchmark/benchmark.h>

#include "benches.h"

int main(int argc, char **argv) {
  bench::register_ratio_benchmarks();
  bench::register_cheap_benchmarks();
  bench::register_scaling_benchmarks();
  bench::register_batch_benchmarks();
  bench::register_work_area_benchmarks();
  bench::register_automatic_benchmarks();
  bench::register_oscillatory_benchmarks();
  bench::register_extended_benchmarks();
  bench::register_family_benchmarks();
  bench::register_vector_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

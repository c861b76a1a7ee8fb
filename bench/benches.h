// The benchmark groups of the one binary; main() registers them all.
#pragma once

namespace bench {

void register_ratio_benchmarks();
void register_cheap_benchmarks();
void register_scaling_benchmarks();
void register_batch_benchmarks();
void register_work_area_benchmarks();
void register_automatic_benchmarks();
void register_oscillatory_benchmarks();
void register_extended_benchmarks();
void register_family_benchmarks();
void register_vector_benchmarks();

}  // namespace bench

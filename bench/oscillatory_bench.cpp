// Fourier-type integrals on [0, inf) through the library's internal oscillatory integrator: the
// time of a whole call, with its batches and evaluations as counters. Each case first checks that
// its call ends KESTRUM_OK with the evaluations the case stands for.
#include <cmath>
#include <cstdint>
#include <string>

#include "benches.h"
#include "harness.h"
#include "oscillatory/oscillatory.h"

namespace bench {
namespace {

using kestrum::OscillatingFactor;

void inv_x(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / x[i];
}
void log_inv_sqrt(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::log(x[i]) / std::sqrt(x[i]);
}
void inv_one_plus(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / (1 + x[i]);
}
void decay(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::exp(-x[i]);
}

void register_oscillatory(const std::string &label, IntegrandFn f, OscillatingFactor factor,
                          double frequency, std::uint64_t most_evaluations) {
  const std::string name = "oscillatory/" + label;
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
    const kestrum_integrand integrand{f, nullptr};
    const kestrum::OscillatoryProblem problem{
        &integrand, 0.0,    kestrum::HalfLine::kUpper, factor, frequency, 0.0, 1e-12, 1000,
        0,          nullptr};
    const kestrum::OscillatoryResult checked = kestrum::integrate_oscillatory(problem);
    if (checked.status != KESTRUM_OK) fail(name, "status " + std::to_string(checked.status));
    if (checked.evaluations > most_evaluations) {
      fail(name, std::to_string(checked.evaluations) + " evaluations");
    }
    for (auto _ : state) {
      const kestrum::OscillatoryResult out = kestrum::integrate_oscillatory(problem);
      benchmark::DoNotOptimize(out);
    }
    state.counters["batches"] = static_cast<double>(checked.calls);
    state.counters["points"] = static_cast<double>(checked.evaluations);
    state.counters["time_per_point"] = benchmark::Counter(
        static_cast<double>(checked.evaluations),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  });
}

}  // namespace

void register_oscillatory_benchmarks() {
  for (const double frequency : {1.0, 1000.0}) {
    const std::string w = "/w" + std::to_string(static_cast<int>(frequency));
    register_oscillatory("inv_x_sin" + w, inv_x, OscillatingFactor::kSin, frequency, 330);
    register_oscillatory("log_inv_sqrt_cos" + w, log_inv_sqrt, OscillatingFactor::kCos, frequency,
                         330);
    register_oscillatory("inv_one_plus_sin" + w, inv_one_plus, OscillatingFactor::kSin, frequency,
                         330);
  }
  register_oscillatory("exp_cos/w100", decay, OscillatingFactor::kCos, 100.0, 1000);
}

}  // namespace bench

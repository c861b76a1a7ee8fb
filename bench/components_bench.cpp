// kestrum_integrate_extended with many components or complex values, without a work area (one
// allocation per call). The powers x^alpha_k on [0, 1] for 1,000 exponents alpha_k = 10 k / 999,
// each to its own bound (norm each) at epsrel 1e-10 on one set of abscissae: their evaluations
// against those of the hardest exponent alone, and their time against a loop of 1,000 calls of
// one component each, timed in alternating blocks. The resolvent 1/(x - c - i eps) on [-1, 1],
// c = 0.3 named as a breakpoint, eps = 1e-8, written with the distances: its relative error. Each
// case checks its status and its values first.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "benches.h"
#include "harness.h"

namespace bench {
namespace {

// Rows of x^alpha_k, one per exponent.
struct Powers {
  const double *alphas;
  std::size_t m;
};

void powers(void *context, std::size_t n, const double *x, const double *, const double *,
            double *y) {
  const auto *p = static_cast<const Powers *>(context);
  for (std::size_t k = 0; k < p->m; ++k) {
    for (std::size_t i = 0; i < n; ++i) y[k * n + i] = std::pow(x[i], p->alphas[k]);
  }
}

struct Outcome {
  int32_t status;
  uint64_t evaluations;
};

// One call on the powers alphas[first, first + m), their values and estimates into the vectors.
Outcome integrate_powers(const std::vector<double> &alphas, std::size_t first, std::size_t m,
                         const kestrum_options &options, double *values, double *errors) {
  Powers context{alphas.data() + first, m};
  kestrum_problem problem = kestrum_problem_for(powers, &context, 0.0, 1.0);
  problem.components = m;
  problem.norm = KESTRUM_NORM_EACH;
  kestrum_report report{};
  report.size = sizeof report;
  const int32_t status =
      kestrum_integrate_extended(&problem, &options, values, errors, &report, 0, nullptr);
  return {status, report.evaluations};
}

void register_powers() {
  const std::string name = "extended/components/powers_1000_each";
  benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State &state) {
    constexpr std::size_t kM = 1000;
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 1000};
    std::vector<double> alphas(kM), values(kM), errors(kM);
    for (std::size_t k = 0; k < kM; ++k) alphas[k] = 10.0 * static_cast<double>(k) / 999;
    const Outcome shared = integrate_powers(alphas, 0, kM, options, values.data(), errors.data());
    if (shared.status != KESTRUM_OK) fail(name, "status " + std::to_string(shared.status));
    for (std::size_t k = 0; k < kM; ++k) {
      const double exact = 1 / (1 + alphas[k]);
      if (!(std::fabs(values[k] - exact) <= 1e-10 * exact)) {
        fail(name, "component " + std::to_string(k) + " misses its tolerance");
      }
    }
    uint64_t hardest = 0, alone = 0;
    for (std::size_t k = 0; k < kM; ++k) {
      double value = 0.0, error = 0.0;
      const Outcome one = integrate_powers(alphas, k, 1, options, &value, &error);
      hardest = std::max(hardest, one.evaluations);
      alone += one.evaluations;
    }
    const AlternatingTimes times = time_alternating(
        state,
        [&] {
          benchmark::DoNotOptimize(
              integrate_powers(alphas, 0, kM, options, values.data(), errors.data()));
        },
        [&] {
          for (std::size_t k = 0; k < kM; ++k) {
            benchmark::DoNotOptimize(
                integrate_powers(alphas, k, 1, options, &values[k], &errors[k]));
          }
        });
    state.counters["evaluations"] = static_cast<double>(shared.evaluations);
    state.counters["hardest_alone"] = static_cast<double>(hardest);
    state.counters["evaluations_ratio"] =
        static_cast<double>(shared.evaluations) / static_cast<double>(hardest);
    state.counters["loop_abscissae"] = static_cast<double>(alone);
    state.counters["shared_us_per_call"] = times.first_seconds * 1e6 / times.first_calls;
    state.counters["loop_us"] = times.second_seconds * 1e6 / times.second_calls;
    state.counters["ratio"] =
        (times.first_seconds / times.first_calls) / (times.second_seconds / times.second_calls);
  })->UseManualTime();
}

// 1/(d - i eps), d = x - c: -xb left of c, xa right of it.
constexpr double kPole = 0.3;
constexpr double kWidth = 1e-8;

void resolvent(void *, std::size_t n, const double *x, const double *xa, const double *xb,
               double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double d = x[i] < kPole ? -xb[i] : xa[i];
    const std::complex<double> value = std::complex<double>(d, kWidth) / (d * d + kWidth * kWidth);
    y[2 * i] = value.real();
    y[2 * i + 1] = value.imag();
  }
}

void register_resolvent() {
  const std::string name = "extended/components/resolvent_1e-8";
  benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State &state) {
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-12, 0, 1000};
    const double breakpoint = kPole;
    kestrum_problem problem = kestrum_problem_for(resolvent, nullptr, -1.0, 1.0);
    problem.complex_values = 1;
    problem.distances = 1;
    problem.breakpoint_count = 1;
    problem.breakpoints = &breakpoint;
    // log(1 - z) - log(-1 - z), z = c + i eps, as doubles.
    const std::complex<double> z(kPole, kWidth);
    const std::complex<double> exact = std::log(1.0 - z) - std::log(-1.0 - z);
    kestrum_report report{};
    report.size = sizeof report;
    double value[2] = {0.0, 0.0}, error = 0.0;
    const int32_t status =
        kestrum_integrate_extended(&problem, &options, value, &error, &report, 0, nullptr);
    const double relative =
        std::abs(std::complex<double>(value[0], value[1]) - exact) / std::abs(exact);
    if (!(relative <= 1e-12)) {
      fail(name,
           "status " + std::to_string(status) + ", relative error " + std::to_string(relative));
    }
    for (auto _ : state) {
      double v[2] = {0.0, 0.0}, e = 0.0;
      benchmark::DoNotOptimize(
          kestrum_integrate_extended(&problem, &options, v, &e, nullptr, 0, nullptr));
      benchmark::DoNotOptimize(v);
    }
    state.counters["evaluations"] = static_cast<double>(report.evaluations);
    state.counters["relative_error"] = relative;
    state.counters["estimate"] = error / std::abs(exact);
    state.counters["status"] = status;
  });
}

}  // namespace

void register_component_benchmarks() {
  register_powers();
  register_resolvent();
}

}  // namespace bench

// Several components on one shared set of abscissae: 1,000 components x^alpha_k on [0, 1],
// alpha_k = 10 k / 999, norm EACH, epsrel 1e-10, in a caller's area of
// kestrum_extended_work_size bytes. The case first checks that every component ends within its
// estimate, then reports the evaluations of the vector call beside those of the hardest
// component integrated alone (the target: at most 1.3 times), and the time per call beside a loop
// of one call per component, timed in alternating blocks. And one complex value: the resolvent
// 1/(x - c - i eps) on [-1, 1], c = 0.3 named as a breakpoint, eps = 1e-8, written with the
// distances, at epsrel 1e-12, 1e-6 and 1e-3: its status, evaluations and relative error, checked
// to be OK within epsrel first. And m copies of one f with the oscillating factor on a half-line,
// the shared call beside m single calls.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "benches.h"
#include "harness.h"

namespace bench {
namespace {

constexpr std::size_t kComponents = 1000;

struct Powers {
  std::vector<double> alpha;
};

void powers(void *context, std::size_t n, const double *x, const double *, const double *,
            double *y) {
  const auto &p = *static_cast<const Powers *>(context);
  for (std::size_t k = 0; k < p.alpha.size(); ++k) {
    for (std::size_t i = 0; i < n; ++i) y[k * n + i] = std::pow(x[i], p.alpha[k]);
  }
}

struct Outcome {
  int32_t status;
  uint64_t evaluations;
};

Outcome run(const Powers &p, const kestrum_options &options, std::vector<double> &values,
            std::vector<double> &errors, Area &area) {
  kestrum_problem problem = kestrum_problem_for(powers, const_cast<Powers *>(&p), 0.0, 1.0);
  problem.components = p.alpha.size();
  problem.norm = KESTRUM_NORM_EACH;
  kestrum_report report{};
  report.size = sizeof report;
  const int32_t status = kestrum_integrate_extended(
      &problem, &options, values.data(), errors.data(), &report, area.bytes(), area.data());
  return {status, report.evaluations};
}

void register_powers() {
  const std::string name = "vector/x_alpha_1000_each";
  benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State &state) {
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 1000};
    Powers all;
    for (std::size_t k = 0; k < kComponents; ++k) {
      all.alpha.push_back(10.0 * static_cast<double>(k) / (kComponents - 1));
    }
    kestrum_problem sizing = kestrum_problem_for(powers, &all, 0.0, 1.0);
    sizing.components = kComponents;
    Area area(kestrum_extended_work_size(&sizing, &options));
    std::vector<double> values(kComponents), errors(kComponents);
    const Outcome vector = run(all, options, values, errors, area);
    if (vector.status != KESTRUM_OK) fail(name, "status " + std::to_string(vector.status));
    for (std::size_t k = 0; k < kComponents; ++k) {
      if (!(std::fabs(values[k] - 1 / (all.alpha[k] + 1)) <= errors[k])) {
        fail(name, "component " + std::to_string(k) + " beyond its estimate");
      }
    }
    uint64_t hardest = 0, alone = 0;
    std::vector<Powers> ones;
    for (std::size_t k = 0; k < kComponents; ++k) ones.push_back(Powers{{all.alpha[k]}});
    std::vector<double> v(1), e(1);
    for (const Powers &one : ones) {
      const uint64_t evaluations = run(one, options, v, e, area).evaluations;
      hardest = std::max(hardest, evaluations);
      alone += evaluations;
    }
    // The shared call against a loop of one call per component, in alternating blocks.
    const AlternatingTimes times = time_alternating(
        state,
        [&] {
          benchmark::DoNotOptimize(run(all, options, values, errors, area));
          benchmark::DoNotOptimize(values.data());
        },
        [&] {
          for (const Powers &one : ones) benchmark::DoNotOptimize(run(one, options, v, e, area));
        });
    state.counters["evaluations"] = static_cast<double>(vector.evaluations);
    state.counters["hardest_alone"] = static_cast<double>(hardest);
    state.counters["evaluations_alone"] = static_cast<double>(alone);
    state.counters["shared_ms"] = times.first_seconds * 1e3 / times.first_calls;
    state.counters["loop_ms"] = times.second_seconds * 1e3 / times.second_calls;
    state.counters["ratio"] = static_cast<double>(vector.evaluations) / hardest;
  })->UseManualTime();
}

// 1/(d - i eps), d = x - c: -xb left of c, xa right of it, exact where it is small.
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

// At epsrel 1e-12 the segments' sum passes at once; at looser tolerances the segments' values
// cancel beyond it and the call takes its second pass.
void register_resolvent(const std::string &name, double epsrel) {
  benchmark::RegisterBenchmark(name.c_str(), [name, epsrel](benchmark::State &state) {
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel, 0, 1000};
    const double breakpoint = kPole;
    kestrum_problem problem = kestrum_problem_for(resolvent, nullptr, -1.0, 1.0);
    problem.complex_values = 1;
    problem.distances = 1;
    problem.breakpoint_count = 1;
    problem.breakpoints = &breakpoint;
    Area area(kestrum_extended_work_size(&problem, &options));
    // log(1 - z) - log(-1 - z), z = c + i eps: x - z stays below the real axis on the path.
    const std::complex<double> z(kPole, kWidth);
    const std::complex<double> exact = std::log(1.0 - z) - std::log(-1.0 - z);
    kestrum_report report{};
    report.size = sizeof report;
    double value[2] = {0.0, 0.0}, error = 0.0;
    const int32_t status = kestrum_integrate_extended(&problem, &options, value, &error, &report,
                                                      area.bytes(), area.data());
    const double relative =
        std::abs(std::complex<double>(value[0], value[1]) - exact) / std::abs(exact);
    if (status != KESTRUM_OK || !(relative <= epsrel)) {
      fail(name,
           "status " + std::to_string(status) + ", relative error " + std::to_string(relative));
    }
    for (auto _ : state) {
      double v[2] = {0.0, 0.0}, e = 0.0;
      benchmark::DoNotOptimize(kestrum_integrate_extended(&problem, &options, v, &e, nullptr,
                                                          area.bytes(), area.data()));
      benchmark::DoNotOptimize(v);
    }
    state.counters["evaluations"] = static_cast<double>(report.evaluations);
    state.counters["relative_error"] = relative;
    state.counters["relative_estimate"] = error / std::abs(exact);
    state.counters["status"] = status;
  });
}

// m copies of 1/(1 + x) times sin(10 x) on [0, inf), epsrel 1e-12: the shared call takes the
// single call's every decision, so its evaluations must be the single call's (checked first,
// with the values and estimates, bit for bit); timed beside a loop of m single calls, in
// alternating blocks.
struct Copies {
  std::size_t m;
};

void inverse_one_plus(void *context, std::size_t n, const double *x, const double *, const double *,
                      double *y) {
  const std::size_t m = static_cast<const Copies *>(context)->m;
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / (1 + x[i]);
  for (std::size_t k = 1; k < m; ++k) {
    for (std::size_t i = 0; i < n; ++i) y[k * n + i] = y[i];
  }
}

void register_oscillatory_copies(std::size_t m) {
  const std::string name = "vector/oscillatory_copies_" + std::to_string(m);
  benchmark::RegisterBenchmark(name.c_str(), [name, m](benchmark::State &state) {
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-12, 0, 1000};
    Copies several{m}, one{1};
    const auto problem_of = [](Copies &copies) {
      kestrum_problem problem = kestrum_problem_for(inverse_one_plus, &copies, 0.0, INFINITY);
      problem.components = copies.m;
      problem.oscillation = KESTRUM_OSCILLATION_SIN;
      problem.frequency = 10.0;
      return problem;
    };
    const kestrum_problem shared = problem_of(several), single = problem_of(one);
    Area area(kestrum_extended_work_size(&shared, &options));
    std::vector<double> values(m), errors(m);
    double value = 0.0, error = 0.0;
    kestrum_report shared_report{}, single_report{};
    shared_report.size = single_report.size = sizeof(kestrum_report);
    const int32_t status = kestrum_integrate_extended(
        &shared, &options, values.data(), errors.data(), &shared_report, area.bytes(), area.data());
    kestrum_integrate_extended(&single, &options, &value, &error, &single_report, area.bytes(),
                               area.data());
    bool same = status == KESTRUM_OK && shared_report.evaluations == single_report.evaluations;
    for (std::size_t k = 0; k < m; ++k) same &= values[k] == value && errors[k] == error;
    if (!same) fail(name, "status " + std::to_string(status) + ", not the single call's");
    const AlternatingTimes times = time_alternating(
        state,
        [&] {
          benchmark::DoNotOptimize(kestrum_integrate_extended(
              &shared, &options, values.data(), errors.data(), nullptr, area.bytes(), area.data()));
        },
        [&] {
          for (std::size_t k = 0; k < m; ++k) {
            benchmark::DoNotOptimize(kestrum_integrate_extended(
                &single, &options, &value, &error, nullptr, area.bytes(), area.data()));
          }
        });
    state.counters["evaluations"] = static_cast<double>(shared_report.evaluations);
    state.counters["shared_us"] = times.first_seconds * 1e6 / times.first_calls;
    state.counters["loop_us"] = times.second_seconds * 1e6 / times.second_calls;
  })->UseManualTime();
}

}  // namespace

void register_vector_benchmarks() {
  register_powers();
  register_resolvent("vector/resolvent_1e-8_complex", 1e-12);
  register_resolvent("vector/resolvent_1e-8_complex_at_1e-6", 1e-6);
  register_resolvent("vector/resolvent_1e-8_complex_at_1e-3", 1e-3);
  for (const std::size_t m : {1, 4, 16}) register_oscillatory_copies(m);
}

}  // namespace bench

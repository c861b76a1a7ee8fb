// Several components on one shared set of abscissae: 1,000 components x^alpha_k on [0, 1],
// alpha_k = 10 k / 999, norm EACH, epsrel 1e-10, in a caller's area of
// kestrum_extended_work_size bytes. The case first checks that every component ends within its
// estimate, then reports the evaluations of the vector call beside those of the hardest
// component integrated alone (the target: at most 1.3 times), and the time per call.
#include <cmath>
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
    uint64_t hardest = 0;
    for (std::size_t k = 0; k < kComponents; ++k) {
      Powers one{{all.alpha[k]}};
      std::vector<double> v(1), e(1);
      const Outcome alone = run(one, options, v, e, area);
      if (alone.evaluations > hardest) hardest = alone.evaluations;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(run(all, options, values, errors, area));
      benchmark::DoNotOptimize(values.data());
    }
    state.counters["evaluations"] = static_cast<double>(vector.evaluations);
    state.counters["hardest_alone"] = static_cast<double>(hardest);
    state.counters["ratio"] = static_cast<double>(vector.evaluations) / hardest;
  });
}

}  // namespace

void register_vector_benchmarks() { register_powers(); }

}  // namespace bench

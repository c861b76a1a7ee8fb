// Fourier-type integrals on [0, inf), and a few on the real line, as a caller has them: through
// kestrum_integrate_extended with the oscillating factor given (the callback returns f alone),
// and beside a few of them method 3 through kestrum_integrate on the product written out. The
// time of a whole call, with its batches and evaluations as counters. Each case first checks the
// status and the evaluations it stands for.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "benches.h"
#include "harness.h"

namespace bench {
namespace {

using Function = double (*)(double);

struct Integrand {
  Function f;
  int32_t oscillation;  // for the product: the factor the integrand multiplies in itself
  double frequency;
  uint64_t calls = 0, evaluations = 0;

  static void alone(void *context, std::size_t n, const double *x, const double *, const double *,
                    double *y) {
    auto *self = static_cast<Integrand *>(context);
    ++self->calls;
    self->evaluations += n;
    for (std::size_t i = 0; i < n; ++i) y[i] = self->f(x[i]);
  }
  static void product(void *context, std::size_t n, const double *x, double *y) {
    auto *self = static_cast<Integrand *>(context);
    ++self->calls;
    self->evaluations += n;
    const bool sine = self->oscillation == KESTRUM_OSCILLATION_SIN;
    for (std::size_t i = 0; i < n; ++i) {
      const double wx = self->frequency * x[i];
      y[i] = self->f(x[i]) * (sine ? std::sin(wx) : std::cos(wx));
    }
  }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
const kestrum_options kOptions{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-12, 0, 1000};

kestrum_problem problem_of(Integrand &integrand, double a) {
  kestrum_problem problem{};
  problem.size = sizeof problem;
  problem.evaluate = &Integrand::alone;
  problem.context = &integrand;
  problem.a = a;
  problem.b = kInf;
  problem.components = 1;
  problem.oscillation = integrand.oscillation;
  problem.frequency = integrand.frequency;
  return problem;
}

// The batches and evaluations of the checked call, as the other benchmarks report them.
void counters(benchmark::State &state, const Integrand &checked) {
  Trace trace;
  trace.batches = checked.calls;
  trace.points = checked.evaluations;
  set_call_counters(state, trace);
}

// The factor given: KESTRUM_OK within most_evaluations, in a caller's work area of 1000 pieces,
// on [a, inf) (a = 0 or -inf).
void register_factor(const std::string &label, Function f, int32_t oscillation, double frequency,
                     uint64_t most_evaluations, double a = 0.0) {
  const std::string name = "oscillatory/factor/" + label;
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
    Area area(1000 * KESTRUM_SUBINTERVAL_BYTES);
    Integrand checked{f, oscillation, frequency};
    const kestrum_problem problem = problem_of(checked, a);
    double value = 0.0, error = 0.0;
    const int32_t status = kestrum_integrate_extended(&problem, &kOptions, &value, &error, nullptr,
                                                      area.bytes(), area.data());
    if (status != KESTRUM_OK) fail(name, "status " + std::to_string(status));
    if (checked.evaluations > most_evaluations) {
      fail(name, std::to_string(checked.evaluations) + " evaluations");
    }
    Integrand timed{f, oscillation, frequency};
    const kestrum_problem timed_problem = problem_of(timed, a);
    for (auto _ : state) {
      benchmark::DoNotOptimize(kestrum_integrate_extended(&timed_problem, &kOptions, &value, &error,
                                                          nullptr, area.bytes(), area.data()));
    }
    counters(state, checked);
  });
}

// Method 3 on the product, ending with the given status.
void register_product(const std::string &label, Function f, int32_t oscillation, double frequency,
                      int32_t expected) {
  const std::string name = "oscillatory/product/" + label;
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
    Area area(1000 * KESTRUM_SUBINTERVAL_BYTES);
    Integrand checked{f, oscillation, frequency};
    const kestrum_integrand plain{&Integrand::product, &checked};
    int32_t status = 0;
    kestrum_integrate(&plain, 0.0, kInf, &kOptions, &status, nullptr, area.bytes(), area.data());
    if (status != expected) fail(name, "status " + std::to_string(status));
    Integrand timed{f, oscillation, frequency};
    const kestrum_integrand timed_plain{&Integrand::product, &timed};
    for (auto _ : state) {
      benchmark::DoNotOptimize(kestrum_integrate(&timed_plain, 0.0, kInf, &kOptions, &status,
                                                 nullptr, area.bytes(), area.data()));
    }
    counters(state, checked);
  });
}

double inv_x(double x) { return 1 / x; }
double inv_sqrt(double x) { return 1 / std::sqrt(x); }
double inv_one_plus(double x) { return 1 / (1 + x); }
double log_inv_sqrt(double x) { return std::log(x) / std::sqrt(x); }
double inv_one_plus_x2(double x) { return 1 / (1 + x * x); }
double decay(double x) { return std::exp(-x); }
double x_over_one_plus_x2(double x) { return x / (1 + x * x); }
double decay_inv_sqrt(double x) { return std::exp(-x) / std::sqrt(x); }
double gauss(double x) { return std::exp(-x * x); }

}  // namespace

void register_oscillatory_benchmarks() {
  constexpr int32_t kSin = KESTRUM_OSCILLATION_SIN, kCos = KESTRUM_OSCILLATION_COS;
  for (const double frequency : {1.0, 1000.0}) {
    const std::string w = "/w" + std::to_string(static_cast<int>(frequency));
    register_factor("inv_x_sin" + w, inv_x, kSin, frequency, 330);
    register_factor("inv_sqrt_cos" + w, inv_sqrt, kCos, frequency, 330);
    register_factor("inv_one_plus_sin" + w, inv_one_plus, kSin, frequency, 330);
    register_factor("log_inv_sqrt_cos" + w, log_inv_sqrt, kCos, frequency, 330);
    register_factor("inv_one_plus_x2_sin" + w, inv_one_plus_x2, kSin, frequency, 330);
    register_factor("exp_inv_sqrt_cos" + w, decay_inv_sqrt, kCos, frequency, 330);
  }
  register_factor("x_over_one_plus_x2_sin/w10", x_over_one_plus_x2, kSin, 10.0, 330);
  register_factor("inv_one_plus_x2_cos/w20", inv_one_plus_x2, kCos, 20.0, 1000);
  for (const double frequency : {1.0, 10.0, 100.0}) {
    const std::string w = "/w" + std::to_string(static_cast<int>(frequency));
    register_factor("exp_cos" + w, decay, kCos, frequency, 1000);
    register_product("exp_cos" + w, decay, kCos, frequency, KESTRUM_OK);
  }
  // Oscillating tails that method 3 sums between sign changes, with no factor given.
  register_product("inv_x_sin/w1", inv_x, kSin, 1.0, KESTRUM_OK);
  register_product("inv_one_plus_sin/w1", inv_one_plus, kSin, 1.0, KESTRUM_OK);
  register_product("inv_sqrt_cos/w1", inv_sqrt, kCos, 1.0, KESTRUM_OK);
  register_product("inv_one_plus_x2_cos/w20", inv_one_plus_x2, kCos, 20.0, KESTRUM_LIMIT_REACHED);
  register_product("exp_inv_sqrt_cos/w100", decay_inv_sqrt, kCos, 100.0, KESTRUM_OK);
  register_factor("exp_inv_sqrt_cos/w100", decay_inv_sqrt, kCos, 100.0, 330);
  // The real line, as its two halves.
  register_factor("line/inv_one_plus_x2_cos/w1", inv_one_plus_x2, kCos, 1.0, 600, -kInf);
  register_factor("line/inv_x_sin/w1", inv_x, kSin, 1.0, 600, -kInf);
  register_factor("line/gauss_cos/w2", gauss, kCos, 2.0, 800, -kInf);
}

}  // namespace bench

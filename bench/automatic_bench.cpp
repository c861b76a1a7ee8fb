// Method 3 beside its floor on cheap integrands that end in its first phase, without a work
// area. Its floor replays the call's batches: it forms the same abscissae with one product and
// one sum each from their stored positions in the range, calls the same callback with the same
// batch sizes and forms one weighted sum per batch, which is what any implementation of a rule
// with stored nodes and weights must do. The ratio is what the driver adds: the transformation's
// bookkeeping, the error estimate, the tests and the outputs.
#include <cmath>
#include <string>
#include <vector>

#include "benches.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

// The batches of one call: their sizes and, for each abscissa, its position (x - a) / (b - a).
struct Batches {
  std::vector<std::size_t> sizes;
  std::vector<double> positions;
  std::size_t largest = 0;
  kestrum_integrand inner{};
  double a = 0.0, b = 1.0;
};

void record_batch(void *context, std::size_t n, const double *x, double *y) {
  auto *batches = static_cast<Batches *>(context);
  batches->sizes.push_back(n);
  if (n > batches->largest) batches->largest = n;
  for (std::size_t i = 0; i < n; ++i) {
    batches->positions.push_back((x[i] - batches->a) / (batches->b - batches->a));
  }
  batches->inner.evaluate(batches->inner.context, n, x, y);
}

void register_automatic(const std::string &label, IntegrandFn f, double a, double b) {
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 1000};
  auto c = make_case("ratio/m3/" + label, f, a, b, options, KESTRUM_OK);
  benchmark::RegisterBenchmark(c->name.c_str(), [c](benchmark::State &state) {
    const Trace &t = c->trace();
    Batches batches;
    batches.inner = c->call.integrand;
    batches.a = c->call.a;
    batches.b = c->call.b;
    const kestrum_integrand recorded{record_batch, &batches};
    int32_t status = 0;
    kestrum_integrate(&recorded, c->call.a, c->call.b, &c->call.options, &status, nullptr, 0,
                      nullptr);
    // Weights of the size of trapezoidal ones; their values do not change the floor's work.
    const std::vector<double> weights(batches.positions.size(), 1.0 / 64);
    std::vector<double> x(batches.largest), y(batches.largest);
    const kestrum_integrand *integrand = &c->call.integrand;
    const double start = c->call.a, span = c->call.b - c->call.a;
    time_paired(state, c->call, t, [&] {
      std::size_t next = 0;
      for (const std::size_t n : batches.sizes) {
        for (std::size_t i = 0; i < n; ++i) x[i] = start + span * batches.positions[next + i];
        integrand->evaluate(integrand->context, n, x.data(), y.data());
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += weights[next + i] * y[i];
        benchmark::DoNotOptimize(sum);
        next += n;
      }
    });
  })->UseManualTime();
}

}  // namespace

void register_automatic_benchmarks() {
  register_automatic("square", square, 0.0, 1.0);
  register_automatic("sine", sine, 0.0, M_PI);
}

}  // namespace bench

// Method 3 beside its floor on cheap integrands, without a work area. The floor replays the
// call's batches with the rule work that no implementation can avoid. A batch that is a whole
// 21-point Gauss-Kronrod application is replayed as in the other methods' floors (floor.h). Any
// other batch, a level of the transformed trapezoidal rule, is replayed from the stored
// positions of its abscissae in the range: one product and one sum form each abscissa, the
// callback gets the same batch, and two weighted sums (of f and of |f|) are formed, which is
// what a rule with stored nodes and weights must do. The ratio is what the driver adds.
#include <cmath>
#include <string>
#include <vector>

#include "benches.h"
#include "floor.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

using Rule21 = kestrum::rules::GaussKronrod<21>;

// The batches of one call, in order.
struct Batch {
  std::size_t n;
  std::size_t first;  // of its positions
  bool kronrod;       // a whole 21-point application on mid +- h
  double mid, h;
};

struct Recording {
  std::vector<Batch> batches;
  std::vector<double> positions;  // (x - a) / (b - a) of every abscissa
  std::size_t largest = 0;
  kestrum_integrand inner{};
  double a = 0.0, b = 1.0;
};

// Whether the batch is a 21-point application on mid +- h, mid its last abscissa. The half-length
// is tried as the range's and as the one its first abscissa implies, which may differ from the
// driver's by an ulp.
bool is_kronrod_application(std::size_t n, const double *x, double range_h, double &mid,
                            double &h) {
  constexpr std::size_t kPoints = 2 * Rule21::n + 1;
  if (n != kPoints) return false;
  mid = x[n - 1];
  for (const double candidate : {range_h, (x[0] - mid) / Rule21::nodes[0]}) {
    double expected[kPoints];
    kestrum::rules::fill_abscissae<Rule21>(mid, candidate, expected);
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) same = same && expected[i] == x[i];
    if (same) {
      h = candidate;
      return true;
    }
  }
  return false;
}

void record_batch(void *context, std::size_t n, const double *x, double *y) {
  auto *recording = static_cast<Recording *>(context);
  Batch batch{n, recording->positions.size(), false, 0.0, 0.0};
  batch.kronrod =
      is_kronrod_application(n, x, (recording->b - recording->a) * 0.5, batch.mid, batch.h);
  recording->batches.push_back(batch);
  if (n > recording->largest) recording->largest = n;
  for (std::size_t i = 0; i < n; ++i) {
    recording->positions.push_back((x[i] - recording->a) / (recording->b - recording->a));
  }
  recording->inner.evaluate(recording->inner.context, n, x, y);
}

void register_automatic(const std::string &label, IntegrandFn f, double a, double b) {
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 1000};
  auto c = make_case("ratio/m3/" + label, f, a, b, options, KESTRUM_OK);
  benchmark::RegisterBenchmark(c->name.c_str(), [c](benchmark::State &state) {
    const Trace &t = c->trace();
    Recording recording;
    recording.inner = c->call.integrand;
    recording.a = c->call.a;
    recording.b = c->call.b;
    const kestrum_integrand recorded{record_batch, &recording};
    int32_t status = 0;
    kestrum_integrate(&recorded, c->call.a, c->call.b, &c->call.options, &status, nullptr, 0,
                      nullptr);
    // Weights as small as trapezoidal ones; their values do not change the floor's work.
    const std::vector<double> weights(recording.positions.size(), 1.0 / 64);
    std::vector<double> x(recording.largest), y(recording.largest);
    const kestrum_integrand *integrand = &c->call.integrand;
    const double start = c->call.a, span = c->call.b - c->call.a;
    time_paired(state, c->call, t, [&] {
      for (const Batch &batch : recording.batches) {
        if (batch.kronrod) {
          floor_application<Rule21>(integrand, batch.mid, batch.h);
          continue;
        }
        const double *position = &recording.positions[batch.first];
        const double *weight = &weights[batch.first];
        for (std::size_t i = 0; i < batch.n; ++i) x[i] = start + span * position[i];
        integrand->evaluate(integrand->context, batch.n, x.data(), y.data());
        double sum = 0.0, abs_sum = 0.0;
        for (std::size_t i = 0; i < batch.n; ++i) {
          sum += weight[i] * y[i];
          abs_sum += weight[i] * std::fabs(y[i]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(abs_sum);
      }
    });
    std::size_t kronrod = 0;
    for (const Batch &batch : recording.batches) kronrod += batch.kronrod ? 1 : 0;
    state.counters["kronrod_batches"] = static_cast<double>(kronrod);
  })->UseManualTime();
}

}  // namespace

void register_automatic_benchmarks() {
  register_automatic("square", square, 0.0, 1.0);
  register_automatic("sine", sine, 0.0, M_PI);
}

}  // namespace bench

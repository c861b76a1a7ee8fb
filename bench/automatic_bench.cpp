// Method 3 beside its floor on cheap integrands, one case for each of its phases and range
// classes, without a work area. The floor replays the call's batches from the abscissae the call
// handed to the callback, stored beforehand, so that forming them (through a change of variable
// or not) counts as the library's work: the callback gets the same batches, and each batch's
// sums are formed as any implementation must: the four rule sums of each 21-point application of
// bisection, two weighted sums (of f and of |f|) for a level of the trapezoidal rule. The first
// application on a finite range is replayed as in the other methods' floors (floor.h). The ratio
// is what the driver adds.
//
// Beside them, exp(-x^2) on the real line by methods 3 and 2 in alternation: the time per
// evaluation of one over the other.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "benches.h"
#include "floor.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

using Rule21 = kestrum::rules::GaussKronrod<21>;
constexpr std::size_t kPoints = 2 * Rule21::n + 1;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The batches of one call, in order.
struct Batch {
  std::size_t n;
  std::size_t first;  // of its abscissae
  bool kronrod;       // a whole 21-point application on mid +- h (the first application)
  bool rule;          // whole 21-point applications of bisection, n / 21 of them
  double mid, h;
};

struct Recording {
  std::vector<Batch> batches;
  std::vector<double> abscissae;
  std::size_t largest = 0;
  kestrum_integrand inner{};
  double a = 0.0, b = 1.0;
};

// Whether the batch is a 21-point application on mid +- h, mid its last abscissa. The half-length
// is tried as the range's and as the one its first abscissa implies, which may differ from the
// driver's by an ulp.
bool is_kronrod_application(std::size_t n, const double *x, double range_h, double &mid,
                            double &h) {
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
  Batch batch{n, recording->abscissae.size(), false, false, 0.0, 0.0};
  if (recording->batches.empty() && std::isfinite(recording->b - recording->a)) {
    batch.kronrod =
        is_kronrod_application(n, x, (recording->b - recording->a) * 0.5, batch.mid, batch.h);
  }
  recording->batches.push_back(batch);
  if (n > recording->largest) recording->largest = n;
  recording->abscissae.insert(recording->abscissae.end(), x, x + n);
  recording->inner.evaluate(recording->inner.context, n, x, y);
}

// Bisection's batches are the last ones, each a whole number of 21-point applications; the
// levels before them have other sizes. (A last level of a multiple of 21 points would count as
// rule work too, which only raises the floor.)
void mark_rule_batches(std::vector<Batch> &batches) {
  for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch) {
    if (batch->kronrod || batch->n % kPoints != 0) break;
    batch->rule = true;
  }
}

// One call's batches replayed: the stored abscissae, the callback, the sums.
void replay(const Recording &recording, const kestrum_integrand *integrand, std::vector<double> &x,
            std::vector<double> &y) {
  constexpr double kWeight = 1.0 / 64;  // as small as a trapezoidal weight; its value is no work
  for (const Batch &batch : recording.batches) {
    if (batch.kronrod) {
      floor_application<Rule21>(integrand, batch.mid, batch.h);
      continue;
    }
    const double *stored = &recording.abscissae[batch.first];
    for (std::size_t i = 0; i < batch.n; ++i) x[i] = stored[i];
    integrand->evaluate(integrand->context, batch.n, x.data(), y.data());
    if (batch.rule) {
      for (std::size_t k = 0; k < batch.n; k += kPoints) {
        const kestrum::rules::RuleSums sums = kestrum::rules::sum_rule<Rule21>(&y[k], nullptr);
        benchmark::DoNotOptimize(sums);
      }
      continue;
    }
    double sum = 0.0, abs_sum = 0.0;
    for (std::size_t i = 0; i < batch.n; ++i) {
      sum += kWeight * y[i];
      abs_sum += kWeight * std::fabs(y[i]);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(abs_sum);
  }
}

const kestrum_options kAutomatic{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 1000};

void register_automatic(const std::string &label, IntegrandFn f, double a, double b) {
  auto c = make_case("ratio/m3/" + label, f, a, b, kAutomatic, KESTRUM_OK);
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
    mark_rule_batches(recording.batches);
    std::vector<double> x(recording.largest), y(recording.largest);
    const kestrum_integrand *integrand = &c->call.integrand;
    time_paired(state, c->call, t, [&] { replay(recording, integrand, x, y); });
    std::size_t rule = 0;
    for (const Batch &batch : recording.batches) rule += batch.rule ? 1 : 0;
    state.counters["bisection_batches"] = static_cast<double>(rule);
    state.counters["largest_batch"] = static_cast<double>(recording.largest);
  })->UseManualTime();
}

// Methods 3 and 2 on the same call in alternation: the time per evaluation of method 3 over
// method 2's, and each one's own figures.
void register_against_method_2(const std::string &label, IntegrandFn f, double a, double b) {
  const kestrum_options extrapolating{KESTRUM_METHOD_EXTRAPOLATING, 0.0, 1e-10, 0, 1000};
  auto automatic = make_case("m3_over_m2/" + label, f, a, b, kAutomatic, KESTRUM_OK);
  auto other = make_case("m3_over_m2/" + label + "/m2", f, a, b, extrapolating, KESTRUM_OK);
  benchmark::RegisterBenchmark(automatic->name.c_str(), [automatic,
                                                         other](benchmark::State &state) {
    const Trace &three = automatic->trace();
    const Trace &two = other->trace();
    const AlternatingTimes times = time_alternating(
        state, [&] { run_call(automatic->call); }, [&] { run_call(other->call); });
    const double three_ns = times.first_seconds * 1e9 / times.first_calls;
    const double two_ns = times.second_seconds * 1e9 / times.second_calls;
    state.counters["m3_points"] = static_cast<double>(three.points);
    state.counters["m2_points"] = static_cast<double>(two.points);
    state.counters["m3_ns_per_call"] = three_ns;
    state.counters["m2_ns_per_call"] = two_ns;
    state.counters["m3_ns_per_point"] = three_ns / static_cast<double>(three.points);
    state.counters["m2_ns_per_point"] = two_ns / static_cast<double>(two.points);
    state.counters["ratio_per_point"] =
        (three_ns / static_cast<double>(three.points)) / (two_ns / static_cast<double>(two.points));
  })->UseManualTime();
}

}  // namespace

void register_automatic_benchmarks() {
  // The first application, which ends the call.
  register_automatic("first/square", square, 0.0, 1.0);
  register_automatic("first/sine", sine, 0.0, M_PI);
  // The levels after the first application on a finite range, and alone on infinite ones.
  register_automatic("levels/finite/inverse_sqrt", inverse_sqrt, 0.0, 1.0);
  register_automatic("levels/half_line/inverse_square", inverse_square, 0.0, kInf);
  register_automatic("levels/real_line/lorentz", lorentz, -kInf, kInf);
  // Bisection: of x from the first application (a peak), of t after the levels on the line.
  register_automatic("bisection/peak", peak_at_03, 0.0, 1.0);
  register_automatic("bisection/real_line/lorentz_at_5", lorentz_at_5, -kInf, kInf);
  register_against_method_2("gaussian_line", gaussian, -kInf, kInf);
}

}  // namespace bench

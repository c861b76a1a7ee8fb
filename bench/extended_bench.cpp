// kestrum_integrate_extended. With one real component and no breakpoints or distances it must
// sample what kestrum_integrate with method 3 samples, at no more than 1.2 times its time: the two
// calls are timed in alternating blocks, in a caller's work area, and the ratio reported. The
// problems that the breakpoints and the distances are for report their evaluations and their
// relative error against the closed form; the case checks its status and its value first.
#include <cmath>
#include <string>
#include <vector>

#include "benches.h"
#include "harness.h"
#include "integrands.h"

namespace bench {
namespace {

// A sharp peak at 0.3, so that method 3 bisects.
void peak(void *, std::size_t n, const double *x, double *y) {
  // At x = 0.3 the value is 1/1e-6 = 1e6, and 0.001 away on either side it has already halved to
  // 5e5.
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / ((x[i] - 0.3) * (x[i] - 0.3) + 1e-6);
}

// 1/sqrt(x): method 3's levels.
void end_singular(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / std::sqrt(x[i]);
}

// The extended callback of a plain integrand.
void forward(void *context, std::size_t n, const double *x, const double *, const double *,
             double *y) {
  // The context is the plain integrand itself, whose own context is handed on in turn. The two
  // distance arrays are ignored, so the inner callback sees the same arguments as in a direct
  // call.
  const auto *inner = static_cast<const kestrum_integrand *>(context);
  inner->evaluate(inner->context, n, x, y);
}

struct Counting {
  std::size_t calls = 0, points = 0;
};

void register_one_component(const std::string &label, IntegrandFn f, double a, double b) {
  const std::string name = "extended/m1/" + label;
  // Captures by value, because the benchmark runs after this function has returned and its
  // parameters are gone.
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 1000};
    // Room for 1000 subintervals, matching the limit of 1000 in the options. Both entries use this
    // one area, which works because their calls take turns and never overlap.
    Area area(1000 * KESTRUM_SUBINTERVAL_BYTES);
    const kestrum_integrand plain{f, nullptr};
    // The problem keeps a pointer to plain, which must therefore outlive every call below. The
    // cast only fits the non-const context parameter; forward reads it as const.
    kestrum_problem problem =
        kestrum_problem_for(forward, const_cast<kestrum_integrand *>(&plain), a, b);
    const Call call{plain, a, b, options, area.bytes(), area.data()};
    const Trace t = checked_trace(name, call, KESTRUM_OK);
    kestrum_report report{};
    report.size = sizeof report;
    double value = 0.0, error = 0.0;
    const int32_t status = kestrum_integrate_extended(&problem, &options, &value, &error, &report,
                                                      area.bytes(), area.data());
    // Compared before any timing, since the ratio measures the entry's overhead only if both calls
    // do the same sampling. Status, number of batches and number of points are compared, not the
    // values.
    if (status != t.status || report.calls != t.batches || report.evaluations != t.points) {
      fail(name, "the extended entry's batches differ from kestrum_integrate's");
    }
    // The order of the two lambdas matters: the first fills first_seconds and first_calls
    // (extended), the second the other pair (plain). Swapping them would invert the ratio.
    const AlternatingTimes times = time_alternating(
        state,
        [&] {
          double v = 0.0, e = 0.0;
          benchmark::DoNotOptimize(kestrum_integrate_extended(&problem, &options, &v, &e, nullptr,
                                                              area.bytes(), area.data()));
          benchmark::DoNotOptimize(v);
        },
        [&] { run_call(call); });
    // Total seconds over total calls, in nanoseconds: 0.002 s over 1000 calls gives 2000 ns.
    const double extended_ns = times.first_seconds * 1e9 / times.first_calls;
    const double plain_ns = times.second_seconds * 1e9 / times.second_calls;
    state.counters["points"] = static_cast<double>(t.points);
    state.counters["extended_ns_per_call"] = extended_ns;
    state.counters["plain_ns_per_call"] = plain_ns;
    state.counters["ratio"] = extended_ns / plain_ns;
  })->UseManualTime();
}

// f(x, xa, xb) of the problems below.
using Function = double (*)(double x, double xa, double xb);

// exact must not be 0, because the relative error divides by it. f may use xa and xb only if
// distances is true; otherwise it receives 0 for both.
struct Problem {
  const char *label;
  Function f;
  double a, b;
  std::vector<double> breakpoints;
  bool distances;
  double exact;
};

void evaluate_problem(void *context, std::size_t n, const double *x, const double *xa,
                      const double *xb, double *y) {
  // The context points to a variable holding the function pointer, not to the function, as a
  // function pointer does not portably convert to void *.
  const auto f = *static_cast<const Function *>(context);
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = f(x[i], xa == nullptr ? 0.0 : xa[i], xb == nullptr ? 0.0 : xb[i]);
  }
}

void register_problem(const Problem &p) {
  const std::string name = std::string("extended/problem/") + p.label;
  // p is captured by copy: the array it comes from is local to the registering function. The
  // problem's context and breakpoints then point into that copy, which lives as long as the
  // lambda.
  benchmark::RegisterBenchmark(name.c_str(), [p, name](benchmark::State &state) {
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 2e-14, 0, 1000};
    kestrum_problem problem =
        kestrum_problem_for(evaluate_problem, const_cast<Function *>(&p.f), p.a, p.b);
    problem.distances = p.distances ? 1 : 0;
    problem.breakpoint_count = p.breakpoints.size();
    problem.breakpoints = p.breakpoints.data();
    Area area(1000 * KESTRUM_SUBINTERVAL_BYTES);
    kestrum_report report{};
    report.size = sizeof report;
    double value = 0.0, error = 0.0;
    const int32_t status = kestrum_integrate_extended(&problem, &options, &value, &error, &report,
                                                      area.bytes(), area.data());
    const double relative = std::fabs(value - p.exact) / std::fabs(p.exact);
    // Written as a negated <= so that a NaN value fails too. The bound, 1e-14, is half the 2e-14
    // requested in the options.
    if (status != KESTRUM_OK || !(relative <= 1e-14)) {
      fail(name,
           "status " + std::to_string(status) + ", relative error " + std::to_string(relative));
    }
    // Only the repeated calls are timed; the checked call above supplies the counters.
    for (auto _ : state) {
      double v = 0.0, e = 0.0;
      benchmark::DoNotOptimize(kestrum_integrate_extended(&problem, &options, &v, &e, nullptr,
                                                          area.bytes(), area.data()));
      benchmark::DoNotOptimize(v);
    }
    state.counters["evaluations"] = static_cast<double>(report.evaluations);
    state.counters["relative_error"] = relative;
    state.counters["status"] = status;
  });
}

}  // namespace

void register_extended_benchmarks() {
  register_one_component("square", square, 0.0, 1.0);
  register_one_component("end_singular", end_singular, 0.0, 1.0);
  register_one_component("peak", peak, 0.0, 1.0);
  const double third = 1.0 / 3;
  // The closed forms use the same doubles as the breakpoints, so rounding 1/3 adds no error of its
  // own. For floor(3x) the pieces are 0, 1 and 2, giving 1/3 + 2/3 = 1; for ceil(3x), 1/3 + 2/3 +
  // 1 = 2. In the pole case, xb is the distance to 0.3 on its left and xa on its right, which
  // avoids the cancellation in x - 0.3.
  const Problem problems[] = {
      {"pole_at_breakpoint_with_distances",
       [](double x, double xa, double xb) { return 1 / std::sqrt(x < 0.3 ? xb : xa); },
       0,
       1,
       {0.3},
       true,
       2 * (std::sqrt(0.3) + std::sqrt(0.7))},
      {"kink_at_breakpoint",
       [](double x, double, double) { return std::fabs(x - 1.0 / 3); },
       0,
       1,
       {third},
       false,
       (third * third + (1 - third) * (1 - third)) / 2},
      // 0 on all of [0, 1/3]: a segment 0 at every sample beside segments that are not.
      {"floor_3x_two_breakpoints",
       [](double x, double, double) { return std::floor(3 * x); },
       0,
       1,
       {third, 2 * third},
       false,
       (2 * third - third) + 2 * (1 - 2 * third)},
      {"ramp_from_breakpoint",
       [](double x, double, double) { return std::fmax(0.0, x - 0.6); },
       0,
       1,
       {0.6},
       false,
       (1 - 0.6) * (1 - 0.6) / 2},
      {"step_down_at_breakpoint",
       [](double x, double, double) { return x < 0.55 ? 2.0 : 0.0; },
       0,
       1,
       {0.55},
       false,
       2 * 0.55},
      {"ceil_3x_two_breakpoints",
       [](double x, double, double) { return std::ceil(3 * x); },
       0,
       1,
       {third, 2 * third},
       false,
       third + 2 * (2 * third - third) + 3 * (1 - 2 * third)},
      {"chebyshev_with_distances",
       [](double, double xa, double xb) { return 1 / std::sqrt(xa * xb); },
       -1,
       1,
       {},
       true,
       M_PI},
      {"end_power_08_with_distances",
       [](double, double, double xb) { return std::pow(xb, -0.8); },
       0,
       1,
       {},
       true,
       1 / (1 - 0.8)},
  };
  for (const Problem &p : problems) register_problem(p);
}

}  // namespace bench

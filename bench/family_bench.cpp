// Families against loops of single calls, in C++: 10^4 Gaussians exp(-a x^2) on the real line,
// a log-spaced in [0.1, 10], epsrel 1e-12, 10^5 powers x^p on [0, 1], p in [-0.9, 5], 10^4
// Fourier integrals of 1/(1 + x) sin(w x) on [0, inf), w log-spaced in [1, 1000], and 10^3
// integrals of 8 moments x^c e^(-p x) on [0, inf). Both
// sides use the same batch integrand and kestrum.hpp; the family is one integrate_many call, the
// loop one kestrum::integrate per integral in a reused workspace. Each case first checks that the
// family's results equal the loop's bit for bit and that its evaluations add up to the loop's,
// then times the two in alternating blocks; the counters give both times, the ratio and the
// callback calls of each.
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "benches.h"
#include "harness.h"
#include "kestrum.hpp"

namespace bench {
namespace {

struct Sweep {
  const char *label;
  std::size_t count;
  double from, to;  // the parameter's range
  bool log_spaced;
  double a, b;  // every integral's limits
  double epsrel;
  int rounds;  // alternating rounds timed
  // With a factor, the parameter is each integral's frequency and the integrand 1/(1 + x).
  int32_t oscillation = KESTRUM_OSCILLATION_NONE;
};

std::vector<double> parameters(const Sweep &s) {
  std::vector<double> p(s.count);
  for (std::size_t k = 0; k < s.count; ++k) {
    const double t = s.count == 1 ? 0.0 : static_cast<double>(k) / static_cast<double>(s.count - 1);
    p[k] = s.log_spaced ? s.from * std::pow(s.to / s.from, t) : s.from + (s.to - s.from) * t;
  }
  return p;
}

// The integrand of a sweep at x for parameter p.
double value(const Sweep &s, double p, double x) {
  if (s.oscillation != KESTRUM_OSCILLATION_NONE) return 1.0 / (1.0 + x);
  return s.log_spaced ? std::exp(-p * x * x) : std::pow(x, p);
}

// What both sides of a family benchmark report: the family's size and outcome, and the times and
// callback calls of the family and of the loop.
struct Outcome {
  std::size_t integrals, ok, evaluations, family_calls, loop_calls;
};

void report(benchmark::State &state, const AlternatingTimes &times, const Outcome &o) {
  const double family_ms = times.first_seconds * 1e3 / times.first_calls;
  const double loop_ms = times.second_seconds * 1e3 / times.second_calls;
  state.counters["integrals"] = static_cast<double>(o.integrals);
  state.counters["ok"] = static_cast<double>(o.ok);
  state.counters["evaluations"] = static_cast<double>(o.evaluations);
  state.counters["family_calls"] = static_cast<double>(o.family_calls);
  state.counters["loop_calls"] = static_cast<double>(o.loop_calls);
  state.counters["family_ms"] = family_ms;
  state.counters["loop_ms"] = loop_ms;
  state.counters["ratio"] = family_ms / loop_ms;
}

void register_sweep(const Sweep &s) {
  const std::string name = std::string("family/") + s.label;
  benchmark::RegisterBenchmark(
      name.c_str(),
      [s, name](benchmark::State &state) {
        const std::vector<double> p = parameters(s);
        const std::vector<double> a(s.count, s.a), b(s.count, s.b);
        const kestrum::options opts{.epsrel = s.epsrel, .oscillation = s.oscillation};
        const auto with_frequency = [&](std::size_t k) {
          kestrum::options one = opts;
          one.frequency = p[k];
          return one;
        };
        const bool factor = s.oscillation != KESTRUM_OSCILLATION_NONE;
        const auto family_f = [&](std::span<const double> x, std::span<const std::uint64_t> index,
                                  std::span<double> y) {
          for (std::size_t i = 0; i < x.size(); ++i) y[i] = value(s, p[index[i]], x[i]);
        };
        kestrum::workspace ws(opts.interval_limit);
        std::vector<kestrum::result> family(s.count), single(s.count);
        std::size_t loop_calls = 0, family_calls = 0;
        const auto run_loop = [&] {
          loop_calls = 0;
          for (std::size_t k = 0; k < s.count; ++k) {
            const double pk = p[k];
            single[k] = kestrum::integrate(
                [&](std::span<const double> x, std::span<double> y) {
                  for (std::size_t i = 0; i < x.size(); ++i) y[i] = value(s, pk, x[i]);
                },
                a[k], b[k], factor ? with_frequency(k) : opts, ws);
            loop_calls += single[k].calls;
          }
        };
        const auto run_family = [&] {
          family_calls = factor ? kestrum::integrate_many(family_f, a, b, family, opts, p).calls
                                : kestrum::integrate_many(family_f, a, b, family, opts).calls;
        };
        run_loop();
        run_family();
        std::size_t family_points = 0, loop_points = 0, ok = 0;
        for (std::size_t k = 0; k < s.count; ++k) {
          if (family[k].status != single[k].status ||
              family[k].evaluations != single[k].evaluations ||
              std::memcmp(&family[k].value, &single[k].value, sizeof(double)) != 0 ||
              std::memcmp(&family[k].abserr, &single[k].abserr, sizeof(double)) != 0) {
            fail(name, "integral " + std::to_string(k) + " differs from its single call");
          }
          family_points += family[k].evaluations;
          loop_points += single[k].evaluations;
          ok += single[k].status == KESTRUM_OK ? 1 : 0;
        }
        if (family_points != loop_points) fail(name, "the evaluations do not add up");
        report(state, time_alternating(state, run_family, run_loop),
               {s.count, ok, family_points, family_calls, loop_calls});
      })
      ->UseManualTime()
      ->Iterations(s.rounds);
}

// A family of m components: K integrals of the moments x^c e^(-p x), c = 0 to m - 1, on
// [0, inf), p log-spaced in [0.5, 5], as kestrum::components(m, f) on both sides; the loop is
// one extended call per integral in a reused workspace. Checked and timed as the sweeps are;
// batch_limit 0 is the default (64 integrals in flight), 1024 keeps 16 in flight.
void register_moments(std::size_t count, std::size_t m, double epsrel, uint64_t batch_limit,
                      int rounds) {
  const std::string name = "family/moments/m" + std::to_string(m) + "/" + std::to_string(count) +
                           "/limit" + std::to_string(batch_limit);
  benchmark::RegisterBenchmark(
      name.c_str(),
      [count, m, epsrel, batch_limit, name](benchmark::State &state) {
        const std::vector<double> p =
            parameters({"", count, 0.5, 5.0, true, 0.0, INFINITY, epsrel, 0});
        const std::vector<double> a(count, 0.0), b(count, INFINITY);
        const kestrum::options opts{.epsrel = epsrel};
        // The m moments at abscissa i of a batch of n, into its m rows.
        const auto moments = [m](double pk, std::span<const double> x, std::size_t i,
                                 std::span<double> y) {
          double term = std::exp(-pk * x[i]);
          for (std::size_t c = 0; c < m; ++c, term *= x[i]) y[c * x.size() + i] = term;
        };
        const auto family_f = [&](std::span<const double> x, std::span<const std::uint64_t> index,
                                  std::span<double> y) {
          for (std::size_t i = 0; i < x.size(); ++i) moments(p[index[i]], x, i, y);
        };
        kestrum::workspace ws(opts.interval_limit);
        std::vector<kestrum::components_result> family(count), single(count);
        std::size_t loop_calls = 0, family_calls = 0;
        const auto run_loop = [&] {
          loop_calls = 0;
          for (std::size_t k = 0; k < count; ++k) {
            const double pk = p[k];
            single[k] = kestrum::integrate(
                kestrum::components(m,
                                    [&](std::span<const double> x, std::span<double> y) {
                                      for (std::size_t i = 0; i < x.size(); ++i) {
                                        moments(pk, x, i, y);
                                      }
                                    }),
                a[k], b[k], opts, ws);
            loop_calls += single[k].calls;
          }
        };
        const auto run_family = [&] {
          family_calls = kestrum::integrate_many(kestrum::components(m, family_f), a, b,
                                                 std::span<kestrum::components_result>(family),
                                                 opts, batch_limit)
                             .calls;
        };
        run_loop();
        run_family();
        std::size_t points = 0, ok = 0;
        for (std::size_t k = 0; k < count; ++k) {
          const auto same = [m](const std::vector<double> &u, const std::vector<double> &v) {
            return u.size() == m && v.size() == m &&
                   std::memcmp(u.data(), v.data(), m * sizeof(double)) == 0;
          };
          if (family[k].status != single[k].status ||
              family[k].evaluations != single[k].evaluations ||
              !same(family[k].value, single[k].value) ||
              !same(family[k].abserr, single[k].abserr) ||
              std::memcmp(&family[k].error_norm, &single[k].error_norm, sizeof(double)) != 0) {
            fail(name, "integral " + std::to_string(k) + " differs from its single call");
          }
          points += single[k].evaluations;
          ok += single[k].status == KESTRUM_OK ? 1 : 0;
        }
        report(state, time_alternating(state, run_family, run_loop),
               {count, ok, points, family_calls, loop_calls});
        state.counters["components"] = static_cast<double>(m);
      })
      ->UseManualTime()
      ->Iterations(rounds);
}

}  // namespace

void register_family_benchmarks() {
  register_sweep({"gaussians/1e4", 10000, 0.1, 10.0, true, -INFINITY, INFINITY, 1e-12, 5});
  register_sweep({"powers/1e5", 100000, -0.9, 5.0, false, 0.0, 1.0, 1e-10, 1});
  register_sweep(
      {"fourier/1e4", 10000, 1.0, 1000.0, true, 0.0, INFINITY, 1e-12, 5, KESTRUM_OSCILLATION_SIN});
  register_moments(1000, 8, 1e-10, 0, 5);
  register_moments(1000, 8, 1e-10, 1024, 5);
}

}  // namespace bench

// Shared pieces of the benchmarks: one library call described as data, a traced run that checks
// what the call does before it is timed, and the timing loops with their counters.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrum.h"

namespace bench {

// Everything kestrum_integrate receives, apart from the two output locations.
struct Call {
  kestrum_integrand integrand{};
  double a = 0.0;
  double b = 1.0;
  kestrum_options options{};
  std::size_t work_size = 0;
  void *work = nullptr;
};

// The interval of one rule application, recovered from its batch: the centre is the batch's
// last abscissa and the half-length follows from its first (to within rounding).
struct Piece {
  double mid;
  double h;
};

// What one call did: the callback batches, the abscissae in them, the status, and the interval
// of every batch that is a whole Gauss-Kronrod rule.
struct Trace {
  std::size_t batches = 0;
  std::size_t points = 0;
  int32_t status = 0;
  std::vector<Piece> pieces;
};

Trace trace(const Call &call);

// A caller's work area, aligned for double.
class Area {
 public:
  explicit Area(std::size_t bytes) : words_((bytes + sizeof(double) - 1) / sizeof(double)) {}
  void *data() { return words_.data(); }
  std::size_t bytes() const { return words_.size() * sizeof(double); }

 private:
  std::vector<double> words_;
};

// One benchmarked call with its expected status. The trace is taken on first use, outside any
// timing, so that registering a large case costs nothing until it runs.
struct Case {
  std::string name;
  Call call;
  int32_t status = KESTRUM_OK;
  double omega = 1.0;          // the context of scaled_sine
  std::size_t area_bytes = 0;  // a caller's work area of this size, allocated on first use
  std::unique_ptr<Area> area;
  std::optional<Trace> traced;

  const Trace &trace();
};

using IntegrandFn = void (*)(void *context, std::size_t n, const double *x, double *y);

// A case on [a, b], with a caller's work area of area_bytes unless that is 0. The context is
// the case's own omega unless one is given.
std::shared_ptr<Case> make_case(std::string name, IntegrandFn evaluate, double a, double b,
                                const kestrum_options &options, int32_t status,
                                std::size_t area_bytes = 0, double omega = 1.0,
                                void *context = nullptr);

// Ends the program: a case that does not do what its name says must not be timed.
[[noreturn]] void fail(const std::string &name, const std::string &what);

// Runs `call` once, checks its status and returns its trace.
Trace checked_trace(const std::string &name, const Call &call, int32_t status);

// Counters on every timed call: batches and abscissae per call, and the time per abscissa.
void set_call_counters(benchmark::State &state, const Trace &trace);

// Times whole kestrum_integrate calls.
void time_library(benchmark::State &state, const Call &call, const Trace &trace);

// The shortest block of calls that time_alternating times at once.
inline constexpr double kBlockSeconds = 20e-6;

// Runs one kestrum_integrate call of `call`, keeping its outputs alive.
inline void run_call(const Call &call) {
  int32_t status = 0;
  double abserr = 0.0;
  const double value = kestrum_integrate(&call.integrand, call.a, call.b, &call.options, &status,
                                         &abserr, call.work_size, call.work);
  benchmark::DoNotOptimize(value);
  benchmark::DoNotOptimize(abserr);
  benchmark::DoNotOptimize(status);
}

// The total times of two pieces of work, timed in alternating blocks so that both see the same
// state of a shared machine. Each block is long enough that reading the clock is lost in it, and
// that whatever the other block left in the caches matters only to its first call.
struct AlternatingTimes {
  double first_seconds = 0.0;
  double second_seconds = 0.0;
  double first_calls = 0.0;  // in all
  double second_calls = 0.0;
};

// The benchmark's own (manual) time is that of one block of `first` (counter calls_per_block).
template <class First, class Second>
AlternatingTimes time_alternating(benchmark::State &state, const First &first,
                                  const Second &second) {
  using Clock = std::chrono::steady_clock;
  const auto block_seconds = [](const auto &f, std::size_t calls) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i) f();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto block_calls = [&block_seconds](const auto &f) {
    std::size_t calls = 1;
    while (block_seconds(f, calls) < kBlockSeconds && calls < (std::size_t{1} << 30)) calls *= 2;
    return calls;
  };
  const std::size_t first_block = block_calls(first);
  const std::size_t second_block = block_calls(second);

  AlternatingTimes times;
  bool first_leads = true;
  for (auto _ : state) {
    double one, two;
    if (first_leads) {
      one = block_seconds(first, first_block);
      two = block_seconds(second, second_block);
    } else {
      two = block_seconds(second, second_block);
      one = block_seconds(first, first_block);
    }
    first_leads = !first_leads;
    times.first_seconds += one;
    times.second_seconds += two;
    state.SetIterationTime(one);
  }
  const auto iterations = static_cast<double>(state.iterations());
  times.first_calls = static_cast<double>(first_block) * iterations;
  times.second_calls = static_cast<double>(second_block) * iterations;
  state.counters["calls_per_block"] = static_cast<double>(first_block);
  return times;
}

// Times the library's call against a floor that stands for it and reports both times per
// abscissa and their ratio.
template <class Floor>
void time_paired(benchmark::State &state, const Call &call, const Trace &trace,
                 const Floor &floor) {
  const AlternatingTimes times = time_alternating(
      state, [&call] { run_call(call); }, floor);
  const double library_ns = times.first_seconds * 1e9 / times.first_calls;
  const double floor_ns = times.second_seconds * 1e9 / times.second_calls;
  const auto points = static_cast<double>(trace.points);
  state.counters["batches"] = static_cast<double>(trace.batches);
  state.counters["points"] = points;
  state.counters["library_ns_per_call"] = library_ns;
  state.counters["library_ns_per_point"] = library_ns / points;
  state.counters["floor_ns_per_point"] = floor_ns / points;
  state.counters["ratio"] = library_ns / floor_ns;
}

// Subintervals (method 1) or leaves (method 2, one root) from the number of batches, by the rule
// kestrum.h states: one rule application for the whole range, then two for every bisection.
inline std::size_t pieces_from_batches(std::size_t batches) { return (batches + 1) / 2; }

}  // namespace bench

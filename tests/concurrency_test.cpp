// Concurrent and nested calls: many threads integrating at once, each with its own work area or
// the library's own, and a callback that itself integrates, give the single-threaded bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "kestrum.h"

namespace kestrum::test {
namespace {

using Function = double (*)(double);

constexpr double kInf = std::numeric_limits<double>::infinity();

// The context is the function pointer itself, not the address of one, so nothing has to stay alive
// and threads share no state through it.
void evaluate_function(void *context, std::size_t n, const double *x, double *y) {
  const Function f = reinterpret_cast<Function>(context);
  for (std::size_t i = 0; i < n; ++i) y[i] = f(x[i]);
}

// The inner integral of a 2-D integrand: y -> exp(-x^2 (1 + y^2)) cos(3 y) over [0, 1] for a
// fixed x, by method 1 in the library's own work area.
double inner_integral(double x) {
  struct Inner {
    static void evaluate(void *context, std::size_t n, const double *y, double *out) {
      const double x = *static_cast<const double *>(context);
      for (std::size_t i = 0; i < n; ++i)
        out[i] = std::exp(-x * x * (1 + y[i] * y[i])) * std::cos(3 * y[i]);
    }
  };
  // The context points at this call's own x, which lasts until kestrum_integrate returns; nested
  // calls on different threads therefore never share it.
  const kestrum_integrand integrand = {Inner::evaluate, &x};
  const kestrum_options options = {KESTRUM_METHOD_ADAPTIVE, 0.0, 1e-10, 15, 200};
  // Runs inside the outer integration's callback, on the same thread, while the outer call is
  // still in progress. Only the value is taken: status and error estimate are not requested.
  return kestrum_integrate(&integrand, 0.0, 1.0, &options, nullptr, nullptr, 0, nullptr);
}

struct Job {
  Function f;
  double a, b;
  kestrum_options options;
  std::size_t work_size;  // 0: the library's own area
};

// One run's outputs, with a copy of the caller's work area as the run left it; area is empty when
// the library used its own.
struct Result {
  double value = 0, abserr = 0;
  int32_t status = 0;
  std::vector<unsigned char> area;

  // Compares bits, not numbers: 0.0 and -0.0 differ, and a NaN equals the same NaN. The work areas
  // have to match byte for byte too.
  bool operator==(const Result &other) const {
    return std::memcmp(&value, &other.value, sizeof value) == 0 &&
           std::memcmp(&abserr, &other.abserr, sizeof abserr) == 0 && status == other.status &&
           area == other.area;
  }
};

Result run(const Job &job) {
  const kestrum_integrand integrand = {evaluate_function, reinterpret_cast<void *>(job.f)};
  Result result;
  // Doubles give the area their alignment, and the count is rounded up: 300 * 32 + 5 = 9605 bytes
  // take 1201 doubles, 9608 bytes. The zero fill makes bytes that a run leaves untouched equal
  // between runs.
  std::vector<double> area((job.work_size + sizeof(double) - 1) / sizeof(double), 0.0);
  void *work = job.work_size != 0 ? area.data() : nullptr;
  result.value = kestrum_integrate(&integrand, job.a, job.b, &job.options, &result.status,
                                   &result.abserr, job.work_size, work);
  const auto *bytes = reinterpret_cast<const unsigned char *>(area.data());
  // Keeps only the bytes offered to the library, leaving out those added by rounding up.
  result.area.assign(bytes, bytes + job.work_size);
  return result;
}

// The order matters: the test refers to the job at index 7 by position. Some work sizes are
// deliberately no multiple of the 32 or 76 bytes of a record, and some ranges run backwards.
std::vector<Job> jobs() {
  const auto opts = [](int32_t method, double epsrel, int64_t rule = 21) {
    return kestrum_options{method, 0.0, epsrel, rule, 500};
  };
  const Function rough = [](double x) { return std::sqrt(std::fabs(x - 0.3)); };
  const Function peak = [](double x) { return 1 / (x * x + 1e-4); };
  const Function wave = [](double x) { return std::sin(50 * x) * std::exp(-std::fabs(x)); };
  return {
      {rough, 0, 1, opts(KESTRUM_METHOD_NONADAPTIVE, 1e-8), 0},
      {wave, 0, 2, opts(KESTRUM_METHOD_NONADAPTIVE, 1e-6), 0},
      {rough, 0, 1, opts(KESTRUM_METHOD_ADAPTIVE, 1e-10), 0},
      {peak, -1, 1, opts(KESTRUM_METHOD_ADAPTIVE, 1e-12, 61), 0},
      {wave, 2, 0, opts(KESTRUM_METHOD_ADAPTIVE, 1e-9, 31), 0},
      {rough, 0, 1, opts(KESTRUM_METHOD_ADAPTIVE, 1e-10, 15), 300 * 32 + 5},
      {peak, -1, 1, opts(KESTRUM_METHOD_ADAPTIVE, 1e-13, 41), 40 * 32},
      {inner_integral, 0, 2, opts(KESTRUM_METHOD_ADAPTIVE, 1e-9), 0},
      {inner_integral, 0, 2, opts(KESTRUM_METHOD_NONADAPTIVE, 1e-9), 0},
      {inner_integral, -1, 1, opts(KESTRUM_METHOD_ADAPTIVE, 1e-10, 21), 64 * 32},
      {wave, 0, kInf, opts(KESTRUM_METHOD_EXTRAPOLATING, 1e-10), 0},
      {peak, kInf, -kInf, opts(KESTRUM_METHOD_EXTRAPOLATING, 1e-12), 0},
      {rough, 0, 1, opts(KESTRUM_METHOD_EXTRAPOLATING, 1e-10), 200 * 76 + 3},
      {inner_integral, -kInf, 0, opts(KESTRUM_METHOD_EXTRAPOLATING, 1e-9), 0},
      {rough, 0, 1, opts(KESTRUM_METHOD_AUTOMATIC, 1e-12, 0), 0},
      {peak, -1, 1, opts(KESTRUM_METHOD_AUTOMATIC, 1e-12, 0), 0},
      {peak, 1, -1, opts(KESTRUM_METHOD_AUTOMATIC, 1e-10, 0), 100 * 32 + 5},
      {wave, 0, kInf, opts(KESTRUM_METHOD_AUTOMATIC, 1e-8, 0), 0},
      {inner_integral, -kInf, kInf, opts(KESTRUM_METHOD_AUTOMATIC, 1e-9, 0), 0},
  };
}

TEST(Concurrency, ThreadsAndNestedCallsGiveTheSingleThreadedBits) {
  const std::vector<Job> all = jobs();
  std::vector<Result> expected;
  // The reference results are complete before any thread starts.
  for (const Job &job : all) expected.push_back(run(job));

  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kRounds = 10;
  // Sized in advance, so the reference each thread holds to its own element stays valid; no two
  // threads write to the same vector, and no lock is needed.
  std::vector<std::vector<Result>> seen(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&all, &out = seen[t], t] {
      // Each thread starts at a different job so that different methods overlap.
      for (std::size_t i = 0; i < kRounds * all.size(); ++i) {
        out.push_back(run(all[(t + i) % all.size()]));
      }
    });
  }
  // Joining first makes every thread's results complete and visible to the comparison.
  for (std::thread &thread : threads) thread.join();

  for (std::size_t t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < seen[t].size(); ++i) {
      // Repeats the threads' own job formula: with 19 jobs, thread 3's result 17 is job 20 % 19 =
      // 1. The two have to change together.
      const std::size_t job = (t + i) % all.size();
      EXPECT_TRUE(seen[t][i] == expected[job]) << "thread " << t << ", job " << job;
    }
  }
  // The nested job really integrated to a non-trivial double integral.
  EXPECT_EQ(expected[7].status, KESTRUM_OK);
  EXPECT_NE(expected[7].value, 0.0);
}

}  // namespace
}  // namespace kestrum::test

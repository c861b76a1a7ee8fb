// Allocation behaviour, observed by replacing malloc, calloc, realloc and free in this binary
// (glibc only; the replacements forward to glibc's own allocator). While a call is being watched
// every request is recorded, and a request can be made to fail.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kestrum.h"
#include "kestrum.hpp"
#include "oscillatory/oscillatory.h"

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void __libc_free(void *pointer);
}

namespace {

enum class Kind { kMalloc, kCalloc, kRealloc };

struct Request {
  Kind kind;
  std::size_t count;  // calloc's element count; 1 otherwise
  std::size_t size;   // bytes, or calloc's element size
  void *result;
};

// What the replacements saw during one watched call. Fixed arrays: recording must not allocate.
struct Ledger {
  static constexpr std::size_t kMaxRecords = 16;
  bool watching = false;
  bool fail = false;      // make every request fail
  bool scribble = false;  // fill every block malloc returns with a garbage byte
  std::size_t requests = 0, frees = 0;
  Request request[kMaxRecords];
  void *freed[kMaxRecords];
};
Ledger ledger;

void *record(Kind kind, std::size_t count, std::size_t size, void *result) {
  if (ledger.requests < Ledger::kMaxRecords) {
    ledger.request[ledger.requests] = {kind, count, size, result};
  }
  ++ledger.requests;
  return result;
}

}  // namespace

extern "C" void *malloc(std::size_t size) {
  if (!ledger.watching) return __libc_malloc(size);
  void *block = ledger.fail ? nullptr : __libc_malloc(size);
  if (block != nullptr && ledger.scribble) std::memset(block, 0xA5, size);
  return record(Kind::kMalloc, 1, size, block);
}

extern "C" void *calloc(std::size_t count, std::size_t size) {
  if (!ledger.watching) return __libc_calloc(count, size);
  return record(Kind::kCalloc, count, size, ledger.fail ? nullptr : __libc_calloc(count, size));
}

extern "C" void *realloc(void *pointer, std::size_t size) {
  if (!ledger.watching) return __libc_realloc(pointer, size);
  return record(Kind::kRealloc, 1, size, ledger.fail ? nullptr : __libc_realloc(pointer, size));
}

extern "C" void free(void *pointer) {
  if (ledger.watching && pointer != nullptr) {
    if (ledger.frees < Ledger::kMaxRecords) ledger.freed[ledger.frees] = pointer;
    ++ledger.frees;
  }
  __libc_free(pointer);
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kLargestObject = std::numeric_limits<std::ptrdiff_t>::max();
constexpr std::size_t kRecord = 32;  // method 1's subinterval record
constexpr std::size_t kSlot = 76;    // method 2's tree node and heap entry

void rough(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::sqrt(std::fabs(x[i]));
}
void nan_everywhere(void *, std::size_t n, const double *, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::numeric_limits<double>::quiet_NaN();
}

void decay(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::exp(-std::fabs(x[i]));
}

void x_squared(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] * x[i];
}

// Sharp enough that method 3 goes on to its bisection phase.
void peak(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / ((x[i] - 0.3) * (x[i] - 0.3) + 1e-6);
}

// A singularity at 0.45 that method 3 splits at, with a wave that each side bisects.
void pole_with_wave(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = (1 + 0.2 * std::cos(40 * x[i])) / std::sqrt(std::fabs(x[i] - 0.45));
  }
}

// An oscillating tail that the levels leave to method 3's tail sum, the stretch before its first
// sign change taken by the first application.
void sinc(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] == 0 ? 1.0 : std::sin(x[i]) / x[i];
}

// A chirp with a kink at 1: bisection runs out of pieces first, and the stretch before the tail's
// first sign change is bisected again in the same block.
void kinked_chirp(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = x[i] * x[i];
    y[i] = std::isfinite(phase)
               ? std::sin(phase) * (1 + std::sqrt(std::fabs(x[i] - 1))) / (1 + x[i] * x[i])
               : 0.0;
  }
}

using Evaluate = void (*)(void *, std::size_t, const double *, double *);

struct Call {
  const char *name;
  Evaluate evaluate;
  double a, b;
  kestrum_options options;
  std::size_t work_size;
  int32_t status;
};

struct Watched {
  int32_t status = 12345;
  double value = 0, abserr = 0;
};

Watched watch(const Call &call, void *work, bool fail = false, bool scribble = false) {
  ledger = Ledger{};
  ledger.fail = fail;
  ledger.scribble = scribble;
  const kestrum_integrand integrand = {call.evaluate, nullptr};
  Watched out;
  ledger.watching = true;
  out.value = kestrum_integrate(&integrand, call.a, call.b, &call.options, &out.status, &out.abserr,
                                call.work_size, work);
  ledger.watching = false;
  return out;
}

kestrum_options options(int32_t method, double epsrel, std::size_t interval_limit,
                        int64_t rule_points = 21) {
  return {method, 0.0, epsrel, rule_points, interval_limit};
}

// Calls that must allocate nothing: method 0 always, methods 1 and 2 with a caller's area, and
// every precondition that fails before an allocation.
TEST(Allocation, NoneWithoutNeed) {
  const Call calls[] = {
      {"method 0, converged", rough, 0, 4, options(0, 1e-3, 0), 0, KESTRUM_OK},
      {"method 0, limit reached", rough, 0, 1, options(0, 1e-12, 0), 0, KESTRUM_LIMIT_REACHED},
      {"method 0, infinite limit", rough, 0, kInf, options(0, 1e-6, 0), 0, KESTRUM_BAD_ARGUMENT},
      {"method 1, caller's area", rough, 0, 1, options(1, 1e-8, 0), 64 * kRecord, KESTRUM_OK},
      {"method 1, caller's area full", rough, 0, 1, options(1, 1e-13, 0), 3 * kRecord,
       KESTRUM_LIMIT_REACHED},
      {"method 1, caller's area, unreliable", nan_everywhere, 0, 1, options(1, 1e-8, 0),
       64 * kRecord, KESTRUM_UNRELIABLE},
      {"method 1, caller's area, unknown rule", rough, 0, 1, options(1, 1e-8, 0, 20), 64 * kRecord,
       KESTRUM_BAD_ARGUMENT},
      {"method 1, caller's area too small", rough, 0, 1, options(1, 1e-8, 0), kRecord - 1,
       KESTRUM_BAD_ARGUMENT},
      {"method 1, tolerance refused", rough, 0, 1, options(1, 0.0, 100), 0, KESTRUM_BAD_ARGUMENT},
      {"method 1, no limit and no area", rough, 0, 1, options(1, 1e-8, 0), 0, KESTRUM_BAD_ARGUMENT},
      {"method 2, caller's area", decay, 0, kInf, options(2, 1e-8, 0), 64 * kSlot, KESTRUM_OK},
      {"method 2, caller's area full", decay, -kInf, kInf, options(2, 1e-13, 0), 3 * kSlot,
       KESTRUM_LIMIT_REACHED},
      {"method 2, caller's area too small", decay, 0, 1, options(2, 1e-8, 0), 2 * kSlot - 1,
       KESTRUM_BAD_ARGUMENT},
      {"method 2, tolerance refused", decay, 0, 1, options(2, 0.0, 100), 0, KESTRUM_BAD_ARGUMENT},
      {"method 2, no limit and no area", decay, 0, 1, options(2, 1e-8, 0), 0, KESTRUM_BAD_ARGUMENT},
      {"method 3, first application", x_squared, 0, 1, options(3, 1e-10, 100, 0), 0, KESTRUM_OK},
      {"method 3, levels", rough, 0, 1, options(3, 1e-12, 100, 0), 0, KESTRUM_OK},
      {"method 3, levels on a half-line", decay, 0, kInf, options(3, 1e-12, 100, 0), 0, KESTRUM_OK},
      {"method 3, not finite", nan_everywhere, 0, kInf, options(3, 1e-8, 100, 0), 0,
       KESTRUM_NOT_FINITE},
      {"method 3, caller's area", peak, 0, 1, options(3, 1e-10, 0, 0), 64 * kRecord, KESTRUM_OK},
      {"method 3, an oscillating tail", sinc, 0, kInf, options(3, 1e-8, 100, 0), 0, KESTRUM_OK},
      {"method 3, rule_points refused", rough, 0, 1, options(3, 1e-8, 100, 21), 0,
       KESTRUM_BAD_ARGUMENT},
      {"method 3, no limit and no area", rough, 0, 1, options(3, 1e-8, 0, 0), 0,
       KESTRUM_BAD_ARGUMENT},
  };
  alignas(8) unsigned char area[64 * kSlot];
  for (const Call &call : calls) {
    SCOPED_TRACE(call.name);
    const bool with_area = call.work_size != 0;
    EXPECT_EQ(watch(call, with_area ? area : nullptr).status, call.status);
    EXPECT_EQ(ledger.requests, 0u);
    EXPECT_EQ(ledger.frees, 0u);
  }
}

void inverse(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = 1 / x[i];
}

// min(1, 1/x): the kink at 1 sends the oscillatory integral to a split and method 3's bisection.
void kinked(void *, std::size_t n, const double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] < 1 ? 1.0 : 1 / x[i];
}

// Oscillatory integrals: nothing but what method 3's bisection on a finite part asks for, one
// block freed before the call returns, and nothing with a caller's area.
TEST(Allocation, OscillatoryOnlyForBisectionOfAFinitePart) {
  struct Case {
    const char *name;
    Evaluate evaluate;
    double limit;
    std::size_t work_size;
    std::size_t blocks;
  };
  const Case cases[] = {
      {"levels from 0", inverse, 0, 0, 0},
      {"levels and the stretch before the first zero", inverse, 1, 0, 0},
      {"split, method 3's bisection in its own area", kinked, 0, 0, 1},
      {"split, method 3's bisection in a caller's area", kinked, 0, 64 * kRecord, 0},
  };
  alignas(8) unsigned char area[64 * kRecord];
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const kestrum_integrand integrand = {c.evaluate, nullptr};
    const kestrum::OscillatoryProblem problem{&integrand,
                                              c.limit,
                                              kestrum::HalfLine::kUpper,
                                              kestrum::OscillatingFactor::kSin,
                                              1.0,
                                              0.0,
                                              1e-10,
                                              100,
                                              c.work_size,
                                              c.work_size != 0 ? area : nullptr};
    ledger = Ledger{};
    ledger.watching = true;
    const kestrum::OscillatoryResult out = kestrum::integrate_oscillatory(problem);
    ledger.watching = false;
    EXPECT_EQ(out.status, KESTRUM_OK);
    EXPECT_EQ(ledger.requests, c.blocks);
    EXPECT_EQ(ledger.frees, c.blocks);
  }
}

// Without a caller's area: exactly one block of the documented size, freed once on every way
// out, the failed rule check after the allocation included.
TEST(Allocation, OwnAreaIsOneBlockFreedOnEveryExit) {
  struct Case {
    Call call;
    Kind kind;
    std::size_t bytes;
  };
  const Case cases[] = {
      {{"method 1, converged", rough, 0, 1, options(1, 1e-8, 100), 0, KESTRUM_OK},
       Kind::kMalloc,
       100 * kRecord},
      {{"method 1, first estimate accepted", rough, 0, 1, options(1, 1e-2, 7), 0, KESTRUM_OK},
       Kind::kMalloc,
       7 * kRecord},
      {{"method 1, limit reached", rough, 0, 1, options(1, 1e-13, 3), 0, KESTRUM_LIMIT_REACHED},
       Kind::kMalloc,
       3 * kRecord},
      {{"method 1, unreliable", nan_everywhere, 0, 1, options(1, 1e-8, 100), 0, KESTRUM_UNRELIABLE},
       Kind::kMalloc,
       100 * kRecord},
      {{"method 1, unknown rule", rough, 0, 1, options(1, 1e-8, 100, 62), 0, KESTRUM_BAD_ARGUMENT},
       Kind::kMalloc,
       100 * kRecord},
      {{"method 2, converged", decay, 0, kInf, options(2, 1e-8, 100), 0, KESTRUM_OK},
       Kind::kMalloc,
       200 * kSlot},
      {{"method 2, limit reached", decay, -kInf, kInf, options(2, 1e-13, 2), 0,
        KESTRUM_LIMIT_REACHED},
       Kind::kMalloc,
       4 * kSlot},
      {{"method 2, no slot at all", decay, 0, 1, options(2, 1e-8, 0), 100, KESTRUM_LIMIT_REACHED},
       Kind::kMalloc,
       0},
      {{"method 3, bisection", peak, 0, 1, options(3, 1e-10, 100, 0), 0, KESTRUM_OK},
       Kind::kMalloc,
       100 * kRecord},
      {{"method 3, bisection reaches the limit", peak, 0, 1, options(3, 1e-12, 5, 0), 0,
        KESTRUM_LIMIT_REACHED},
       Kind::kMalloc,
       5 * kRecord},
      {{"method 3, split at an interior singularity, both sides bisected", pole_with_wave, 0, 1,
        options(3, 1e-10, 100, 0), 0, KESTRUM_OK},
       Kind::kMalloc,
       100 * kRecord},
      {{"method 3, bisection, then an oscillating tail and its finite part bisected", kinked_chirp,
        0, kInf, options(3, 1e-6, 100, 0), 0, KESTRUM_OK},
       Kind::kMalloc,
       100 * kRecord},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call.name);
    EXPECT_EQ(watch(c.call, nullptr).status, c.call.status);
    ASSERT_EQ(ledger.requests, 1u);
    const Request &request = ledger.request[0];
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_EQ(request.count * request.size, c.bytes);
    ASSERT_NE(request.result, nullptr);
    ASSERT_EQ(ledger.frees, 1u);
    EXPECT_EQ(ledger.freed[0], request.result);
  }
}

// A failed allocation ends the call with KESTRUM_NO_MEMORY before any evaluation.
TEST(Allocation, FailedAllocationReportsNoMemory) {
  const Call calls[] = {
      {"method 1", rough, 0, 1, options(1, 1e-8, 100), 0, KESTRUM_NO_MEMORY},
      {"method 2", decay, 0, kInf, options(2, 1e-8, 100), 0, KESTRUM_NO_MEMORY},
      {"method 2, no slot at all", decay, 0, 1, options(2, 1e-8, 0), 100, KESTRUM_NO_MEMORY},
  };
  for (const Call &call : calls) {
    SCOPED_TRACE(call.name);
    const Watched out = watch(call, nullptr, /*fail=*/true);
    EXPECT_EQ(out.status, KESTRUM_NO_MEMORY);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.abserr, 0.0);
    EXPECT_EQ(ledger.requests, 1u);
    EXPECT_EQ(ledger.frees, 0u);
  }
}

// Method 3 allocates only when its bisection starts; a failure then returns the levels' last sum,
// with an infinite estimate, since they had not converged.
TEST(Allocation, Method3FailedAllocationKeepsTheLevelsSum) {
  const Call call = {"method 3", peak, 0, 1, options(3, 1e-10, 100, 0), 0, KESTRUM_NO_MEMORY};
  const Watched out = watch(call, nullptr, /*fail=*/true);
  EXPECT_EQ(out.status, KESTRUM_NO_MEMORY);
  EXPECT_GT(out.value, 0.0);
  EXPECT_EQ(out.abserr, kInf);
  EXPECT_EQ(ledger.requests, 1u);
  EXPECT_EQ(ledger.frees, 0u);

  const Call oversized = {"method 3, 32 * limit overflows",
                          peak,
                          0,
                          1,
                          options(3, 1e-10, kSizeMax / kRecord + 1, 0),
                          0,
                          KESTRUM_NO_MEMORY};
  EXPECT_EQ(watch(oversized, nullptr).status, KESTRUM_NO_MEMORY);
  EXPECT_EQ(ledger.requests, 0u);
}

// An interval_limit whose byte count does not fit in a size_t, or exceeds the largest object
// (PTRDIFF_MAX bytes), is refused without any request, so no smaller (wrapped) block is ever
// allocated. One that fits is requested in full.
TEST(Allocation, OversizedLimitRequestsNothing) {
  const Call calls[] = {
      {"method 1, 32 * limit overflows", rough, 0, 1, options(1, 1e-8, kSizeMax / kRecord + 1), 0,
       KESTRUM_NO_MEMORY},
      {"method 1, limit SIZE_MAX", rough, 0, 1, options(1, 1e-8, kSizeMax), 0, KESTRUM_NO_MEMORY},
      {"method 2, 2 * 76 * limit overflows", decay, 0, 1,
       options(2, 1e-8, kSizeMax / (2 * kSlot) + 1), 0, KESTRUM_NO_MEMORY},
      {"method 2, 2 * limit wraps", decay, 0, 1, options(2, 1e-8, kSizeMax / 2 + 1), 0,
       KESTRUM_NO_MEMORY},
      {"method 2, limit SIZE_MAX", decay, 0, 1, options(2, 1e-8, kSizeMax), 0, KESTRUM_NO_MEMORY},
      {"method 1, beyond the largest object", rough, 0, 1,
       options(1, 1e-8, kLargestObject / kRecord + 1), 0, KESTRUM_NO_MEMORY},
      {"method 2, beyond the largest object", decay, 0, 1,
       options(2, 1e-8, kLargestObject / (2 * kSlot) + 1), 0, KESTRUM_NO_MEMORY},
  };
  for (const Call &call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_EQ(watch(call, nullptr).status, call.status);
    EXPECT_EQ(ledger.requests, 0u);
  }

  struct Representable {
    Call call;
    std::size_t bytes;
  };
  const std::size_t huge = kSizeMax / (4 * kSlot);
  const Representable representable[] = {
      {{"method 1", rough, 0, 1, options(1, 1e-8, huge), 0, 0}, huge * kRecord},
      {{"method 2", decay, 0, 1, options(2, 1e-8, huge), 0, 0}, 2 * huge * kSlot},
  };
  for (const Representable &r : representable) {
    SCOPED_TRACE(r.call.name);
    EXPECT_EQ(watch(r.call, nullptr).status, KESTRUM_NO_MEMORY);
    ASSERT_EQ(ledger.requests, 1u);
    EXPECT_EQ(ledger.request[0].count * ledger.request[0].size, r.bytes);
  }
}

// The own area is not cleared, so the methods must write every record before they read it: an
// own area full of garbage gives, bit for bit, the caller's zero-filled area of the same size.
TEST(Allocation, OwnAreaIsWrittenBeforeItIsRead) {
  const Call calls[] = {
      {"method 1, bisects", rough, 0, 1, options(1, 1e-10, 50), 0, KESTRUM_OK},
      {"method 1, area full", rough, 1, 0, options(1, 1e-13, 5), 0, KESTRUM_LIMIT_REACHED},
      {"method 1, unreliable", nan_everywhere, 0, 1, options(1, 1e-8, 50), 0, KESTRUM_UNRELIABLE},
      {"method 2, extrapolates", rough, 0, 1, options(2, 1e-10, 50), 0, KESTRUM_OK},
      {"method 2, real line", decay, kInf, -kInf, options(2, 1e-12, 40), 0, KESTRUM_OK},
      {"method 2, area full", decay, 0, kInf, options(2, 1e-13, 4), 0, KESTRUM_LIMIT_REACHED},
      {"method 2, NaN", nan_everywhere, 0, 1, options(2, 1e-8, 8), 0, KESTRUM_LIMIT_REACHED},
  };
  for (const Call &call : calls) {
    SCOPED_TRACE(call.name);
    const Watched own = watch(call, nullptr, /*fail=*/false, /*scribble=*/true);
    ASSERT_EQ(ledger.requests, 1u);
    Call with_area = call;
    with_area.work_size = ledger.request[0].count * ledger.request[0].size;
    std::vector<double> area(with_area.work_size / sizeof(double) + 1, 0.0);
    const Watched caller = watch(with_area, area.data());
    EXPECT_EQ(own.status, call.status);
    EXPECT_EQ(caller.status, call.status);
    EXPECT_EQ(std::memcmp(&own.value, &caller.value, sizeof own.value), 0);
    EXPECT_EQ(std::memcmp(&own.abserr, &caller.abserr, sizeof own.abserr), 0);
  }
}

}  // namespace

namespace {

// An extended problem whose segments each bisect (a peak inside each), through the same ledger.
void peaks_per_unit(void *, std::size_t n, const double *x, const double *, const double *,
                    double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double d = x[i] - std::floor(x[i]) - 0.37;
    y[i] = 1 / (d * d + 1e-6);
  }
}

int32_t watch_problem(const kestrum_problem &problem, std::size_t work_size, void *work,
                      bool fail) {
  const kestrum_options extended_options = options(3, 1e-10, 100, 0);
  double value = 0.0, error = 0.0;
  ledger = Ledger{};
  ledger.fail = fail;
  ledger.watching = true;
  const int32_t status = kestrum_integrate_extended(&problem, &extended_options, &value, &error,
                                                    nullptr, work_size, work);
  ledger.watching = false;
  return status;
}

int32_t watch_extended(std::size_t work_size, void *work, bool fail = false) {
  static const double breakpoints[] = {1.0, 2.0};
  kestrum_problem problem = kestrum_problem_for(peaks_per_unit, nullptr, 0.0, 3.0);
  problem.distances = 1;
  problem.breakpoint_count = 2;
  problem.breakpoints = breakpoints;
  return watch_problem(problem, work_size, work, fail);
}

// Peaks of opposite signs on either side of the breakpoint 1, the right one larger: their sum
// misses the whole tolerance at first, and the second pass integrates both segments again in the
// same block.
void signed_peaks(void *, std::size_t n, const double *x, const double *, const double *,
                  double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double d = x[i] - std::floor(x[i]) - 0.37;
    y[i] = (x[i] < 1 ? -1.0 : 1.2) / (d * d + 1e-6);
  }
}

int32_t watch_cancelling(std::size_t work_size, void *work, bool fail = false) {
  static const double breakpoints[] = {1.0};
  kestrum_problem problem = kestrum_problem_for(signed_peaks, nullptr, 0.0, 2.0);
  problem.distances = 1;
  problem.breakpoint_count = 1;
  problem.breakpoints = breakpoints;
  return watch_problem(problem, work_size, work, fail);
}

// min(1, 1/x) sin(x) on [0, inf): the kink stops the levels from 0; the range is split further
// out and method 3 takes the finite part before the split.
void kinked(void *, std::size_t n, const double *x, const double *, const double *, double *y) {
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] < 1 ? 1.0 : 1 / x[i];
}

int32_t watch_oscillatory(std::size_t work_size, void *work, bool fail = false) {
  kestrum_problem problem{};
  problem.size = sizeof problem;
  problem.evaluate = kinked;
  problem.b = std::numeric_limits<double>::infinity();
  problem.components = 1;
  problem.oscillation = KESTRUM_OSCILLATION_SIN;
  problem.frequency = 1.0;
  return watch_problem(problem, work_size, work, fail);
}

// cos(x) / max(1, |x|) on the real line: both halves are split past their kink, and their
// finite parts share one area.
int32_t watch_real_line(std::size_t work_size, void *work, bool fail = false) {
  kestrum_problem problem = kestrum_problem_for(
      [](void *, std::size_t n, const double *x, const double *, const double *, double *y) {
        for (std::size_t i = 0; i < n; ++i) y[i] = 1 / std::fmax(1.0, std::fabs(x[i]));
      },
      nullptr, -kInf, kInf);
  problem.oscillation = KESTRUM_OSCILLATION_COS;
  problem.frequency = 1.0;
  return watch_problem(problem, work_size, work, fail);
}

}  // namespace

// Segments that each bisect share one block, in a second pass too, and an oscillating factor's
// finite parts take one (on the real line, both halves'): the caller's area, or one allocated
// once.
TEST(Allocation, ExtendedProblemsTakeTheCallersAreaOrOneBlock) {
  struct Case {
    const char *name;
    int32_t (*watch)(std::size_t, void *, bool);
  };
  const Case cases[] = {{"segments", watch_extended},
                        {"segments that cancel", watch_cancelling},
                        {"oscillating factor", watch_oscillatory},
                        {"oscillating factor on the real line", watch_real_line}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    alignas(8) unsigned char area[100 * kRecord];
    EXPECT_EQ(c.watch(sizeof area, area, false), KESTRUM_OK);
    EXPECT_EQ(ledger.requests, 0u);
    EXPECT_EQ(c.watch(0, nullptr, false), KESTRUM_OK);
    ASSERT_EQ(ledger.requests, 1u);
    EXPECT_EQ(ledger.request[0].size, 100 * kRecord);
    EXPECT_EQ(ledger.frees, 1u);
    EXPECT_EQ(c.watch(0, nullptr, /*fail=*/true), KESTRUM_NO_MEMORY);
    EXPECT_EQ(ledger.requests, 1u);
  }
}

// Many components beside a breakpoint, with peaks that bisect: one block of
// kestrum_extended_work_size bytes for the levels and pieces of all of them, or none in the
// caller's area; an own block full of garbage gives, bit for bit, a zero-filled caller's area.
// With the factor cos(3x) on the real line (the peaks decaying like 1/x^2, no breakpoint), the
// block holds the oscillatory levels' arrays too, for both halves.
struct VectorCall {
  int32_t status;
  std::vector<double> values, errors;
};

VectorCall watch_vector(std::size_t work_size, void *work, bool fail, bool scribble = false,
                        bool factor = false) {
  constexpr std::size_t kComponents = 50;
  static const double breakpoints[] = {0.5};
  kestrum_problem problem = kestrum_problem_for(
      [](void *, std::size_t n, const double *x, const double *, const double *, double *y) {
        for (std::size_t k = 0; k < kComponents; ++k) {
          for (std::size_t i = 0; i < n; ++i) {
            const double d = x[i] - 0.1 - 0.015 * static_cast<double>(k);
            y[k * n + i] = 1 / (d * d + 1e-4) + std::sqrt(x[i]);
          }
        }
      },
      nullptr, 0.0, 1.0);
  if (factor) {
    problem = kestrum_problem_for(
        [](void *, std::size_t n, const double *x, const double *, const double *, double *y) {
          for (std::size_t k = 0; k < kComponents; ++k) {
            for (std::size_t i = 0; i < n; ++i) {
              const double d = x[i] - 0.1 - 0.015 * static_cast<double>(k);
              y[k * n + i] = 1 / (d * d + 1e-2);
            }
          }
        },
        nullptr, -kInf, kInf);
    problem.oscillation = KESTRUM_OSCILLATION_COS;
    problem.frequency = 3.0;
  } else {
    problem.breakpoint_count = 1;
    problem.breakpoints = breakpoints;
  }
  problem.components = kComponents;
  problem.norm = KESTRUM_NORM_EACH;
  const kestrum_options vector_options = options(3, 1e-10, 100, 0);
  VectorCall out{0, std::vector<double>(kComponents), std::vector<double>(kComponents)};
  ledger = Ledger{};
  ledger.fail = fail;
  ledger.scribble = scribble;
  ledger.watching = true;
  out.status = kestrum_integrate_extended(&problem, &vector_options, out.values.data(),
                                          out.errors.data(), nullptr, work_size, work);
  ledger.watching = false;
  if (ledger.requests == 1) {
    EXPECT_EQ(ledger.request[0].size, kestrum_extended_work_size(&problem, &vector_options));
  }
  return out;
}

TEST(Allocation, VectorProblemsTakeTheCallersAreaOrOneBlock) {
  for (const bool factor : {false, true}) {
    SCOPED_TRACE(factor ? "the factor on the real line" : "a breakpoint");
    const VectorCall own = watch_vector(0, nullptr, false, /*scribble=*/true, factor);
    EXPECT_EQ(own.status, KESTRUM_OK);
    ASSERT_EQ(ledger.requests, 1u);
    EXPECT_EQ(ledger.frees, 1u);
    std::vector<double> area(ledger.request[0].size / sizeof(double), 0.0);
    const VectorCall caller =
        watch_vector(area.size() * sizeof(double), area.data(), false, false, factor);
    EXPECT_EQ(ledger.requests, 0u);
    EXPECT_EQ(caller.status, KESTRUM_OK);
    EXPECT_EQ(std::memcmp(own.values.data(), caller.values.data(), own.values.size() * 8), 0);
    EXPECT_EQ(std::memcmp(own.errors.data(), caller.errors.data(), own.errors.size() * 8), 0);
    EXPECT_EQ(watch_vector(0, nullptr, /*fail=*/true, false, factor).status, KESTRUM_NO_MEMORY);
    EXPECT_EQ(ledger.requests, 1u);
  }
}

// A family allocates its one work block (or nothing in a caller's area), however many of its
// integrals bisect, with an oscillating factor too (the last integral then on a half-line, by the
// factor's levels), and reports KESTRUM_NO_MEMORY, calling nothing, when the block is refused.
int32_t watch_family(std::size_t work_size, void *work, bool fail = false, bool factor = false,
                     bool two_components = false) {
  static const double a[3] = {0.0, 0.0, -kInf}, b[3] = {1.0, 1.0, kInf};
  static const double half_line[3] = {1.0, 1.0, kInf};
  kestrum_family family = kestrum_family_for(
      [](void *, std::size_t n, const double *x, const uint64_t *k, const double *, const double *,
         double *y) {
        for (std::size_t i = 0; i < n; ++i) {
          y[i] = k[i] == 2 ? 1 / (1 + x[i] * x[i]) : 1 / ((x[i] - 0.3) * (x[i] - 0.3) + 1e-6);
        }
      },
      nullptr, 3, a, b);
  if (factor) {
    static const double from[3] = {0.0, 0.0, 0.0};
    family.a = from;
    family.b = half_line;
    family.oscillation = KESTRUM_OSCILLATION_COS;
    family.frequency = 3.0;
  }
  family.batch_limit = 1000;
  if (two_components) {
    // The same peak as before, and x times it: two rows of the batch's values.
    family.evaluate = [](void *, std::size_t n, const double *x, const uint64_t *k, const double *,
                         const double *, double *y) {
      for (std::size_t i = 0; i < n; ++i) {
        y[i] = k[i] == 2 ? 1 / (1 + x[i] * x[i]) : 1 / ((x[i] - 0.3) * (x[i] - 0.3) + 1e-6);
        y[n + i] = x[i] * y[i];
      }
    };
    family.components = 2;
  }
  const kestrum_options opts = options(KESTRUM_METHOD_AUTOMATIC, 1e-10, 100, 0);
  double values[6], errors[6];
  int32_t statuses[3] = {1, 1, 1};
  ledger = Ledger{};
  ledger.fail = fail;
  ledger.watching = true;
  const int32_t status = kestrum_integrate_family(&family, &opts, values, errors, statuses, nullptr,
                                                  nullptr, work_size, work);
  ledger.watching = false;
  const bool all_ok =
      statuses[0] == KESTRUM_OK && statuses[1] == KESTRUM_OK && statuses[2] == KESTRUM_OK;
  return status == KESTRUM_OK && !all_ok ? KESTRUM_FAILED : status;
}

TEST(Allocation, FamilyIsOneBlock) {
  const kestrum_options opts = options(KESTRUM_METHOD_AUTOMATIC, 1e-10, 100, 0);
  const std::size_t bytes =
      kestrum_family_work_size(&opts, 1000, kestrum_family_in_flight(3, 1000));
  std::vector<double> area(bytes / sizeof(double) + 1);
  EXPECT_EQ(watch_family(bytes, area.data()), KESTRUM_OK);
  EXPECT_EQ(ledger.requests, 0u);
  EXPECT_EQ(watch_family(0, nullptr), KESTRUM_OK);
  ASSERT_EQ(ledger.requests, 1u);
  EXPECT_EQ(ledger.request[0].size, bytes);
  EXPECT_EQ(ledger.frees, 1u);
  EXPECT_EQ(watch_family(0, nullptr, /*fail=*/true), KESTRUM_NO_MEMORY);
  EXPECT_EQ(ledger.requests, 1u);
  EXPECT_EQ(watch_family(bytes, area.data(), false, /*factor=*/true), KESTRUM_OK);
  EXPECT_EQ(ledger.requests, 0u);
  EXPECT_EQ(watch_family(0, nullptr, false, /*factor=*/true), KESTRUM_OK);
  EXPECT_EQ(ledger.requests, 1u);
  // Two components: one block of the record's size, each integral's scratch inside it.
  const std::size_t two = kestrum_family_work_size_of(2, 0, 0, &opts, 1000, 3);
  EXPECT_EQ(watch_family(0, nullptr, false, false, /*two_components=*/true), KESTRUM_OK);
  ASSERT_EQ(ledger.requests, 1u);
  EXPECT_EQ(ledger.request[0].size, two);
  std::vector<double> room(two / sizeof(double) + 1);
  EXPECT_EQ(watch_family(two, room.data(), false, false, true), KESTRUM_OK);
  EXPECT_EQ(ledger.requests, 0u);
}

// A kestrum::workspace of n subintervals holds n pieces of several or complex values: the first
// call grows it in one block, a call in a workspace big enough allocates nothing, and every call
// gives the bits of one without a workspace. Growth that fails leaves the call its own area.
template <class F>
void check_workspace(const char *name, F f, double a, double b, const kestrum::options &opts) {
  SCOPED_TRACE(name);
  const auto same_bits = [](const auto &x, const auto &y) {
    EXPECT_EQ(x.status, y.status);
    EXPECT_EQ(std::memcmp(&x.value, &y.value, sizeof x.value), 0);
    EXPECT_EQ(std::memcmp(&x.abserr, &y.abserr, sizeof x.abserr), 0);
    EXPECT_EQ(x.evaluations, y.evaluations);
  };
  const auto alone = kestrum::integrate(f, a, b, opts);
  ASSERT_EQ(alone.status, KESTRUM_OK);
  kestrum::workspace ws(opts.interval_limit);
  const std::size_t pieces_only = ws.size_bytes();
  const auto watched = [&](kestrum::workspace &w, bool fail = false) {
    ledger = Ledger{};
    ledger.fail = fail;
    ledger.watching = true;
    const auto r = kestrum::integrate(f, a, b, opts, w);
    ledger.watching = false;
    return r;
  };
  same_bits(watched(ws), alone);
  ASSERT_EQ(ledger.requests, 1u);
  EXPECT_GT(ws.size_bytes(), pieces_only);
  EXPECT_EQ(ledger.request[0].count * ledger.request[0].size, ws.size_bytes());
  same_bits(watched(ws), alone);
  EXPECT_EQ(ledger.requests, 0u);

  kestrum::workspace reserved(opts.interval_limit);
  reserved.reserve(ws.size_bytes());
  same_bits(watched(reserved), alone);
  EXPECT_EQ(ledger.requests, 0u);

  kestrum::workspace small(opts.interval_limit);
  EXPECT_EQ(watched(small, /*fail=*/true).status, KESTRUM_NO_MEMORY);
  EXPECT_EQ(small.size_bytes(), pieces_only);
}

TEST(Allocation, WorkspaceHoldsItsPiecesForAnyValues) {
  kestrum::options finite;
  finite.interval_limit = 100;
  kestrum::options half_line = finite;
  half_line.oscillation = KESTRUM_OSCILLATION_SIN;
  half_line.frequency = 2.0;
  check_workspace(
      "three real components",
      [](double x) {
        return std::array<double, 3>{std::sqrt(x), std::exp(x), 1 / (1 + x * x)};
      },
      0.0, 1.0, finite);
  check_workspace(
      "complex", [](double x) { return std::complex<double>(std::cos(5 * x), std::sqrt(x)); }, 0.0,
      1.0, finite);
  check_workspace(
      "complex with a factor on a half-line",
      [](double x) { return std::complex<double>(1 / (1 + x * x), std::exp(-x)); }, 0.0, kInf,
      half_line);
}

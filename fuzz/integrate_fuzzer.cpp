// libFuzzer harness for kestrum_integrate, kestrum_integrate_extended and (family_fuzz.cpp)
// kestrum_integrate_family. Each input picks a method, limits, tolerances, rule_points,
// interval_limit, a work area (or none) and an integrand whose values come from the input, and
// makes the same call twice: with the limits exchanged for methods 0, 2 and 3, with a differently
// filled work area otherwise; then the extended entry, several components, and a family with the
// same options. Every call must keep the invariants below; a broken one aborts with a message,
// which libFuzzer reports as a crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "family_fuzz.h"
#include "fuzz_input.h"
#include "kestrum.h"

// Oversized requests must come back as null so that the library can report KESTRUM_NO_MEMORY.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using namespace kestrum_fuzz;

constexpr std::size_t kRecordBytes = 32;  // method 1's subinterval record, method 3's piece
constexpr std::size_t kSlotBytes = 76;    // method 2's node and heap entry
constexpr std::size_t kMaxAreaBytes = 8192;
constexpr std::size_t kMaxOwnLimit = 400;  // keeps the library's own areas small
// Enough subintervals for method 2 to cut a tail from a huge finite end past the largest double.
constexpr std::size_t kDeepTailLimit = 1100;

int64_t pick_rule(FuzzedDataProvider &in) {
  static constexpr int64_t kRules[] = {0, 15, 21, 31, 41, 51, 61};
  return in.ConsumeIntegralInRange(0, 7) < 7 ? in.PickValueInArray(kRules)
                                             : in.ConsumeIntegral<int64_t>();
}

std::size_t pick_interval_limit(FuzzedDataProvider &in) {
  // Besides small limits, sizes whose byte counts overflow or that no allocator can satisfy.
  static constexpr std::size_t kHuge[] = {
      kSizeMax,      kSizeMax / kRecordBytes + 1, kSizeMax / (2 * kSlotBytes) + 1, kSizeMax / 2 + 1,
      kSizeMax / 64, std::size_t{1} << 50,
  };
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return in.PickValueInArray(kHuge);
    case 1:
      return kDeepTailLimit;
    default:
      return in.ConsumeIntegralInRange<std::size_t>(0, kMaxOwnLimit);
  }
}

std::size_t pick_area_size(FuzzedDataProvider &in) {
  static constexpr std::size_t kEdges[] = {0, 31, 32, 33, 100, 151, 152, 227, 228, 3 * 76};
  if (in.ConsumeBool()) return in.PickValueInArray(kEdges);
  return in.ConsumeIntegralInRange<std::size_t>(0, kMaxAreaBytes);
}

// Where the abscissae must lie: finite, and inside [lo, hi] up to slack, the rounding of a centre
// and half-length formed from the ends (limits a few units in the last place apart give
// abscissae that far outside).
struct Range {
  bool checked = false;
  double lo = 0, hi = 0, slack = 0;

  bool holds(double x) const {
    return !checked ||
           (std::isfinite(x) && (x >= lo || lo - x <= slack) && (x <= hi || x - hi <= slack));
  }
};

// Checked for methods 0 and 1 on finite limits (method 0 refuses others, method 1 does not map
// them) and for method 2 on any limits but NaN ones and equal infinite ones, whose values at
// infinity it integrates.
Range abscissa_range(int32_t method, double a, double b) {
  Range range;
  range.lo = std::fmin(a, b);
  range.hi = std::fmax(a, b);
  const bool finite = std::isfinite(a) && std::isfinite(b);
  range.checked = method == KESTRUM_METHOD_EXTRAPOLATING || method == KESTRUM_METHOD_AUTOMATIC
                      ? !std::isnan(a) && !std::isnan(b) && !(a == b && std::isinf(a))
                      : finite;
  const double magnitude = std::fmax(std::isfinite(range.lo) ? std::fabs(range.lo) : 0.0,
                                     std::isfinite(range.hi) ? std::fabs(range.hi) : 0.0);
  range.slack = 4 * kEps * magnitude + 4 * std::numeric_limits<double>::denorm_min();
  return range;
}

// Counts the callback's calls and checks every batch's size and abscissae as they come.
struct Callback {
  const Integrand *f;
  int32_t method;
  std::size_t rule_size;  // method 1's batch size
  std::size_t max_calls;
  Range range;
  std::size_t calls = 0;
  bool last_batch_not_finite = false;  // whether the latest batch returned a NaN or an infinity

  static void evaluate(void *context, std::size_t n, const double *x, double *y) {
    auto *self = static_cast<Callback *>(context);
    check(self->calls < self->max_calls, "callback calls stay within the bound of the method");
    switch (self->method) {
      case KESTRUM_METHOD_NONADAPTIVE: {
        static constexpr std::size_t kStages[] = {21, 22, 44};
        check(n == kStages[self->calls], "method 0 batches are 21, 22 and 44 abscissae");
        break;
      }
      case KESTRUM_METHOD_ADAPTIVE:
        check(n == self->rule_size, "method 1 batches have the rule's point count");
        break;
      case KESTRUM_METHOD_AUTOMATIC:
        check(n <= KESTRUM_AUTOMATIC_LARGEST_BATCH, "method 3 batches stay within the largest");
        for (std::size_t i = 0; i < n; ++i) {
          check(self->range.lo < x[i] && x[i] < self->range.hi && std::isfinite(x[i]),
                "method 3 abscissae lie strictly inside the range and are finite");
        }
        break;
      default:
        check(n == 15 || n == 21, "method 2 batches are 15 or 21 abscissae");
    }
    ++self->calls;
    self->last_batch_not_finite = false;
    for (std::size_t i = 0; i < n; ++i) {
      check(self->range.holds(x[i]), "every abscissa is finite and inside the range");
      y[i] = (*self->f)(x[i]);
      if (!std::isfinite(y[i])) self->last_batch_not_finite = true;
    }
  }
};

struct Setup {
  Integrand f;
  double a = 0, b = 0;
  kestrum_options options{};
  bool with_area = false;
  std::size_t work_size = 0;
  bool null_evaluate = false;
};

struct Outcome {
  double value = 0;
  double abserr = -7.0;  // a sentinel that shows whether the library wrote it
  int32_t status = 12345;
  std::size_t calls = 0;
};

// A call refused before any evaluation. (Method 3 allocates only for its bisection phase, so its
// failed allocation comes after evaluations.)
bool refused(const Outcome &out, int32_t method) {
  return out.status == KESTRUM_BAD_ARGUMENT || out.status == KESTRUM_FAILED ||
         (out.status == KESTRUM_NO_MEMORY && method != KESTRUM_METHOD_AUTOMATIC);
}

bool known_method(int32_t method) { return method >= 0 && method <= 3; }

// The bytes that a method may write in a caller's area of the given size.
std::size_t used_part(int32_t method, std::size_t size) {
  if (method == KESTRUM_METHOD_ADAPTIVE || method == KESTRUM_METHOD_AUTOMATIC) {
    return size / kRecordBytes * kRecordBytes;
  }
  if (method == KESTRUM_METHOD_EXTRAPOLATING) return size / kSlotBytes * kSlotBytes;
  return 0;
}

std::size_t call_bound(const Setup &s, double a, double b) {
  const kestrum_options &o = s.options;
  switch (o.method) {
    case KESTRUM_METHOD_NONADAPTIVE:
      return 3;
    case KESTRUM_METHOD_ADAPTIVE: {
      const std::size_t capacity = s.with_area ? s.work_size / kRecordBytes : o.interval_limit;
      return capacity == 0 ? 0 : 2 * std::min(capacity, kSizeMax / 4) - 1;
    }
    case KESTRUM_METHOD_EXTRAPOLATING:
      // Each evaluated node takes one slot.
      return s.with_area ? s.work_size / kSlotBytes : 2 * std::min(o.interval_limit, kSizeMax / 4);
    case KESTRUM_METHOD_AUTOMATIC: {
      // The first application, at most eight level batches, one batch per first piece (at most
      // 16) and two per halving; a finite range split at an interior singularity, kink or jump up
      // to four times deep (31 ranges, 15 of them split) adds the first three for each range and
      // at most 40 batches of probes for a singularity and 40 for a kink or jump to each split
      // range, the halvings shared. On a half-line an oscillating tail may follow: four rounds of
      // at most 48 search batches, 16 of refinement and 2 of pieces, and all of this again on the
      // finite part before the tail.
      const std::size_t pieces = s.with_area ? s.work_size / kRecordBytes : o.interval_limit;
      const std::size_t once =
          31 * (1 + 8 + 16) + 15 * (40 + 40) + 2 * std::min(pieces, kSizeMax / 4);
      const bool half_line = std::isinf(a) != std::isinf(b);
      return half_line ? 2 * once + 4 * (48 + 16 + 2) : once;
    }
    default:
      return 0;
  }
}

// One call with every invariant that holds for it alone checked.
Outcome call(const Setup &s, double a, double b, Area &area) {
  Callback callback{&s.f, s.options.method,
                    s.options.rule_points == 0 ? std::size_t{21}
                                               : static_cast<std::size_t>(s.options.rule_points),
                    call_bound(s, a, b), abscissa_range(s.options.method, a, b)};
  const kestrum_integrand integrand = {s.null_evaluate ? nullptr : &Callback::evaluate, &callback};
  Outcome out;
  void *work = s.with_area ? area.data() : nullptr;
  out.value =
      kestrum_integrate(&integrand, a, b, &s.options, &out.status, &out.abserr, s.work_size, work);
  out.calls = callback.calls;
  if (std::getenv("KESTRUM_FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "  [%a, %a]: status %d, value %a, abserr %a, calls %zu\n", a, b,
                 static_cast<int>(out.status), out.value, out.abserr, out.calls);
  }

  const int32_t method = s.null_evaluate ? -1 : s.options.method;
  check(s.null_evaluate ? out.status == KESTRUM_BAD_ARGUMENT : allowed_status(method, out.status),
        "the status is one the method may report");
  if (refused(out, method)) {
    check(out.calls == 0, "a refused call evaluates nothing");
    check(out.value == 0.0, "a refused call returns 0");
    check(area.untouched_beyond(0), "a refused call leaves the caller's area untouched");
    const bool entry_failure = s.null_evaluate || !known_method(s.options.method);
    check(entry_failure ? out.abserr == -7.0 : out.abserr == 0.0,
          "a refused call writes 0 to *abserr, or nothing when the entry point refuses it");
  } else {
    check(area.untouched_beyond(s.with_area ? used_part(method, s.work_size) : 0),
          "no byte outside the used part of the caller's area changes");
  }
  if (out.status == KESTRUM_OK) {
    check(out.abserr >= 0.0, "success is never reported with a negative or NaN estimate");
  }
  if (out.status == KESTRUM_NOT_FINITE) {
    check(std::isnan(out.value) && std::isnan(out.abserr),
          "a value that is not finite gives a NaN result and estimate");
    check(callback.last_batch_not_finite,
          "nothing is called after the batch whose value that is not finite ends the call");
  }
  if (method == KESTRUM_METHOD_AUTOMATIC && out.status == KESTRUM_OK) {
    check(std::isfinite(out.value) && std::isfinite(out.abserr),
          "method 3 reports success only with a finite result and estimate");
  }
  if (method == KESTRUM_METHOD_AUTOMATIC && out.status != KESTRUM_NOT_FINITE) {
    check(!std::isnan(out.abserr), "method 3 gives no NaN estimate unless a value was not finite");
  }
  if (out.status == KESTRUM_OVERFLOW) {
    check(out.abserr == kInf, "an integral that overflows gives an infinite estimate");
  }
  // The same call with both outputs null must run just the same.
  Area scratch(area.size(), 0xA5);
  callback.calls = 0;
  kestrum_integrate(&integrand, a, b, &s.options, nullptr, nullptr, s.work_size,
                    s.with_area ? scratch.data() : nullptr);
  check(callback.calls == out.calls, "null outputs change nothing but the outputs");
  return out;
}

// The extended entry's callback: with breakpoints or distances (method 3), no abscissa on a
// breakpoint, each strictly inside its segment, with the distances, when asked for, positive.
struct ExtendedCallback {
  const Integrand *f;
  std::vector<double> ends;  // the segments' ends, ascending
  bool checked = false;      // whether the abscissae are checked
  std::size_t calls = 0;

  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    auto *self = static_cast<ExtendedCallback *>(context);
    ++self->calls;
    for (std::size_t i = 0; i < n; ++i) {
      bool inside = !self->checked;
      for (std::size_t k = 0; k + 1 < self->ends.size(); ++k) {
        inside |= self->ends[k] < x[i] && x[i] < self->ends[k + 1];
      }
      if (!inside && std::getenv("KESTRUM_FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "  abscissa %a\n", x[i]);
      }
      check(inside, "extended abscissae lie strictly inside a segment, never on a breakpoint");
      if (xa != nullptr) {
        check(xa[i] > 0.0 && xb[i] > 0.0, "the distances to the segment's ends are positive");
      }
      y[i] = (*self->f)(x[i]);
    }
  }
};

// The extended entry on the same setup. Without breakpoints, distances and a factor it is the
// plain call, bit for bit. With them, a problem that the header's rules or the method refuse
// calls nothing.
void check_extended(FuzzedDataProvider &in, const Setup &s, const Outcome &plain) {
  if (s.null_evaluate) return;
  std::vector<double> breakpoints(in.ConsumeIntegralInRange(0, 3));
  for (double &p : breakpoints) {
    p = in.ConsumeBool() ? pick_limit(in)
                         : s.a + (s.b - s.a) * in.ConsumeFloatingPointInRange(0.0, 1.0);
  }
  if (in.ConsumeBool()) std::sort(breakpoints.begin(), breakpoints.end());
  const bool distances = in.ConsumeBool();
  // An oscillating factor, now and then, with a frequency of any kind (an unknown factor too).
  const int32_t oscillation = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 3) : 0;
  const double frequency =
      in.ConsumeBool() ? pick_limit(in) : in.ConsumeFloatingPointInRange(0.0, 1e4);
  const bool featured = !breakpoints.empty() || distances || oscillation != 0;
  if (std::getenv("KESTRUM_FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "  extended: distances %d, factor %d at %a, breakpoints",
                 static_cast<int>(distances), static_cast<int>(oscillation), frequency);
    for (const double p : breakpoints) std::fprintf(stderr, " %a", p);
    std::fprintf(stderr, "\n");
  }
  ExtendedCallback callback{&s.f, {std::fmin(s.a, s.b)}, featured};
  callback.ends.insert(callback.ends.end(), breakpoints.begin(), breakpoints.end());
  callback.ends.push_back(std::fmax(s.a, s.b));
  kestrum_problem problem = kestrum_problem_for(&ExtendedCallback::evaluate, &callback, s.a, s.b);
  problem.distances = distances ? 1 : 0;
  problem.breakpoint_count = breakpoints.size();
  problem.breakpoints = breakpoints.data();
  problem.oscillation = oscillation;
  problem.frequency = frequency;
  Area area(s.with_area ? s.work_size : 0, 0xA5);
  double value = -7.0, error = -7.0;
  const int32_t status =
      kestrum_integrate_extended(&problem, &s.options, &value, &error, nullptr, s.work_size,
                                 s.with_area ? area.data() : nullptr);
  if (!featured) {
    check(status == plain.status && callback.calls == plain.calls,
          "the extended entry without breakpoints and distances calls as kestrum_integrate does");
    check(refused(plain, s.options.method) ||
              (same_bits(value, plain.value) && same_bits(error, plain.abserr)),
          "the extended entry without breakpoints and distances gives kestrum_integrate's outputs");
    return;
  }
  const bool rules_refuse =
      kestrum_problem_refusal(&problem) != nullptr || s.options.method != KESTRUM_METHOD_AUTOMATIC;
  if (rules_refuse) {
    check(status == KESTRUM_BAD_ARGUMENT || status == KESTRUM_FAILED,
          "a problem the rules refuse is refused");
  }
  if (status == KESTRUM_BAD_ARGUMENT || status == KESTRUM_FAILED) {
    check(callback.calls == 0 && value == -7.0 && error == -7.0,
          "a refused problem calls nothing and writes nothing");
  } else {
    check(allowed_status(KESTRUM_METHOD_AUTOMATIC, status), "an extended status is method 3's");
  }
}

// Several components, real or complex, with an oscillating factor now and then: lane l of every
// abscissa is (-1)^l f(x), so every lane must come out as the first one's value negated or not,
// bit for bit, and every component's estimate the same; exchanged limits negate every lane; a
// refused problem calls nothing.
struct VectorCallback {
  const Integrand *f;
  std::size_t components;
  bool complex_values;
  double lo, hi;
  std::size_t calls = 0;

  static void evaluate(void *context, std::size_t n, const double *x, const double *,
                       const double *, double *y) {
    auto *self = static_cast<VectorCallback *>(context);
    ++self->calls;
    for (std::size_t i = 0; i < n; ++i) {
      check(self->lo < x[i] && x[i] < self->hi, "vector abscissae lie strictly inside the range");
      const double v = (*self->f)(x[i]);
      for (std::size_t k = 0; k < self->components; ++k) {
        if (self->complex_values) {  // lanes 2k and 2k + 1: the two parts
          y[2 * (k * n + i)] = v;
          y[2 * (k * n + i) + 1] = -v;
        } else {
          y[k * n + i] = k % 2 == 0 ? v : -v;
        }
      }
    }
  }
};

struct VectorOutcome {
  int32_t status;
  std::vector<double> values, errors;
  std::size_t calls;
};

VectorOutcome call_vector(const Setup &s, const kestrum_problem &shape, double a, double b,
                          unsigned char fill) {
  const std::size_t m = shape.components, lanes = shape.complex_values != 0 ? 2 * m : m;
  VectorCallback callback{&s.f, m, shape.complex_values != 0, std::fmin(a, b), std::fmax(a, b)};
  kestrum_problem problem = shape;
  problem.evaluate = &VectorCallback::evaluate;
  problem.context = &callback;
  problem.a = a;
  problem.b = b;
  Area area(s.with_area ? s.work_size : 0, fill);
  VectorOutcome out{0, std::vector<double>(lanes, -7.0), std::vector<double>(m, -7.0), 0};
  out.status =
      kestrum_integrate_extended(&problem, &s.options, out.values.data(), out.errors.data(),
                                 nullptr, s.work_size, s.with_area ? area.data() : nullptr);
  out.calls = callback.calls;
  return out;
}

void check_vector(FuzzedDataProvider &in, const Setup &s) {
  if (s.null_evaluate) return;
  kestrum_problem shape = kestrum_problem_for(&VectorCallback::evaluate, nullptr, s.a, s.b);
  shape.components = in.ConsumeIntegralInRange<uint64_t>(1, 3);
  shape.complex_values = in.ConsumeBool() ? 1 : 0;
  shape.norm = in.ConsumeIntegralInRange(0, 3);                    // 3 is refused
  if (shape.components == 1 && shape.complex_values == 0) return;  // the single value, above
  // An oscillating factor now and then: it multiplies every lane alike.
  if (in.ConsumeBool()) {
    shape.oscillation = in.ConsumeIntegralInRange(0, 3);
    shape.frequency = in.ConsumeBool() ? pick_limit(in) : in.ConsumeFloatingPointInRange(0.0, 1e4);
  }
  const VectorOutcome out = call_vector(s, shape, s.a, s.b, 0xA5);
  if (out.status == KESTRUM_BAD_ARGUMENT || out.status == KESTRUM_FAILED) {
    check(out.calls == 0, "a refused vector problem calls nothing");
    for (const double v : out.values) check(v == -7.0, "a refused vector problem writes nothing");
    for (const double e : out.errors) check(e == -7.0, "a refused vector problem writes nothing");
    return;
  }
  check(allowed_status(KESTRUM_METHOD_AUTOMATIC, out.status), "a vector status is method 3's");
  check(s.options.method == KESTRUM_METHOD_AUTOMATIC, "vectors run with method 3 alone");
  for (std::size_t l = 0; l < out.values.size(); ++l) {
    const double expected = l % 2 == 0 ? out.values[0] : -out.values[0];
    // (A zero's sign follows no rule: an empty sum is +0.)
    check(same_bits(out.values[l], expected) || (out.values[l] == 0.0 && expected == 0.0) ||
              out.status == KESTRUM_NO_MEMORY,
          "lanes of one integrand, negated or not, give the same value so negated");
  }
  for (const double e : out.errors) {
    check(same_bits(e, out.errors[0]), "components of one integrand give the same estimate");
    check(std::isnan(e) ? out.status == KESTRUM_NOT_FINITE : e >= 0.0,
          "a vector estimate is >= 0, or NaN after a value that is not finite");
  }
  if (std::isnan(s.a) || std::isnan(s.b)) return;
  const VectorOutcome exchanged = call_vector(s, shape, s.b, s.a, 0x3C);
  check(exchanged.status == out.status && exchanged.calls == out.calls,
        "exchanged limits give a vector problem the same status and calls");
  for (std::size_t l = 0; l < out.values.size(); ++l) {
    check(s.a == s.b || out.status == KESTRUM_NO_MEMORY ||
              same_bits(exchanged.values[l], -out.values[l]) ||
              (exchanged.values[l] == 0.0 && out.values[l] == 0.0),
          "exchanged limits negate every lane");
  }
  for (std::size_t k = 0; k < out.errors.size(); ++k) {
    check(same_bits(exchanged.errors[k], out.errors[k]), "exchanged limits keep every estimate");
  }
}

Setup pick_setup(FuzzedDataProvider &in) {
  Setup s;
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      s.options.method = in.ConsumeIntegral<int32_t>();
      break;
    default:
      s.options.method = in.ConsumeIntegralInRange<int32_t>(0, 3);
  }
  s.a = pick_limit(in);
  s.b = in.ConsumeIntegralInRange(0, 7) == 0 ? s.a : pick_limit(in);
  s.options.epsabs = pick_tolerance(in);
  s.options.epsrel = pick_tolerance(in);
  s.options.rule_points = pick_rule(in);
  s.options.interval_limit = pick_interval_limit(in);
  s.with_area = in.ConsumeBool();
  s.work_size = s.with_area || in.ConsumeBool() ? pick_area_size(in) : 0;
  s.null_evaluate = in.ConsumeIntegralInRange(0, 63) == 0;
  s.f = pick_integrand(in);
  return s;
}

// Prints one input's call, for reproducing a crash with KESTRUM_FUZZ_VERBOSE set.
void describe(const Setup &s) {
  const kestrum_options &o = s.options;
  std::fprintf(stderr,
               "method %d, a %a, b %a, epsabs %a, epsrel %a, rule_points %lld, interval_limit %zu,"
               " area %s, work_size %zu, null evaluate %d, integrand kind %d\n",
               static_cast<int>(o.method), s.a, s.b, o.epsabs, o.epsrel,
               static_cast<long long>(o.rule_points), o.interval_limit,
               s.with_area ? "given" : "none", s.work_size, static_cast<int>(s.null_evaluate),
               static_cast<int>(s.f.kind));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Setup s = pick_setup(in);
  const int32_t method = s.options.method;
  const bool exchange =
      method == KESTRUM_METHOD_NONADAPTIVE ||
      ((method == KESTRUM_METHOD_EXTRAPOLATING || method == KESTRUM_METHOD_AUTOMATIC) &&
       !std::isnan(s.a) && !std::isnan(s.b));

  if (std::getenv("KESTRUM_FUZZ_VERBOSE") != nullptr) describe(s);
  Area first_area(s.with_area ? s.work_size : 0, 0xA5);
  const Outcome first = call(s, s.a, s.b, first_area);
  if (exchange) {
    // Same canary: method 2 leaves the same tree, whatever the order of the limits.
    Area second_area(s.with_area ? s.work_size : 0, 0xA5);
    const Outcome second = call(s, s.b, s.a, second_area);
    check(second.status == first.status, "exchanged limits give the same status");
    // A refused call returns a zero of either sign, checked in call(). So does an empty range
    // (a == b, which includes +0 against -0): its sign of zero follows no order. Limits with the
    // same bits make the exchanged call the same call, with the same result.
    const bool empty_range = s.a == s.b && first.value == 0 && second.value == 0;
    const double negated = same_bits(s.a, s.b) ? first.value : -first.value;
    check(refused(first, method) || empty_range || same_bits(second.value, negated),
          "exchanged limits negate the integral exactly");
    check(same_bits(second.abserr, first.abserr), "exchanged limits keep the error estimate");
    check(second.calls == first.calls, "exchanged limits make the same callback calls");
    // (Limits +0 and -0 are equal, and the order in which the tree keeps them is free.)
    if (s.with_area && method == KESTRUM_METHOD_EXTRAPOLATING && !(s.a == s.b)) {
      check(std::memcmp(first_area.used_bytes(), second_area.used_bytes(),
                        used_part(method, s.work_size)) == 0,
            "exchanged limits leave the same tree in the caller's area");
    }
  } else {
    // Other contents of the caller's area must not change anything: it is never read first.
    Area second_area(s.with_area ? s.work_size : 0, 0x3C);
    const Outcome second = call(s, s.a, s.b, second_area);
    check(second.status == first.status && same_bits(second.value, first.value) &&
              same_bits(second.abserr, first.abserr) && second.calls == first.calls,
          "a repeated call gives the same outcome bit for bit");
  }
  check_extended(in, s, first);
  check_vector(in, s);
  check_family(in, s.options, s.f);
  return 0;
}

// Families under the fuzzer. Each input picks up to six integrals with limits of every kind, a
// record of any of its sizes, components, norm, factor and frequencies, a batch limit around its
// least allowed values, and a work area: the family's own, or a caller's of the stated size for
// some number of integrals in flight, one byte short of it, or misaligned. The callback checks
// every batch as it comes; after the call every integral's outputs must equal those of its own
// kestrum_integrate_extended call bit for bit, and it must have been sent the same batches.
#include "family_fuzz.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kestrum_fuzz {
namespace {

constexpr uint64_t kMostIntegrals = 6;
constexpr int32_t kUnwrittenStatus = 12345;
constexpr double kUnwrittenValue = -7.0;
constexpr uint64_t kUnwrittenCount = 0xdeadbeef;
constexpr std::size_t kMostAreaBytes = std::size_t{8} << 20;  // caller's areas made at most
// Own areas that the fuzzer's malloc limit would end the run for, while the sanitizer's allocator
// returns null (and the family KESTRUM_NO_MEMORY) only for requests past its largest.
constexpr std::size_t kFuzzerMallocLimit = std::size_t{256} << 20;
constexpr std::size_t kSanitizerLargest = std::size_t{1} << 41;

bool verbose() { return std::getenv("KESTRUM_FUZZ_VERBOSE") != nullptr; }

// The integrands: lane l of integral k at x is integral k's own function, scaled by lane, except
// that one integral, when poisoned, returns the poison at some of its abscissae.
struct Integrands {
  std::vector<Integrand> f;  // one per integral
  uint64_t poisoned = kSizeMax;
  double poison = kNaN;
  uint64_t period = 1;  // the poisoned abscissae: those whose hash this divides

  double operator()(uint64_t k, uint64_t lane, double x) const {
    if (k == poisoned && Integrand::mix(std::bit_cast<uint64_t>(x)) % period == 0) return poison;
    static constexpr double kScale[] = {1.0, -2.0, 0.5, -3.0};
    const double v = f[k](x);
    return lane == 0 ? v : v * kScale[lane % 4];
  }

  // Abscissa i of a batch of n, in the extended callback's layout: component c at y[c * n + i],
  // complex parts at y[2 * (c * n + i)] and the next.
  void fill(std::size_t n, std::size_t i, uint64_t k, double x, uint64_t m, bool complex_values,
            double *y) const {
    for (uint64_t c = 0; c < m; ++c) {
      if (complex_values) {
        y[2 * (c * n + i)] = (*this)(k, 2 * c, x);
        y[2 * (c * n + i) + 1] = (*this)(k, 2 * c + 1, x);
      } else {
        y[c * n + i] = (*this)(k, c, x);
      }
    }
  }
};

// What one integral was sent: its batches' sizes in order, their abscissae and distances.
struct Trace {
  std::vector<std::size_t> batches;
  std::vector<double> x, xa, xb;

  void add(std::size_t n, const double *x_, const double *xa_, const double *xb_) {
    batches.push_back(n);
    x.insert(x.end(), x_, x_ + n);
    if (xa_ != nullptr) xa.insert(xa.end(), xa_, xa_ + n);
    if (xb_ != nullptr) xb.insert(xb.end(), xb_, xb_ + n);
  }

  static bool same(const std::vector<double> &u, const std::vector<double> &v) {
    return std::equal(u.begin(), u.end(), v.begin(), v.end(), same_bits);
  }

  bool operator==(const Trace &other) const {
    return batches == other.batches && same(x, other.x) && same(xa, other.xa) && same(xb, other.xb);
  }
};

// The family's outputs, each starting unwritten; the pointers handed over may be null.
struct Outputs {
  std::vector<double> values, errors, norms;
  std::vector<int32_t> statuses;
  std::vector<uint64_t> evaluations;
  uint64_t calls = kUnwrittenCount;
  bool null_values = false, null_errors = false, null_statuses = false;
  bool with_norms = false, with_evaluations = true, with_calls = true;

  double *values_out() { return null_values ? nullptr : values.data(); }
  double *errors_out() { return null_errors ? nullptr : errors.data(); }
  int32_t *statuses_out() { return null_statuses ? nullptr : statuses.data(); }
  uint64_t *evaluations_out() { return with_evaluations ? evaluations.data() : nullptr; }
  uint64_t *calls_out() { return with_calls ? &calls : nullptr; }

  bool untouched() const {
    const auto unwritten = [](double v) { return same_bits(v, kUnwrittenValue); };
    return std::all_of(values.begin(), values.end(), unwritten) &&
           std::all_of(errors.begin(), errors.end(), unwritten) &&
           std::all_of(norms.begin(), norms.end(), unwritten) &&
           std::all_of(statuses.begin(), statuses.end(),
                       [](int32_t s) { return s == kUnwrittenStatus; }) &&
           std::all_of(evaluations.begin(), evaluations.end(),
                       [](uint64_t e) { return e == kUnwrittenCount; }) &&
           calls == kUnwrittenCount;
  }
};

// One family to run: its record and the arrays it points to, options, integrands, outputs and
// work area.
struct Family {
  kestrum_family record{};
  std::vector<double> a, b, frequencies;
  kestrum_options options{};
  Integrands integrands;
  Outputs out;
  enum AreaKind { kOwn, kStated, kShort, kMisaligned } area_kind = kOwn;
  uint64_t area_in_flight = 0;  // the integrals in flight that the caller's area is made for
  std::size_t work_size = 0;

  uint64_t count() const { return record.count; }
  uint64_t m() const { return kestrum_family_components(&record); }
  bool complex_values() const { return kestrum_family_complex_values(&record) != 0; }
  uint64_t lanes() const { return complex_values() ? 2 * m() : m(); }
};

// The family's callback: checks each batch as it arrives and records what each integral is sent.
struct FamilyCallback {
  const Family *family;
  uint64_t limit;      // the batch limit in force
  uint64_t in_flight;  // the most integrals that may wait at once
  std::vector<Trace> traces;
  std::vector<bool> started;
  uint64_t last_started = kSizeMax;
  std::size_t calls = 0;

  static void evaluate(void *context, std::size_t n, const double *x, const uint64_t *index,
                       const double *xa, const double *xb, double *y) {
    auto *self = static_cast<FamilyCallback *>(context);
    const Family &fam = *self->family;
    const bool distances = fam.record.distances != 0;
    ++self->calls;
    check(n >= 1 && n <= self->limit, "a family's call carries 1 to batch_limit abscissae");
    check((xa != nullptr) == distances && (xb != nullptr) == distances,
          "a family's callback gets distances when asked for them, and only then");
    std::vector<uint64_t> present;
    for (std::size_t i = 0; i < n;) {
      const uint64_t k = index[i];
      check(k < fam.count(), "every index names an integral of the family");
      std::size_t end = i;
      while (end < n && index[end] == k) ++end;
      check(std::find(present.begin(), present.end(), k) == present.end(),
            "an integral's abscissae in one call are one run: its batch is never split");
      present.push_back(k);
      check(fam.out.statuses[k] == kUnwrittenStatus &&
                (!fam.out.with_evaluations || fam.out.evaluations[k] == kUnwrittenCount),
            "no integral is sampled after its outputs are written");
      if (!self->started[k]) {
        check(self->last_started == kSizeMax || k > self->last_started,
              "integrals are first sampled in index order");
        self->started[k] = true;
        self->last_started = k;
      }
      const double lo = std::fmin(fam.a[k], fam.b[k]), hi = std::fmax(fam.a[k], fam.b[k]);
      for (std::size_t j = i; j < end; ++j) {
        check(std::isfinite(x[j]) && lo < x[j] && x[j] < hi,
              "a family's abscissae lie strictly inside their integral's range and are finite");
        if (distances) {
          check(xa[j] > 0.0 && xb[j] > 0.0, "a family's distances to the ends are positive");
        }
      }
      self->traces[k].add(end - i, x + i, distances ? xa + i : nullptr,
                          distances ? xb + i : nullptr);
      i = end;
    }
    // When the callback runs every integral begun and not ended waits for values.
    uint64_t waiting = 0;
    for (uint64_t k = 0; k < fam.count(); ++k) {
      waiting += self->started[k] && fam.out.statuses[k] == kUnwrittenStatus ? 1 : 0;
    }
    check(waiting <= self->in_flight, "no more integrals run at once than the work area holds");
    for (std::size_t i = 0; i < n; ++i) {
      fam.integrands.fill(n, i, index[i], x[i], fam.m(), fam.complex_values(), y);
    }
  }
};

// Integral k alone, as kestrum_integrate_extended runs it.
struct SeparateCallback {
  const Integrands *integrands;
  uint64_t k, m;
  bool complex_values;
  Trace trace;

  static void evaluate(void *context, std::size_t n, const double *x, const double *xa,
                       const double *xb, double *y) {
    auto *self = static_cast<SeparateCallback *>(context);
    self->trace.add(n, x, xa, xb);
    for (std::size_t i = 0; i < n; ++i) {
      self->integrands->fill(n, i, self->k, x[i], self->m, self->complex_values, y);
    }
  }
};

// Integral k's problem by the record's rules: its limits, the family's distances, the fields
// from components on when the record has them, its factor and frequency when it has one.
kestrum_problem member_problem(const kestrum_family &record, uint64_t k, SeparateCallback *cb) {
  kestrum_problem problem =
      kestrum_problem_for(&SeparateCallback::evaluate, cb, record.a[k], record.b[k]);
  problem.distances = record.distances;
  if (record.size == sizeof(kestrum_family)) {
    problem.components = record.components;
    problem.complex_values = record.complex_values;
    problem.norm = record.norm;
  }
  if (record.size >= KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS &&
      record.oscillation != KESTRUM_OSCILLATION_NONE) {
    problem.oscillation = record.oscillation;
    problem.frequency = record.frequencies != nullptr ? record.frequencies[k] : record.frequency;
  }
  return problem;
}

// Integral k of a family that ran against its separate call.
void compare_with_separate(const Family &fam, const FamilyCallback &sent, uint64_t k) {
  const uint64_t m = fam.m(), lanes = fam.lanes();
  SeparateCallback cb{&fam.integrands, k, m, fam.complex_values(), {}};
  const kestrum_problem problem = member_problem(fam.record, k, &cb);
  std::vector<double> values(lanes, kUnwrittenValue), errors(m, kUnwrittenValue);
  kestrum_report report{};
  report.size = sizeof report;
  const int32_t status = kestrum_integrate_extended(&problem, &fam.options, values.data(),
                                                    errors.data(), &report, 0, nullptr);
  const int32_t family_status = fam.out.statuses[k];
  const double *family_values = fam.out.values.data() + k * lanes;
  const double *family_errors = fam.out.errors.data() + k * m;
  if (verbose()) {
    std::fprintf(stderr, "  integral %llu: status %d alone, %d in the family, %llu evaluations\n",
                 static_cast<unsigned long long>(k), static_cast<int>(status),
                 static_cast<int>(family_status),
                 static_cast<unsigned long long>(report.evaluations));
  }
  if (status == KESTRUM_BAD_ARGUMENT) {
    check(family_status == KESTRUM_BAD_ARGUMENT,
          "an integral refused alone is refused in a family");
    for (uint64_t l = 0; l < lanes; ++l) {
      check(same_bits(family_values[l], 0.0), "a refused integral's values are 0");
    }
    for (uint64_t c = 0; c < m; ++c) {
      check(same_bits(family_errors[c], 0.0), "a refused integral's estimates are 0");
    }
    check(!fam.out.with_norms || same_bits(fam.out.norms[k], 0.0),
          "a refused integral's norm is 0");
    check(!fam.out.with_evaluations || fam.out.evaluations[k] == 0,
          "a refused integral has 0 evaluations");
    check(sent.traces[k].batches.empty(), "a refused integral is sent nothing");
    return;
  }
  check(family_status == status, "an integral's status in a family is its separate call's");
  for (uint64_t l = 0; l < lanes; ++l) {
    check(same_bits(family_values[l], values[l]),
          "an integral's values in a family are its separate call's, bit for bit");
  }
  for (uint64_t c = 0; c < m; ++c) {
    check(same_bits(family_errors[c], errors[c]),
          "an integral's estimates in a family are its separate call's, bit for bit");
  }
  check(!fam.out.with_norms || same_bits(fam.out.norms[k], report.error_norm),
        "an integral's error norm in a family is its separate call's");
  check(!fam.out.with_evaluations || fam.out.evaluations[k] == report.evaluations,
        "an integral's evaluations in a family are its separate call's");
  check(sent.traces[k] == cb.trace,
        "an integral in a family is sent its separate call's batches, abscissae and distances");
}

// Whether the call must refuse the family before anything is called.
bool must_refuse(const Family &fam, const void *work) {
  if (kestrum_family_refusal(&fam.record, &fam.options) != nullptr) return true;
  if (fam.count() == 0) return work != nullptr && fam.area_kind == Family::kMisaligned;
  if (fam.out.null_values || fam.out.null_errors || fam.out.null_statuses) return true;
  if (work == nullptr) return false;
  const uint64_t limit = kestrum_family_batch_limit(&fam.record);
  return fam.area_kind == Family::kMisaligned ||
         fam.work_size < kestrum_family_work_size_for(&fam.record, &fam.options, limit, 1);
}

// Whether the family would allocate an area that ends the fuzzer's run instead of failing.
bool fatal_allocation(const Family &fam) {
  const uint64_t limit = kestrum_family_batch_limit(&fam.record);
  const uint64_t most = kestrum_family_in_flight(fam.count(), limit);
  const std::size_t own = kestrum_family_work_size_for(&fam.record, &fam.options, limit, most);
  return fam.area_kind == Family::kOwn && fam.count() != 0 && own > kFuzzerMallocLimit &&
         own < kSanitizerLargest;
}

void run(Family &fam) {
  const uint64_t limit = kestrum_family_batch_limit(&fam.record);
  const uint64_t most = kestrum_family_in_flight(fam.count(), limit);
  const bool caller_area = fam.area_kind != Family::kOwn;
  Area area(caller_area ? fam.work_size + 8 : 0, 0x5A);
  void *work = nullptr;
  if (caller_area) {
    auto *bytes = static_cast<unsigned char *>(area.data());
    work = fam.area_kind == Family::kMisaligned ? bytes + 4 : bytes;
  }
  FamilyCallback callback{&fam, limit,
                          caller_area && fam.area_kind != Family::kMisaligned
                              ? std::min(most, fam.area_in_flight)
                              : most,
                          std::vector<Trace>(fam.count()), std::vector<bool>(fam.count())};
  fam.record.context = &callback;
  const bool refuse = must_refuse(fam, work);
  const int32_t status = kestrum_integrate_family(
      &fam.record, &fam.options, fam.out.values_out(), fam.out.errors_out(), fam.out.statuses_out(),
      fam.out.evaluations_out(), fam.out.calls_out(), fam.work_size, work);
  if (verbose()) {
    std::fprintf(stderr, "  family: status %d, %zu calls, refusal expected %d\n",
                 static_cast<int>(status), callback.calls, static_cast<int>(refuse));
  }
  if (refuse) {
    check(status == KESTRUM_BAD_ARGUMENT, "a family its rules refuse is refused");
  } else {
    check(status == KESTRUM_OK || (status == KESTRUM_NO_MEMORY && work == nullptr),
          "a family that its rules allow runs, or fails to allocate its own area");
  }
  if (status != KESTRUM_OK) {
    check(callback.calls == 0, "a refused family calls nothing");
    check(fam.out.untouched(), "a refused family writes no output");
    check(area.untouched_beyond(0), "a refused family leaves the caller's area untouched");
    return;
  }
  check(area.untouched_beyond(fam.work_size), "a family writes nothing beyond its work area");
  check(!fam.out.with_calls || fam.out.calls == callback.calls,
        "a family reports the calls of its callback");
  check(fam.out.with_norms || fam.out.norms.empty() ||
            std::all_of(fam.out.norms.begin(), fam.out.norms.end(),
                        [](double v) { return same_bits(v, kUnwrittenValue); }),
        "a record without error_norms gets none written");
  for (uint64_t k = 0; k < fam.count(); ++k) {
    if (fam.out.with_evaluations) {
      check(fam.out.evaluations[k] == callback.traces[k].x.size(),
            "an integral's evaluations are the abscissae sent for it");
    }
    compare_with_separate(fam, callback, k);
  }
}

// A batch limit: the default, the least allowed ones (without and with a factor) and just below
// them, the default's value, any in between, or any at all.
uint64_t pick_batch_limit(FuzzedDataProvider &in) {
  static constexpr uint64_t kEdges[] = {
      0,
      KESTRUM_AUTOMATIC_LARGEST_BATCH,
      KESTRUM_AUTOMATIC_LARGEST_BATCH - 1,
      KESTRUM_AUTOMATIC_LARGEST_BATCH + 1,
      KESTRUM_FACTOR_LARGEST_BATCH,
      KESTRUM_FACTOR_LARGEST_BATCH - 1,
      KESTRUM_FAMILY_DEFAULT_BATCH,
  };
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return in.ConsumeIntegral<uint64_t>();
    case 1:
    case 2:
      return in.ConsumeIntegralInRange<uint64_t>(KESTRUM_AUTOMATIC_LARGEST_BATCH, 5000);
    default:
      return in.PickValueInArray(kEdges);
  }
}

// Mostly frequencies that a factor's levels converge at, now and then any limit's kind (NaN, 0,
// infinities, subnormals and huge ones are refused or hit the phase's limit) or a high one.
double pick_frequency(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 7:
      return pick_limit(in);
    case 6:
      return in.ConsumeFloatingPointInRange(0.0, 1e4);
    default:
      return in.ConsumeFloatingPointInRange(0.25, 40.0);
  }
}

// The record: mostly this version's size, now and then an earlier one (with what it does not
// carry left as garbage, which must not be read) or one of no version.
void pick_record(FuzzedDataProvider &in, Family &fam) {
  const uint64_t count = in.ConsumeIntegralInRange<uint64_t>(0, kMostIntegrals);
  for (uint64_t k = 0; k < count; ++k) {
    fam.a.push_back(pick_limit(in));
    fam.b.push_back(in.ConsumeIntegralInRange(0, 7) == 0 ? fam.a.back() : pick_limit(in));
  }
  kestrum_family &r = fam.record;
  r = kestrum_family_for(&FamilyCallback::evaluate, nullptr, count, fam.a.data(), fam.b.data());
  if (in.ConsumeIntegralInRange(0, 63) == 63) r.evaluate = nullptr;
  if (count != 0 && in.ConsumeIntegralInRange(0, 63) == 63) r.a = nullptr;
  r.batch_limit = pick_batch_limit(in);
  r.distances = in.ConsumeIntegralInRange(0, 31) == 31 ? 2 : in.ConsumeBool();
  r.reserved = in.ConsumeIntegralInRange(0, 31) == 31 ? 1 : 0;
  if (in.ConsumeBool()) {
    const int32_t factor = in.ConsumeIntegralInRange(0, 7);
    r.oscillation = factor == 7 ? 3 : factor % 3;  // 3 is refused
    r.oscillation_reserved = in.ConsumeIntegralInRange(0, 31) == 31 ? 1 : 0;
    r.frequency = pick_frequency(in);
    if (in.ConsumeBool()) {
      for (uint64_t k = 0; k < count; ++k) fam.frequencies.push_back(pick_frequency(in));
      r.frequencies = fam.frequencies.data();
    }
  }
  r.components = in.ConsumeIntegralInRange(0, 31) == 31 ? 0 : in.ConsumeIntegralInRange(1, 3);
  r.complex_values = in.ConsumeIntegralInRange(0, 31) == 31 ? 2 : in.ConsumeBool();
  const int32_t norm = in.ConsumeIntegralInRange(0, 9);
  r.norm = norm == 9 ? 3 : norm % 3;  // 3 is refused
  fam.out.with_norms = in.ConsumeBool();
  r.error_norms = nullptr;  // set once the outputs are sized
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 13:
      r.size = KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS;
      break;
    case 14:
      r.size = KESTRUM_FAMILY_SIZE_WITHOUT_FACTOR;
      break;
    case 15:
      r.size = in.ConsumeIntegralInRange<std::size_t>(0, sizeof(kestrum_family) + 16);
      break;
    default:
      r.size = sizeof(kestrum_family);
  }
}

void pick_integrands(FuzzedDataProvider &in, const Integrand &f, Family &fam) {
  for (uint64_t k = 0; k < fam.count(); ++k) {
    Integrand own = f;
    own.seed ^= Integrand::mix(k + 1);
    own.coefficient[0] += static_cast<double>(k);
    fam.integrands.f.push_back(own);
  }
  if (fam.count() != 0 && in.ConsumeIntegralInRange(0, 2) == 2) {
    static constexpr double kPoisons[] = {kNaN, kInf, -kInf};
    static constexpr uint64_t kPeriods[] = {1, 3, 50};
    fam.integrands.poisoned = in.ConsumeIntegralInRange<uint64_t>(0, fam.count() - 1);
    fam.integrands.poison = in.PickValueInArray(kPoisons);
    fam.integrands.period = in.PickValueInArray(kPeriods);
  }
}

void pick_outputs(FuzzedDataProvider &in, Family &fam) {
  const uint64_t k = fam.count();
  Outputs &out = fam.out;
  out.values.assign(k * fam.lanes(), kUnwrittenValue);
  out.errors.assign(k * fam.m(), kUnwrittenValue);
  out.norms.assign(k, kUnwrittenValue);
  out.statuses.assign(k, kUnwrittenStatus);
  out.evaluations.assign(k, kUnwrittenCount);
  if (in.ConsumeIntegralInRange(0, 31) == 31) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0:
        out.null_values = true;
        break;
      case 1:
        out.null_errors = true;
        break;
      default:
        out.null_statuses = true;
    }
  }
  out.with_evaluations = in.ConsumeIntegralInRange(0, 7) != 0;
  out.with_calls = in.ConsumeIntegralInRange(0, 7) != 0;
  fam.record.error_norms = out.with_norms ? out.norms.data() : nullptr;
  // A record without the fields from components on must not write error_norms even when set.
  if (!kestrum_family_has_components(&fam.record)) out.with_norms = false;
}

// The work area: the family's own, or a caller's of the stated size for some integrals in flight,
// one byte short of that, or misaligned; an area too large to make here becomes the family's own.
void pick_area(FuzzedDataProvider &in, Family &fam) {
  const uint64_t limit = kestrum_family_batch_limit(&fam.record);
  const uint64_t most = kestrum_family_in_flight(fam.count(), limit);
  const auto kind = static_cast<Family::AreaKind>(in.ConsumeIntegralInRange(0, 4) % 4);
  if (kind == Family::kOwn) {
    fam.work_size = in.ConsumeBool() ? 0 : in.ConsumeIntegral<std::size_t>();  // not read
    return;
  }
  fam.area_in_flight = in.ConsumeIntegralInRange<uint64_t>(1, std::max<uint64_t>(most, 1));
  const std::size_t stated =
      kestrum_family_work_size_for(&fam.record, &fam.options, limit, fam.area_in_flight);
  if (stated == SIZE_MAX || stated > kMostAreaBytes) return;
  fam.area_kind = kind;
  fam.work_size = kind == Family::kShort ? stated - 1 : stated;
  if (kind == Family::kShort) --fam.area_in_flight;
}

void describe(const Family &fam) {
  const kestrum_family &r = fam.record;
  std::fprintf(stderr,
               "family: count %llu, size %zu, batch_limit %llu, distances %d, factor %d at %a%s,"
               " components %llu, complex %d, norm %d, area kind %d for %llu, work_size %zu\n",
               static_cast<unsigned long long>(r.count), r.size,
               static_cast<unsigned long long>(r.batch_limit), static_cast<int>(r.distances),
               static_cast<int>(r.oscillation), r.frequency,
               r.frequencies != nullptr ? " (per integral)" : "",
               static_cast<unsigned long long>(r.components), static_cast<int>(r.complex_values),
               static_cast<int>(r.norm), static_cast<int>(fam.area_kind),
               static_cast<unsigned long long>(fam.area_in_flight), fam.work_size);
  for (uint64_t k = 0; k < fam.count(); ++k) {
    std::fprintf(stderr, "  [%a, %a]%s", fam.a[k], fam.b[k],
                 fam.frequencies.empty() ? "" : " frequency");
    if (!fam.frequencies.empty()) std::fprintf(stderr, " %a", fam.frequencies[k]);
    std::fprintf(stderr, "%s\n", k == fam.integrands.poisoned ? " poisoned" : "");
  }
}

}  // namespace

void check_family(FuzzedDataProvider &in, const kestrum_options &options, const Integrand &f) {
  Family fam;
  fam.options = options;
  if (in.ConsumeIntegralInRange(0, 7) != 7) {
    fam.options.method = KESTRUM_METHOD_AUTOMATIC;
    fam.options.rule_points = 0;
  }
  pick_record(in, fam);
  pick_integrands(in, f, fam);
  pick_outputs(in, fam);
  pick_area(in, fam);
  if (verbose()) {
    describe(fam);
    const char *why = kestrum_family_refusal(&fam.record, &fam.options);
    if (why != nullptr) std::fprintf(stderr, "  refused: %s\n", why);
  }
  if (!fatal_allocation(fam)) run(fam);
}

}  // namespace kestrum_fuzz

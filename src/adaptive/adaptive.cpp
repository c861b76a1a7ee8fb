// Method 1: globally adaptive bisection with one Gauss-Kronrod rule. The subinterval with the
// largest error estimate is bisected until the summed error meets the tolerance, the work area
// is full, or round-off or a too-small interval makes further bisection pointless.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include "accuracy.h"
#include "methods.h"
#include "rules/rules.h"
#include "subinterval_heap.h"

namespace kestrum {
namespace {

// Round-off symptoms: a bisection that barely changes the estimate but not the error (too
// often), or one that makes the error grow (too often, once the subdivision is under way).
constexpr int32_t kStagnationLimit = 6;
constexpr int32_t kGrowthLimit = 20;
constexpr uint64_t kGrowthCountsAfter = 10;
constexpr double kStagnationResult = 1e-5;
constexpr double kStagnationError = 0.99;

rules::RuleKernel select_rule(int64_t rule_points) {
  switch (rule_points) {
    case 15:
      return rules::integrate_qk15;
    case 0:
    case 21:
      return rules::integrate_qk21;
    case 31:
      return rules::integrate_qk31;
    case 41:
      return rules::integrate_qk41;
    case 51:
      return rules::integrate_qk51;
    case 61:
      return rules::integrate_qk61;
    default:
      return nullptr;
  }
}

struct Outcome {
  int32_t status;
  double error;
};

// The integral: the records' results summed afresh in storage order.
double sum_results(const subinterval *records, uint64_t count) {
  double sum = 0.0;
  for (uint64_t i = 0; i < count; ++i) sum += records[i].result;
  return sum;
}

class Bisection {
 public:
  Bisection(const kestrum_integrand *integrand, rules::RuleKernel kernel, double epsabs,
            double epsrel, subinterval *records, uint64_t capacity)
      : integrand_(integrand),
        kernel_(kernel),
        epsabs_(epsabs),
        epsrel_(epsrel),
        records_(records),
        capacity_(capacity) {}

  Outcome run(double a, double b);
  double integral() const { return sum_results(records_, count_); }

 private:
  std::optional<Outcome> first_application(double a, double b);

  const kestrum_integrand *integrand_;
  rules::RuleKernel kernel_;
  double epsabs_, epsrel_;
  subinterval *records_;
  uint64_t capacity_;
  uint64_t count_ = 0;
};

// Applies the rule to [a, b] as record 0; returns the outcome when that already ends the call.
std::optional<Outcome> Bisection::first_application(double a, double b) {
  subinterval &whole = records_[0];
  whole.a = a;
  whole.b = b;
  double resabs, resasc;
  kernel_(integrand_, a, b, &whole.result, &whole.error, &resabs, &resasc);
  count_ = 1;

  const double errbnd = accuracy_bound(epsabs_, epsrel_, whole.result);
  if (whole.error <= kFiftyEps * resabs && whole.error > errbnd) {
    return Outcome{KESTRUM_UNRELIABLE, whole.error};
  }
  if (whole.error == 0.0 || (whole.error <= errbnd && whole.error != resasc)) {
    return Outcome{KESTRUM_OK, whole.error};
  }
  return std::nullopt;
}

Outcome Bisection::run(double a, double b) {
  if (const std::optional<Outcome> first = first_application(a, b)) return *first;

  double area = records_[0].result;
  double errsum = records_[0].error;
  int32_t iroff1 = 0, iroff2 = 0;
  double resabs_unused, resasc1, resasc2;
  for (;;) {
    if (count_ >= capacity_) return {KESTRUM_LIMIT_REACHED, errsum};

    const subinterval worst = pop_subinterval(records_, count_);
    const double mid = (worst.a + worst.b) * 0.5;
    subinterval first_half = {worst.a, mid, 0.0, 0.0};
    subinterval second_half = {mid, worst.b, 0.0, 0.0};
    kernel_(integrand_, first_half.a, first_half.b, &first_half.result, &first_half.error,
            &resabs_unused, &resasc1);
    kernel_(integrand_, second_half.a, second_half.b, &second_half.result, &second_half.error,
            &resabs_unused, &resasc2);
    push_subinterval(records_, count_ - 1, first_half);
    push_subinterval(records_, count_, second_half);
    ++count_;

    const double r12 = first_half.result + second_half.result;
    const double e12 = first_half.error + second_half.error;
    if (resasc1 != first_half.error && resasc2 != second_half.error) {
      if (std::fabs(worst.result - r12) <= kStagnationResult * std::fabs(r12) &&
          e12 >= kStagnationError * worst.error) {
        ++iroff1;
      }
      if (count_ > kGrowthCountsAfter && e12 > worst.error) ++iroff2;
    }
    area = area + (r12 - worst.result);
    errsum = errsum + (e12 - worst.error);
    // Cancellation in the running error total can leave it negative, which would pass any
    // tolerance; both totals are then summed afresh from the records, which are the answer.
    if (errsum < 0.0) {
      area = 0.0;
      errsum = 0.0;
      for (uint64_t i = 0; i < count_; ++i) {
        area += records_[i].result;
        errsum += records_[i].error;
      }
    }

    if (iroff2 >= kGrowthLimit || iroff1 >= kStagnationLimit) return {KESTRUM_UNRELIABLE, errsum};
    const double larger =
        std::fabs(worst.b) > std::fabs(worst.a) ? std::fabs(worst.b) : std::fabs(worst.a);
    if ((std::fabs(mid) + kThousandTiny) * kOnePlusHundredEps >= larger) {
      return {KESTRUM_UNRELIABLE, errsum};
    }
    if (errsum <= accuracy_bound(epsabs_, epsrel_, area)) return {KESTRUM_OK, errsum};
  }
}

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

}  // namespace

double integrate_adaptive(const kestrum_integrand *integrand, double a, double b,
                          const kestrum_options *options, int32_t *status, double *abserr,
                          size_t work_size, void *work) {
  const double epsabs = options->epsabs;
  const double epsrel = options->epsrel;
  if (tolerance_rejected(epsabs, epsrel)) return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);

  const uint64_t capacity =
      work != nullptr ? work_size / sizeof(subinterval) : options->interval_limit;
  if (capacity < 1) return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);

  std::unique_ptr<void, FreeDeleter> own;
  if (work == nullptr) {
    // A byte count that does not fit is a failed allocation, never a smaller area.
    if (options->interval_limit > std::numeric_limits<size_t>::max() / sizeof(subinterval)) {
      return report(status, abserr, KESTRUM_NO_MEMORY, 0, 0);
    }
    own.reset(std::malloc(options->interval_limit * sizeof(subinterval)));
    if (own == nullptr) return report(status, abserr, KESTRUM_NO_MEMORY, 0, 0);
    work = own.get();
  }

  const rules::RuleKernel kernel = select_rule(options->rule_points);
  if (kernel == nullptr) return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);

  Bisection bisection(integrand, kernel, epsabs, epsrel, static_cast<subinterval *>(work),
                      capacity);
  const Outcome outcome = bisection.run(a, b);
  return report(status, abserr, outcome.status, outcome.error, bisection.integral());
}

}  // namespace kestrum

// Method 1: globally adaptive bisection with one Gauss-Kronrod rule. The subinterval with the
// largest error estimate is bisected until the summed error meets the tolerance, the work area
// is full, or round-off or a too-small interval makes further bisection pointless.
#include <cmath>
#include <cstdint>

#include "accuracy.h"
#include "honest_totals.h"
#include "methods.h"
#include "rules/interval.h"
#include "rules/kronrod.h"
#include "subinterval_heap.h"
#include "work_area.h"

namespace kestrum {
namespace {

// Round-off symptoms: a bisection that barely changes the estimate but not the error (too
// often), or one that makes the error grow (too often, once the subdivision is under way).
constexpr int32_t kStagnationLimit = 6;
constexpr int32_t kGrowthLimit = 20;
constexpr uint64_t kGrowthCountsAfter = 10;
constexpr double kStagnationResult = 1e-5;
constexpr double kStagnationError = 0.99;

// The integral: the records' results summed afresh in storage order.
double sum_results(const subinterval *records, uint64_t count) {
  double sum = 0.0;
  for (uint64_t i = 0; i < count; ++i) sum += records[i].result;
  return sum;
}

// The driver for one rule. Instantiated per rule, so that the whole rule application is inline
// in the loop instead of behind a function pointer.
template <class Rule>
class Bisection {
 public:
  Bisection(const kestrum_integrand *integrand, double epsabs, double epsrel, subinterval *records,
            uint64_t capacity)
      : integrand_(integrand),
        epsabs_(epsabs),
        epsrel_(epsrel),
        records_(records),
        capacity_(capacity) {}

  // Integrates and returns the status; error() is then the error estimate.
  int32_t run(double a, double b);
  double error() const { return error_; }
  double integral() const { return sum_results(records_, count_); }

 private:
  int32_t first_application(double a, double b);
  // Ends the call: keeps the error estimate and hands the status back.
  int32_t end(int32_t status, double error) {
    error_ = error;
    return status;
  }

  const kestrum_integrand *integrand_;
  double epsabs_, epsrel_;
  subinterval *records_;
  uint64_t capacity_;
  uint64_t count_ = 0;
  double error_ = 0.0;
};

// Returned by first_application when the call goes on to bisect; never a status.
constexpr int32_t kBisect = 1;

// Applies the rule to [a, b] as record 0; returns the status when that already ends the call.
template <class Rule>
int32_t Bisection<Rule>::first_application(double a, double b) {
  const rules::Application whole = rules::apply_rule<Rule>(integrand_, a, b);
  records_[0] = {a, b, whole.result, whole.abserr};
  count_ = 1;

  const double error = whole.abserr;
  const double errbnd = accuracy_bound(epsabs_, epsrel_, whole.result);
  if (error <= kFiftyEps * whole.resabs && error > errbnd) return end(KESTRUM_UNRELIABLE, error);
  // An error equal to resasc is the capped estimate (the scaled ratio exceeded 1): it says the
  // rule has not resolved f, so it declines early success even under the bound.
  if (error == 0.0 || (error <= errbnd && error != whole.resasc)) return end(KESTRUM_OK, error);
  return kBisect;
}

template <class Rule>
int32_t Bisection<Rule>::run(double a, double b) {
  if (const int32_t first = first_application(a, b); first != kBisect) return first;
  const auto record_estimate = [records = records_](uint64_t i) {
    return Estimate{records[i].result, records[i].error};
  };

  double area = records_[0].result;
  double errsum = records_[0].error;
  int32_t iroff1 = 0, iroff2 = 0;
  for (;;) {
    if (count_ >= capacity_) return end(KESTRUM_LIMIT_REACHED, errsum);

    const subinterval worst = pop_subinterval(records_, count_);
    const double mid = rules::centre_of(worst.a, worst.b);
    const rules::Application first = rules::apply_rule<Rule>(integrand_, worst.a, mid);
    const rules::Application second = rules::apply_rule<Rule>(integrand_, mid, worst.b);
    const double resasc1 = first.resasc, resasc2 = second.resasc;
    const subinterval first_half = {worst.a, mid, first.result, first.abserr};
    const subinterval second_half = {mid, worst.b, second.result, second.abserr};
    push_subinterval(records_, count_ - 1, first_half);
    push_subinterval(records_, count_, second_half);
    ++count_;

    const double r12 = first_half.result + second_half.result;
    const double e12 = first_half.error + second_half.error;
    // Halves whose estimate is capped at resasc are unresolved, not round-off: not counted.
    if (resasc1 != first_half.error && resasc2 != second_half.error) {
      if (std::fabs(worst.result - r12) <= kStagnationResult * std::fabs(r12) &&
          e12 >= kStagnationError * worst.error) {
        ++iroff1;
      }
      if (count_ > kGrowthCountsAfter && e12 > worst.error) ++iroff2;
    }
    area = area + (r12 - worst.result);
    errsum = errsum + (e12 - worst.error);
    keep_totals_honest(count_, record_estimate, area, errsum);

    if (iroff2 >= kGrowthLimit || iroff1 >= kStagnationLimit) {
      return end(KESTRUM_UNRELIABLE, errsum);
    }
    const double larger =
        std::fabs(worst.b) > std::fabs(worst.a) ? std::fabs(worst.b) : std::fabs(worst.a);
    if ((std::fabs(mid) + kThousandTiny) * kOnePlusHundredEps >= larger) {
      return end(KESTRUM_UNRELIABLE, errsum);
    }
    // Equality passes here, as in method 0; method 2's test is strict on purpose.
    if (errsum <= accuracy_bound(epsabs_, epsrel_, area)) return end(KESTRUM_OK, errsum);
  }
}

// Runs the bisection with one rule: stores the status and the error estimate and returns the
// integral. (Plain outputs rather than a returned record of mixed fields, which the compiler
// would pass back through memory.)
using Driver = double (*)(const kestrum_integrand *integrand, double epsabs, double epsrel,
                          subinterval *records, uint64_t capacity, double a, double b,
                          int32_t *status, double *error);

template <std::size_t Points>
double bisect(const kestrum_integrand *integrand, double epsabs, double epsrel,
              subinterval *records, uint64_t capacity, double a, double b, int32_t *status,
              double *error) {
  Bisection<rules::GaussKronrod<Points>> bisection(integrand, epsabs, epsrel, records, capacity);
  *status = bisection.run(a, b);
  *error = bisection.error();
  return bisection.integral();
}

// The rule that rule_points 0 selects.
constexpr int64_t kDefaultRulePoints = 21;

// The driver for the rule that rule_points names, or null.
Driver select_rule(int64_t rule_points) {
  const int64_t points = rule_points == 0 ? kDefaultRulePoints : rule_points;
  Driver driver = nullptr;
  rules::for_each_rule([points, &driver](auto rule) {
    if (points == static_cast<int64_t>(rule.value)) driver = bisect<rule.value>;
  });
  return driver;
}

}  // namespace

double integrate_adaptive(const kestrum_integrand *integrand, double a, double b,
                          const kestrum_options *options, int32_t *status, double *abserr,
                          size_t work_size, void *work) {
  const double epsabs = options->epsabs;
  const double epsrel = options->epsrel;
  if (tolerance_rejected(epsabs, epsrel)) return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);

  const uint64_t capacity =
      work != nullptr ? work_size / sizeof(subinterval) : options->interval_limit;
  if (capacity < 1 || misaligned_for_double(work)) {
    return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);
  }

  OwnWorkArea own;
  if (work == nullptr) {
    work = own.allocate(options->interval_limit, sizeof(subinterval));
    if (work == nullptr) return report(status, abserr, KESTRUM_NO_MEMORY, 0, 0);
  }

  const Driver driver = select_rule(options->rule_points);
  if (driver == nullptr) return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0, 0);

  int32_t code;
  double error;
  const double integral = driver(integrand, epsabs, epsrel, static_cast<subinterval *>(work),
                                 capacity, a, b, &code, &error);
  return report(status, abserr, code, error, integral);
}

}  // namespace kestrum

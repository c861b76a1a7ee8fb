// Method 0: the nested 21-, 43- and 87-point rules on the whole interval. Each stage evaluates
// only the abscissae it adds, in one batch, and reuses every value already computed.
#include <cmath>

#include "accuracy.h"
#include "methods.h"
#include "rules/rules.h"
#include "rules/tables.h"

namespace kestrum {
namespace {

using rules::kW43A;
using rules::kW43B;
using rules::kW87A;
using rules::kW87B;
using rules::kX3;
using rules::kX4;

constexpr std::size_t kPairs21 = 10;  // pair sums kept by the 21-point stage
constexpr std::size_t kNew43 = 11;    // abscissa pairs added by the 43-point stage
constexpr std::size_t kNew87 = 22;    // abscissa pairs added by the 87-point stage

// Evaluates f at mid +- h * nodes[i] in one batch: the plus half, then the minus half.
template <std::size_t Count>
void evaluate_pairs(const kestrum_integrand *integrand, double mid, double h,
                    const double (&nodes)[Count], double (&y)[2 * Count]) {
  double x[2 * Count];
  for (std::size_t i = 0; i < Count; ++i) {
    const double offset = h * nodes[i];
    x[i] = mid + offset;
    x[Count + i] = mid - offset;
  }
  integrand->evaluate(integrand->context, 2 * Count, x, y);
}

struct Stage {
  double result;
  double error;
};

// The stage's result and adjusted error from its sum and the previous stage's sum. Every stage
// uses the 21-point stage's resabs and resasc.
Stage finish_stage(double sum, double previous, double h, double resabs, double resasc) {
  const double raw = std::fabs((sum - previous) * h);
  return {sum * h, rules::qk_error_estimate(raw, resabs, resasc)};
}

}  // namespace

double integrate_nonadaptive(const kestrum_integrand *integrand, double a, double b,
                             const kestrum_options *options, int32_t *status, double *abserr,
                             size_t /*work_size*/, void * /*work*/) {
  const double epsabs = options->epsabs;
  const double epsrel = options->epsrel;
  if (std::isinf(a) || std::isinf(b) || tolerance_rejected(epsabs, epsrel)) {
    return report(status, abserr, KESTRUM_BAD_ARGUMENT, 0.0, 0.0);
  }
  const auto converged = [&](const Stage &stage) {
    return accuracy_bound(epsabs, epsrel, stage.result) >= stage.error;
  };

  const double mid = (a + b) * 0.5;
  const double h = (b - a) * 0.5;

  // 21 points. pair_sums[0..9] come from the kernel, [10..20] from the 43-point stage.
  double pair_sums[kPairs21 + kNew43];
  double fcentr, resg, res21, resabs, resasc;
  rules::integrate_qk21e(integrand, mid, h, &resg, &res21, &resabs, &resasc, &fcentr, pair_sums);
  Stage stage = finish_stage(res21, resg, h, resabs, resasc);
  if (converged(stage)) return report(status, abserr, KESTRUM_OK, stage.error, stage.result);

  // 43 points.
  double y43[2 * kNew43];
  evaluate_pairs(integrand, mid, h, kX3, y43);
  for (std::size_t k = 0; k < kNew43; ++k) pair_sums[kPairs21 + k] = y43[k] + y43[kNew43 + k];
  double res43 = kW43B[kNew43] * fcentr;
  for (std::size_t k = 0; k < kPairs21; ++k) res43 += kW43A[k] * pair_sums[k];
  for (std::size_t k = 0; k < kNew43; ++k) res43 += kW43B[k] * pair_sums[kPairs21 + k];
  stage = finish_stage(res43, res21, h, resabs, resasc);
  if (converged(stage)) return report(status, abserr, KESTRUM_OK, stage.error, stage.result);

  // 87 points.
  double y87[2 * kNew87];
  evaluate_pairs(integrand, mid, h, kX4, y87);
  double res87 = kW87B[kNew87] * fcentr;
  for (std::size_t k = 0; k < kPairs21 + kNew43; ++k) res87 += kW87A[k] * pair_sums[k];
  for (std::size_t k = 0; k < kNew87; ++k) res87 += kW87B[k] * (y87[k] + y87[kNew87 + k]);
  stage = finish_stage(res87, res43, h, resabs, resasc);
  const int32_t code = converged(stage) ? KESTRUM_OK : KESTRUM_LIMIT_REACHED;
  return report(status, abserr, code, stage.error, stage.result);
}

}  // namespace kestrum

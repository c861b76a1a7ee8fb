// Method 0: the nested 21-, 43- and 87-point rules on the whole interval. Each stage evaluates
// only the abscissae it adds, in one batch, and reuses every value already computed.
#include <cmath>

#include "accuracy.h"
#include "methods.h"
#include "rules/error_estimate.h"
#include "rules/interval.h"
#include "rules/kronrod.h"
#include "rules/tables.h"
#include "stages.h"

namespace kestrum {
namespace {

using nonadaptive::evaluate_pairs;
using nonadaptive::kNew43;
using nonadaptive::kNew87;
using nonadaptive::kPairs43;
using rules::kX3;
using rules::kX4;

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
    return accuracy_bound(epsabs, epsrel, stage.result) >= stage.error;  // equality passes
  };

  const double mid = rules::centre_of(a, b);
  const double h = rules::half_length_of(a, b);

  // 21 points. pair_sums[0..9] come from this stage, [10..20] from the 43-point stage.
  double pair_sums[kPairs43];
  double fcentr, resg, res21, resabs, resasc;
  rules::integrate_qk21e(integrand, mid, h, &resg, &res21, &resabs, &resasc, &fcentr, pair_sums);
  Stage stage = finish_stage(res21, resg, h, resabs, resasc);
  if (converged(stage)) return report(status, abserr, KESTRUM_OK, stage.error, stage.result);

  // 43 points.
  double y43[2 * kNew43];
  evaluate_pairs(integrand, mid, h, kX3, y43);
  const double res43 = nonadaptive::sum43(fcentr, pair_sums, y43);
  stage = finish_stage(res43, res21, h, resabs, resasc);
  if (converged(stage)) return report(status, abserr, KESTRUM_OK, stage.error, stage.result);

  // 87 points.
  double y87[2 * kNew87];
  evaluate_pairs(integrand, mid, h, kX4, y87);
  const double res87 = nonadaptive::sum87(fcentr, pair_sums, y87);
  stage = finish_stage(res87, res43, h, resabs, resasc);
  const int32_t code = converged(stage) ? KESTRUM_OK : KESTRUM_LIMIT_REACHED;
  return report(status, abserr, code, stage.error, stage.result);
}

}  // namespace kestrum

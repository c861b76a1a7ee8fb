#include <cmath>

#include "kronrod.h"
#include "rules.h"

namespace kestrum::rules {

void integrate_qk21e(const kestrum_integrand *integrand, double centre, double half_length,
                     double *resg, double *resk, double *resabs, double *resasc, double *fcentr,
                     double *pair_sums) {
  using Rule = GaussKronrod<21>;
  double x[21];
  double y[21];
  fill_abscissae<Rule>(centre, half_length, x);
  integrand->evaluate(integrand->context, 21, x, y);

  const RuleSums sums = sum_rule<Rule>(y, pair_sums);
  const double scale = std::fabs(half_length);
  *resg = sums.gauss;
  *resk = sums.kronrod;
  *resabs = sums.abs * scale;
  *resasc = sums.asc * scale;
  if (fcentr != nullptr) *fcentr = y[20];
}

}  // namespace kestrum::rules

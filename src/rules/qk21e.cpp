/*
 * Applies the 21-point rule once through evaluate_rule and copies out its sums, scaling two of the
 * four on the way.
 */
#include <cmath>

#include "kronrod.h"
#include "rules.h"

namespace kestrum::rules {

void integrate_qk21e(const kestrum_integrand *integrand, double centre, double half_length,
                     double *resg, double *resk, double *resabs, double *resasc, double *fcentr,
                     double *pair_sums) {
  const RuleSums sums =
      evaluate_rule<GaussKronrod<21>>(integrand, centre, half_length, pair_sums, fcentr);
  // The fabs keeps a negative half_length from flipping their signs.
  const double scale = std::fabs(half_length);
  *resg = sums.gauss;
  *resk = sums.kronrod;
  *resabs = sums.abs * scale;
  *resasc = sums.asc * scale;
}

}  // namespace kestrum::rules

// Rule kernels: one application of one rule to one interval, with exactly one callback batch.
//
// Every kernel delivers result (the integral estimate), abserr (its error estimate), resabs (the
// rule applied to |f|) and resasc (the rule applied to |f - mean|). The four outputs must be
// distinct, non-null locations. Kernels test no argument and report no status.
#pragma once

#include <cstdint>

#include "error_estimate.h"  // qk_error_estimate
#include "kestrum.h"

namespace kestrum::rules {

// 10-point Gauss and 21-point Kronrod sums on the interval centre +- half_length. resg and resk
// are unscaled sums on [-1, 1]; resabs and resasc are already scaled by |half_length|. fcentr,
// when not null, receives f(centre); pair_sums, when not null, receives the ten sums
// f(centre + h x) + f(centre - h x) at the Gauss abscissae, then at the Kronrod-only ones.
void integrate_qk21e(const kestrum_integrand *integrand, double centre, double half_length,
                     double *resg, double *resk, double *resabs, double *resasc, double *fcentr,
                     double *pair_sums);

// The Gauss-Kronrod family over [a, b] (a > b and a == b allowed), one signature for all.
using RuleKernel = void (*)(const kestrum_integrand *integrand, double a, double b, double *result,
                            double *abserr, double *resabs, double *resasc);

void integrate_qk15(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc);
void integrate_qk21(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc);
void integrate_qk31(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc);
void integrate_qk41(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc);
void integrate_qk51(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc);
void integrate_qk61(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc);

// The 15-point rule over [bound, +inf) (direction > 0) or (-inf, bound] (any other direction),
// through x = bound +- (1 - t) / t on t in (0, 1]. resabs and resasc are taken in t.
void integrate_qk15_inf(const kestrum_integrand *integrand, int32_t direction, double bound,
                        double *result, double *abserr, double *resabs, double *resasc);

}  // namespace kestrum::rules

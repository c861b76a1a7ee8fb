// The Gauss-Kronrod family: one generic application over each rule's tables.
#include <cmath>

#include "interval.h"
#include "kronrod.h"
#include "rules.h"

namespace kestrum::rules {
namespace {

// All four pointers are written unconditionally, so none may be null. With b < a the half-length
// is negative and result changes sign, while abserr, resabs and resasc are formed from absolute
// values.
template <std::size_t N>
void integrate_qk(const kestrum_integrand *integrand, double a, double b, double *result,
                  double *abserr, double *resabs, double *resasc) {
  const Application out = apply_rule<GaussKronrod<N>>(integrand, a, b);
  *result = out.result;
  *abserr = out.abserr;
  *resabs = out.resabs;
  *resasc = out.resasc;
}

}  // namespace

void integrate_qk15(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc) {
  integrate_qk<15>(integrand, a, b, result, abserr, resabs, resasc);
}

// The 21-point member goes through the nested kernel, whose tables it shares.
void integrate_qk21(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc) {
  const double mid = centre_of(a, b);
  const double h = half_length_of(a, b);
  double resg, resk;
  // resg and resk come back for [-1, 1], but resabs and resasc are already scaled by |h|, so only
  // the first two are multiplied by h below: on [0, 4], h = 2 and resk = 3 give 6. The estimate
  // reads *resabs and *resasc back, so it must follow this call.
  integrate_qk21e(integrand, mid, h, &resg, &resk, resabs, resasc, nullptr, nullptr);
  *result = resk * h;
  *abserr = qk_error_estimate(std::fabs((resk - resg) * h), *resabs, *resasc);
}

void integrate_qk31(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc) {
  integrate_qk<31>(integrand, a, b, result, abserr, resabs, resasc);
}

// Here n = 20 is even, so the Gauss sum leaves out the centre value; with 31 points, n = 15 and it
// is included.
void integrate_qk41(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc) {
  integrate_qk<41>(integrand, a, b, result, abserr, resabs, resasc);
}

void integrate_qk51(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc) {
  integrate_qk<51>(integrand, a, b, result, abserr, resabs, resasc);
}

// The integrand is called once, with all 61 points in one batch.
void integrate_qk61(const kestrum_integrand *integrand, double a, double b, double *result,
                    double *abserr, double *resabs, double *resasc) {
  integrate_qk<61>(integrand, a, b, result, abserr, resabs, resasc);
}

}  // namespace kestrum::rules

// The error estimate shared by every rule, inline so that the integrators' loops see it whole.
#pragma once

#include <cmath>

#include "machine.h"

namespace kestrum::rules {

// Turns a raw error |(K - G) * h| into the reported error estimate. NaN stays NaN.
inline double qk_error_estimate(double err, double resabs, double resasc) {
  // Every branch below gives at most 200 err (1 + 8 eps): the power of a ratio up to 1 is at most
  // the ratio, and above 1 the estimate is resasc < 200 err. Under half the floor, then, the floor
  // is the estimate, without the quotient, the root or the power. (A NaN err compares false.)
  if (resabs > kTinyOverFiftyEps && err * 400.0 < resabs * kFiftyEps) return resabs * kFiftyEps;
  // Scale the raw difference by how rough f is on the interval; a NaN counts as non-zero here.
  if (resasc != 0.0 && err != 0.0) {
    const double ratio = (err * 200) / resasc;
    // pow is called only where its value can change the estimate. Above 1 the power exceeds 1
    // and the min takes 1. Otherwise ratio * sqrt(ratio) is the power to within an ulp or two;
    // when resasc times twice that is still under the floor applied next, the floor wins either
    // way. A negative or NaN ratio takes the call, whose NaN then decides.
    if (1.0 < ratio) {
      err = resasc;
    } else if (0.0 <= ratio && resabs > kTinyOverFiftyEps &&
               resasc * (ratio * std::sqrt(ratio)) * 2.0 < resabs * kFiftyEps) {
      err = 0.0;  // anything under the floor
    } else {
      const double scale = std::pow(ratio, 1.5);
      err = resasc * (1.0 < scale ? 1.0 : scale);
    }
  }
  // Never claim more than double precision can resolve, unless |f| is too small to matter.
  if (resabs > kTinyOverFiftyEps) {
    const double floor = resabs * kFiftyEps;
    err = floor > err ? floor : err;
  }
  return err;
}

}  // namespace kestrum::rules

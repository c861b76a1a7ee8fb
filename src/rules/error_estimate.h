// The error estimate shared by every rule, inline so that the integrators' loops see it whole.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "machine.h"

namespace kestrum::rules {

// a * b as hi + lo exactly, by Dekker's product of Veltkamp's halves (a and b far from overflow
// and underflow): no fused multiply-add, which the baseline target lacks.
inline void exact_product(double a, double b, double &hi, double &lo) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ta = kSplit * a, a_hi = ta - (ta - a), a_lo = a - a_hi;
  const double tb = kSplit * b, b_hi = tb - (tb - b), b_lo = b - b_hi;
  hi = a * b;
  lo = ((a_hi * b_hi - hi) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

// pow(r, 1.5), the same double, mostly without pow, given s = sqrt(r) (any value where r is
// negative or NaN, which take pow). For r in [2^-500, 1], r sqrt(r) is formed
// to about 2^-100 relative: q = p + c, p = r s exactly split, s = sqrt(r) corrected by half its
// residual r - s^2 times s. Where the exact power lies under 7/16 of an ulp from q (and q is no
// power of 2, below which the ulp halves), q is its correctly rounded value, and pow, whose error
// is far under the 9/16 ulp that would be needed to reach another double, returns it too. The
// other eighth of the ratios, and every r outside that range, take pow itself. Out of line, as pow
// was, so that the estimate stays small enough to be inlined into the integrators' loops.
[[gnu::noinline]] inline double three_halves_power(double r, double s) {
  if (r >= 0x1p-500 && r <= 1.0) {
    double square, square_lo, p, p_lo;
    exact_product(s, s, square, square_lo);
    exact_product(r, s, p, p_lo);
    const double residual = (r - square) - square_lo;  // r - s^2
    const double c = p_lo + 0.5 * residual * s;        // r sqrt(r) - p
    const double q = p + c;
    const double beyond = (p - q) + c;  // r sqrt(r) - q
    std::uint64_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    bits &= 0x7ff0000000000000;  // q's exponent: the power of 2 at or below it
    double unit;
    std::memcpy(&unit, &bits, sizeof unit);
    if (std::fabs(beyond) < unit * 0x1.cp-54 && q != unit) return q;  // 7/16 ulp = 7/8 unit 2^-53
  }
  return std::pow(r, 1.5);
}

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
    } else {
      // The root serves the test and the power alike.
      const double root = 0.0 <= ratio ? std::sqrt(ratio) : ratio;
      if (0.0 <= ratio && resabs > kTinyOverFiftyEps &&
          resasc * (ratio * root) * 2.0 < resabs * kFiftyEps) {
        err = 0.0;  // anything under the floor
      } else {
        const double scale = three_halves_power(ratio, root);
        err = resasc * (1.0 < scale ? 1.0 : scale);
      }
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

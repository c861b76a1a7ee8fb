#include <cmath>

#include "machine.h"
#include "rules.h"

namespace kestrum::rules {

double qk_error_estimate(double err, double resabs, double resasc) {
  // Scale the raw difference by how rough f is on the interval; a NaN counts as non-zero here.
  if (resasc != 0.0 && err != 0.0) {
    const double scale = std::pow((err * 200) / resasc, 1.5);
    err = resasc * (1.0 < scale ? 1.0 : scale);
  }
  // Never claim more than double precision can resolve, unless |f| is too small to matter.
  if (resabs > kTinyOverFiftyEps) {
    const double floor = resabs * kFiftyEps;
    err = floor > err ? floor : err;
  }
  return err;
}

}  // namespace kestrum::rules

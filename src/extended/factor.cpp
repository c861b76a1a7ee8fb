#include "factor.h"

#include <cmath>

#include "oscillatory/phase.h"

namespace kestrum::extended {

Factor factor_of(const kestrum_problem *problem) {
  if (problem->size < sizeof(kestrum_problem) || problem->oscillation == KESTRUM_OSCILLATION_NONE) {
    return {.present = false, .kind = OscillatingFactor::kSin, .frequency = 0.0};
  }
  return {.present = true,
          .kind = problem->oscillation == KESTRUM_OSCILLATION_SIN ? OscillatingFactor::kSin
                                                                  : OscillatingFactor::kCos,
          .frequency = problem->frequency};
}

namespace {

// sin(w x) or cos(w x) with w x reduced exactly: full relative accuracy near the zeros, however
// far from 0. cos(w x) = -sin(w x - pi / 2).
double factor_at(const Factor &factor, double x) {
  const bool sine = factor.kind == OscillatingFactor::kSin;
  return oscillatory::factor_value(factor.frequency, x, sine ? 0.0 : 0.5, sine ? 1.0 : -1.0, 0.0);
}

}  // namespace

void multiply_factor(const Factor &factor, std::size_t n, const double *x, std::size_t rows,
                     double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double at = factor_at(factor, x[i]);
    for (std::size_t r = 0; r < rows; ++r) y[r * n + i] *= at;
  }
}

}  // namespace kestrum::extended

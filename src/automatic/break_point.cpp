// Locating a kink or a jump. The second divided differences of the first application's values
// (by position) vanish for a straight line and stay small for a smooth curve; a kink or a jump in
// one gap makes the two that span it large and the others small beside them: of one sign at a
// kink, of opposite signs at a jump. A kink lies where the lines through the two nodes on either
// side meet; pairs of probes on each side, ever closer, correct that meeting point while the
// slopes keep their difference. A jump lies where the value passes from the one side's to the
// other's; three probes a batch quarter the gap that holds it down to adjacent doubles.
#include "break_point.h"

#include <cmath>
#include <cstddef>

#include "first.h"
#include "rules/interval.h"
#include "rules/kronrod.h"

namespace kestrum::automatic {
namespace {

// The other second differences must stay below this share of the larger of the two that span
// the gap.
constexpr double kIsolation = 0.2;
// The probes' slope difference must keep this share of the nodes'.
constexpr double kKeptSlopeChange = 0.5;
// The jump must keep this share of its size across the quartered gap.
constexpr double kKeptJump = 0.5;
constexpr int kKinkBatches = 8;
constexpr double kKinkShrink = 1e-3;
constexpr int kJumpBatches = 40;

bool any_nan(const double *v, std::size_t n) {
  bool nan = false;
  for (std::size_t i = 0; i < n; ++i) nan |= std::isnan(v[i]);
  return nan;
}

double spacing_at(double x) { return std::nextafter(x, INFINITY) - x; }

BreakPoint kink_between(const Integrand &integrand, double lo, double hi, const double *X,
                        const double *F, std::size_t a) {
  const double left_slope = (F[a] - F[a - 1]) / (X[a] - X[a - 1]);
  const double right_slope = (F[a + 2] - F[a + 1]) / (X[a + 2] - X[a + 1]);
  const double change = right_slope - left_slope;
  if (!(std::fabs(change) > 0.0)) return {};
  // Where the two lines meet.
  double p = X[a] + (F[a + 1] - F[a] - right_slope * (X[a + 1] - X[a])) / -change;
  if (!(X[a] < p && p < X[a + 1])) return {};
  double e = 0.25 * std::fmin(p - X[a], X[a + 1] - p);
  for (int batch = 0; batch < kKinkBatches; ++batch) {
    const double x[4] = {p - 2 * e, p - e, p + e, p + 2 * e};
    if (!(lo < x[0] && x[3] < hi)) return {};
    double v[4];
    integrand(4, x, nullptr, nullptr, v);
    if (any_nan(v, 4)) return {.not_finite = true};
    if (!all_finite(v, 4)) return {};
    const double sl = (v[1] - v[0]) / (x[1] - x[0]), sr = (v[3] - v[2]) / (x[3] - x[2]);
    if (!(std::fabs(sr - sl) >= kKeptSlopeChange * std::fabs(change))) return {};
    const double next = x[1] + (v[2] - v[1] - sr * (x[2] - x[1])) / (sl - sr);
    if (!(std::fabs(next - p) < e)) return {};
    const double correction = std::fabs(next - p);
    p = next;
    if (correction <= 16.0 * spacing_at(p)) break;
    // Closer by kKinkShrink, but not closer than the last correction allows.
    e = std::fmax(std::fmin(std::fmax(e * kKinkShrink, 4.0 * correction), 0.5 * e),
                  8.0 * spacing_at(p));
  }
  return {.found = lo < p && p < hi, .at = p};
}

BreakPoint jump_between(const Integrand &integrand, double left, double right, double f_left,
                        double f_right) {
  const double jump = std::fabs(f_right - f_left);
  for (int batch = 0; batch < kJumpBatches; ++batch) {
    const double quarter = 0.25 * (right - left);
    const double x[3] = {left + quarter, rules::centre_of(left, right), right - quarter};
    if (!(left < x[0] && x[0] <= x[1] && x[1] <= x[2] && x[2] < right)) {
      return {.found = true, .at = right};  // adjacent doubles, or nearly
    }
    double v[3];
    integrand(3, x, nullptr, nullptr, v);
    if (any_nan(v, 3)) return {.not_finite = true};
    if (!all_finite(v, 3)) return {};
    // The first probe that the right side's value is nearer to ends the new gap.
    std::size_t i = 0;
    while (i < 3 && std::fabs(v[i] - f_left) <= std::fabs(v[i] - f_right)) ++i;
    const double new_left = i == 0 ? left : x[i - 1], new_right = i == 3 ? right : x[i];
    const double new_f_left = i == 0 ? f_left : v[i - 1], new_f_right = i == 3 ? f_right : v[i];
    if (!(std::fabs(new_f_right - new_f_left) >= kKeptJump * jump)) return {};
    left = new_left;
    right = new_right;
    f_left = new_f_left;
    f_right = new_f_right;
  }
  return {};
}

}  // namespace

BreakPoint locate_break(const Integrand &integrand, double lo, double hi, const double *y) {
  constexpr auto order = nodes_by_position();
  double x[kFirstPoints];
  rules::fill_abscissae<Rule>(rules::centre_of(lo, hi), rules::half_length_of(lo, hi), x);
  double X[kFirstPoints], F[kFirstPoints], D[kFirstPoints] = {};
  for (std::size_t k = 0; k < kFirstPoints; ++k) {
    X[k] = x[order[k]];
    F[k] = y[order[k]];
  }
  std::size_t largest = 1;
  for (std::size_t j = 1; j + 1 < kFirstPoints; ++j) {
    D[j] = ((F[j + 1] - F[j]) / (X[j + 1] - X[j]) - (F[j] - F[j - 1]) / (X[j] - X[j - 1])) /
           (X[j + 1] - X[j - 1]);
    if (std::fabs(D[j]) > std::fabs(D[largest])) largest = j;
  }
  // The gap (a, a + 1) that the largest difference and its larger neighbour span.
  const bool before = largest > 1 && (largest + 2 >= kFirstPoints ||
                                      std::fabs(D[largest - 1]) > std::fabs(D[largest + 1]));
  const std::size_t a = before ? largest - 1 : largest;
  // Not the outermost gaps, where the differences of a singular end stand out in the same way.
  if (a < 2 || a + 3 >= kFirstPoints) return {};
  const double spanning = std::fmax(std::fabs(D[a]), std::fabs(D[a + 1]));
  if (!(spanning > 0.0)) return {};
  for (std::size_t j = 1; j + 1 < kFirstPoints; ++j) {
    if (j != a && j != a + 1 && !(std::fabs(D[j]) <= kIsolation * spanning)) return {};
  }
  // A side whose values are all 0 would be integrated from samples that are all 0, which are
  // never accepted: such a range is left to bisection.
  bool left_nonzero = false, right_nonzero = false;
  for (std::size_t k = 0; k < kFirstPoints; ++k)
    (k <= a ? left_nonzero : right_nonzero) |= F[k] != 0.0;
  if (!left_nonzero || !right_nonzero) return {};
  if ((D[a] > 0.0) == (D[a + 1] > 0.0)) return kink_between(integrand, lo, hi, X, F, a);
  return jump_between(integrand, X[a], X[a + 1], F[a], F[a + 1]);
}

}  // namespace kestrum::automatic

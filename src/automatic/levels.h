// The trapezoidal levels on the transformed integrand g(t) = f(x(t)) x'(t): level k samples t on
// the step 2^-k, its new points one batch, until the level differences meet the tolerance, show
// that the integral does not exist, or stop shrinking double-exponentially.
#pragma once

#include <cstdint>

#include "batch.h"
#include "estimate.h"
#include "kestrum.h"
#include "transform.h"

namespace kestrum::automatic {

// How the levels ended. Sums are in t, before the transform's scale multiplies them.
struct LevelsOutcome {
  bool finished;      // status holds the end of the call; otherwise bisection goes on
  int32_t status;     //
  double sum;         // the last level's trapezoidal sum
  double estimate;    // its error estimate: level difference plus truncation, not floored
  double truncation;  // the part of the estimate that the kept t-range leaves out
  double abs_sum;     // the trapezoidal sum of |g|, for the rounding floor
  double t_from;      // the kept t-range: [t_from, t_to]
  double t_to;
  double t_largest;  // where the largest |g| sampled lies, and its size: the bisection's witness
  double g_largest;
  double x_largest;  // the same point in x, and |f| there
  double f_largest;
  double extrapolated;  // the part of sum beyond [t_from, t_to] that power-law ends extrapolate
  double beyond_from;   // the integral of their laws beyond t_from and beyond t_to, for
  double beyond_to;     // bisection
};

// A value of f already known, at the abscissa x.
struct KnownValue {
  double x, y;
  const double *lanes = nullptr;  // with lanes: the lanes' values at x
};

// Runs the levels; centre, when not null, is f at the first application's centre, which the
// first level takes instead of evaluating it again where t = 0 maps onto it exactly.
LevelsOutcome run_levels(const Integrand &integrand, const Transform &transform,
                         const Tolerance &tolerance, const KnownValue *centre);

struct Lanes;
struct LaneArea;

// The same for several lanes: the outcome's sums, estimate, truncation and integral of |g| are
// norms of the components', whose own are left in the area (sum: the lanes' sums in t; estimate,
// truncation and abs per component, in t).
LevelsOutcome run_levels(const Integrand &integrand, const Transform &transform,
                         const Tolerance &tolerance, const KnownValue *centre, const Lanes &lanes,
                         const LaneArea &area);

}  // namespace kestrum::automatic

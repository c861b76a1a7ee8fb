// Fourier-type integrals on a half-line: the integral of f(x) sin(w x) or f(x) cos(w x) over
// [a, inf) or (-inf, b], w > 0, the factor in x itself (not in x - a). f is evaluated through
// the batch callback; the factor is multiplied in by the library, from the exact phase of each
// point, so f need not oscillate in the user's code. Internal: the entries that offer it call
// this function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "automatic/values.h"
#include "kestrum.h"

namespace kestrum {

enum class OscillatingFactor { kSin, kCos };
enum class HalfLine { kUpper, kLower };  // [limit, inf) or (-inf, limit]

// The caller has checked the problem: a callback, a frequency finite and > 0, a finite limit, a
// tolerance pair and a work area (or interval_limit) that method 3 accepts.
struct OscillatoryProblem {
  const kestrum_integrand *integrand;  // f, one batch per call
  double limit;                        // the finite end
  HalfLine side;
  OscillatingFactor factor;
  double frequency;            // w: finite and > 0
  double epsabs, epsrel;       // as for kestrum_integrate
  std::size_t interval_limit;  // pieces for method 3's bisection on a finite part
  std::size_t work_size;       // a caller's area for those pieces (work != null), as method 3's
  void *work;
};

struct OscillatoryResult {
  double value;
  double estimate;  // never below the rounding floor; NaN with KESTRUM_NOT_FINITE
  int32_t status;   // a kestrum_status
};

// The integral, its estimate and status: KESTRUM_OK when the estimate meets max(epsabs,
// epsrel |value|, 50 eps times the integral of |f factor| from the samples); KESTRUM_NOT_FINITE
// after the batch that returned a NaN or an infinity, nothing called after it; KESTRUM_DIVERGENT
// when f does not fall toward infinity (estimate infinite); KESTRUM_LIMIT_REACHED when the levels
// give up after a split (estimate infinite) or when the finite part and the levels converged, once
// more to a tighter tolerance, and their sum still misses it (the two estimates' sum); method 3's
// statuses from a finite part; KESTRUM_UNRELIABLE (estimate infinite) for an f that is 0 at every
// sample, and, nothing called, when w |limit| reaches 2^52 pi.
// Far from 0, where the doubles lie coarsely against the period, f is taken to vary slowly
// against the spacing of the doubles too.
//
// Batches: the levels' (one each, 20 to some 800 points; at most 330 evaluations in all for the
// usual slowly varying f), a probe of 16 points far beyond them, and method 3's for a finite
// part. f is taken to vary slowly against the period far out: a peak there narrower than a few
// periods is found by the levels' points or by the probes (then split off), but one between the
// probes, beyond some 200 periods, can be missed, as by method 3 on an infinite range. From an
// end below 0 beyond the levels' reach, one probe looks at 0, where f's features usually lie.
OscillatoryResult integrate_oscillatory(const OscillatoryProblem &problem);

// The same for several lanes (m components, real or complex, in the callback's layout), all on
// the same points, every decision on the norm of the components' quantities as method 3's lanes
// take theirs; the factor multiplies every lane. The finite parts run in the lane area (its
// pieces; problem.work and interval_limit are not read), the levels in tail_block, which holds
// KESTRUM_EXTENDED_FACTOR_DOUBLES_PER_LANE doubles per lane. Returns the status; the lanes'
// values in area.sum, the components' estimates in area.estimate.
int32_t integrate_oscillatory(const OscillatoryProblem &problem, const automatic::Lanes &lanes,
                              const automatic::LaneArea &area, double *tail_block);

}  // namespace kestrum

// What method 3 integrates at each abscissa: one real value (OneReal, known at compile time, the
// path of kestrum_integrate), or m components, real or complex, on one shared set of abscissae
// (Lanes: a lane is one real number, a complex component two). The levels and bisection are one
// implementation over both; every decision of theirs with lanes is taken on the norm of the
// components' quantities, so the mesh is as fine as the hardest component needs.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "estimate.h"
#include "kestrum.h"
#include "subinterval_heap.h"
#include "transform.h"

namespace kestrum::automatic {

// One real value per abscissa.
struct OneReal {
  static constexpr bool kScalar = true;
};

// |re + i im|: the square root of the sum of squares where neither square overflows or falls
// below the normal doubles (hypot elsewhere, and for NaN and infinities); exact with one part 0.
inline double modulus_of(double re, double im) {
  if (im == 0.0) return std::fabs(re);
  if (re == 0.0) return std::fabs(im);
  const double squares = re * re + im * im;
  if (squares < 0x1p1000 && squares > 0x1p-1000) return std::sqrt(squares);
  return std::hypot(re, im);
}

// m components per abscissa, in the callback's layout: component k's value at x[i] of a batch of
// n is y[k n + i] (real), or y[2 (k n + i)] and y[2 (k n + i) + 1] (complex).
struct Lanes {
  static constexpr bool kScalar = false;
  std::size_t components;
  bool complex_values;
  int32_t norm;  // a kestrum_norm

  std::size_t lanes() const { return complex_values ? 2 * components : components; }
  // Lane l of point i in a batch of n.
  double value(const double *y, std::size_t n, std::size_t i, std::size_t lane) const {
    if (!complex_values) return y[lane * n + i];
    return y[2 * ((lane / 2) * n + i) + lane % 2];
  }
  // The largest modulus of a component at point i of a batch of n.
  double largest_at(const double *y, std::size_t n, std::size_t i) const {
    double largest = 0.0;
    for (std::size_t k = 0; k < components; ++k) {
      const double re = value(y, n, i, complex_values ? 2 * k : k);
      const double part =
          complex_values ? modulus_of(re, value(y, n, i, 2 * k + 1)) : std::fabs(re);
      largest = part > largest ? part : largest;
    }
    return largest;
  }
  // Component k's modulus from its lanes (or from per-lane magnitudes: then a bound on it).
  double modulus(const double *lanes, std::size_t k) const {
    return complex_values ? modulus_of(lanes[2 * k], lanes[2 * k + 1]) : std::fabs(lanes[k]);
  }
  // The norm of the m magnitudes magnitude(k) (each >= 0): the largest for MAX and EACH, the
  // Euclidean one for L2 (scaled by the largest, so that no square overflows), in index order.
  template <class Magnitude>
  double norm_over(Magnitude magnitude) const {
    double largest = 0.0;
    for (std::size_t k = 0; k < components; ++k) {
      const double next = magnitude(k);
      if (std::isnan(next)) return next;  // a NaN is the norm's: no test on it is met
      largest = next > largest ? next : largest;
    }
    if (norm != KESTRUM_NORM_L2 || !(largest > 0.0) || std::isinf(largest)) return largest;
    double squares = 0.0;
    for (std::size_t k = 0; k < components; ++k) {
      const double q = magnitude(k) / largest;
      squares += q * q;
    }
    return largest * std::sqrt(squares);
  }
  // The norm of m magnitudes, and that of the components' moduli from their lanes.
  double norm_of(const double *magnitudes) const {
    return norm_over([magnitudes](std::size_t k) { return magnitudes[k]; });
  }
  double norm_of_lanes(const double *lanes) const {
    return norm_over([this, lanes](std::size_t k) { return modulus(lanes, k); });
  }
  // KESTRUM_OK's test for the components (estimates and integrals of |f_k| per component, values
  // as lanes, all times scale): the norm of the estimates within max(epsabs, epsrel ||I||,
  // floor), or, for EACH, every component within max(epsabs, epsrel |I_k|, its own floor).
  bool meets(const Tolerance &tolerance, const double *estimate, const double *values,
             const double *abs, double scale) const {
    if (norm != KESTRUM_NORM_EACH) {
      return automatic::meets(tolerance, norm_of(estimate) * scale, norm_of_lanes(values) * scale,
                              norm_of(abs) * scale);
    }
    for (std::size_t k = 0; k < components; ++k) {
      if (!automatic::meets(tolerance, estimate[k] * scale, modulus(values, k) * scale,
                            abs[k] * scale)) {
        return false;
      }
    }
    return true;
  }
};

// The doubles of a lane call's work area beyond its pieces, per lane and per component: the
// levels' terms (2 x 436) and one batch's values (436), then level, previous, total and
// bisection sums; per component the integral of |f|, estimate, truncation, totals and scratch.
inline constexpr std::size_t kDoublesPerLane = KESTRUM_EXTENDED_DOUBLES_PER_LANE;
inline constexpr std::size_t kDoublesPerComponent = KESTRUM_EXTENDED_DOUBLES_PER_COMPONENT;
static_assert(kDoublesPerLane == 2 * (kMaxIndex + 1) + kLargestBatch + 4);
static_assert(kDoublesPerComponent == 9);
// A piece with lanes: its record, then its lanes' results and its components' errors.
inline constexpr std::size_t kPieceBytes = sizeof(subinterval);

// A lane call's work area, carved from one block: pieces first, then the doubles.
struct LaneArea {
  subinterval *pieces;     // capacity records, a max-heap on the norm of their errors
  double *piece_values;    // capacity x lanes: each piece's lane results, by the piece's slot
  double *piece_errors;    // capacity x components: each piece's errors, by its slot
  uint64_t capacity;       // pieces the area holds
  double *terms;           // the levels' lane terms: 2 x (kMaxIndex + 1) x lanes
  double *values;          // one batch's values: kLargestBatch x lanes
  double *sum;             // lanes: a level's sums, then the result's
  double *previous;        // lanes: the level before's sums; bisection's scratch
  double *total;           // lanes: the segments' running sums
  double *bisection;       // lanes: bisection's running sums
  double *abs;             // components: the integral of |f_k|
  double *estimate;        // components: the error estimates
  double *truncation;      // components: the levels' truncation
  double *total_estimate;  // components: the segments' running estimates
  double *magnitude;       // components: the segments' running |values|
  double *errors;          // components: bisection's running errors
  double *weights;         // components: what bisection divides each error by for its key
  double *pieces_abs;      // components: the sum of the pieces' |results|
  double *scratch;         // components: bisection's scratch
};

// The area for the lanes in a block of bytes (aligned for double), or capacity 0 when it holds
// no piece.
inline LaneArea lane_area(const Lanes &lanes, void *block, std::size_t bytes) {
  const std::size_t l = lanes.lanes(), m = lanes.components;
  const std::size_t fixed = sizeof(double) * (kDoublesPerLane * l + kDoublesPerComponent * m);
  const std::size_t per_piece = kPieceBytes + sizeof(double) * (l + m);
  LaneArea area{};
  if (bytes < fixed + per_piece) return area;
  area.capacity = (bytes - fixed) / per_piece;
  area.pieces = static_cast<subinterval *>(block);
  double *next = reinterpret_cast<double *>(area.pieces + area.capacity);
  const auto take = [&next](std::size_t count) {
    double *start = next;
    next += count;
    return start;
  };
  area.piece_values = take(area.capacity * l);
  area.piece_errors = take(area.capacity * m);
  area.terms = take(2 * (kMaxIndex + 1) * l);
  area.values = take(kLargestBatch * l);
  for (double *LaneArea::*per_lane :
       {&LaneArea::sum, &LaneArea::previous, &LaneArea::total, &LaneArea::bisection}) {
    area.*per_lane = take(l);
  }
  for (double *LaneArea::*per_component :
       {&LaneArea::abs, &LaneArea::estimate, &LaneArea::truncation, &LaneArea::total_estimate,
        &LaneArea::magnitude, &LaneArea::errors, &LaneArea::weights, &LaneArea::pieces_abs,
        &LaneArea::scratch}) {
    area.*per_component = take(m);
  }
  return area;
}

}  // namespace kestrum::automatic

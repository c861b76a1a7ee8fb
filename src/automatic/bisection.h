// The bisection phase: global adaptive 21-point Gauss-Kronrod bisection of x from the first
// application, or of the kept t-range after the levels; the driver (driver.h) chooses which, and
// kestrum.h states the behaviour. It writes the pieces it is given room for; with lanes also the
// lane area's piece slots, batch values, weights, running sums (bisection, errors, pieces_abs)
// and scratch (previous, scratch), and leaves its lanes' result in sum and estimate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "batch.h"
#include "estimate.h"
#include "kestrum.h"
#include "levels.h"
#include "subinterval_heap.h"
#include "transform.h"
#include "witness.h"

namespace kestrum::automatic {

// What the first pieces refine, and what the estimate adds to the pieces' errors. All in the
// pieces' own units, which scale multiplies into the integral's.
struct Seed {
  double coarse;        // the coarser result over the pieces' whole range
  double truncation;    // what the pieces' range leaves out
  double beyond;        // the power-law ends' parts beyond the pieces, which the result includes
  double abs_integral;  // the integral of |f| by the coarser application, for the rounding floor
  double scale;
  Witness witness;
  bool floor_from_pieces;  // abs_integral is not to be trusted: the pieces' |results| stand in
};

// The number of first pieces of the kept t-range: one per unit of t near 0, one for each tail.
uint64_t pieces_in_t(const LevelsOutcome &levels);

// Applies the rule to the first pieces of the kept t-range, from pieces[0], each held to the
// witness, which then holds the largest value they saw if it is larger. False when a value was
// not finite.
bool apply_pieces_in_t(const Integrand &integrand, const Transform &transform,
                       const LevelsOutcome &levels, Witness &witness, subinterval *pieces);

struct BisectionOutcome {
  int32_t status;
  double result;        // in the pieces' units
  double estimate;      // in the pieces' units, not floored
  double abs_integral;  // in the pieces' units: what the rounding floor is formed from
  uint64_t pieces;      // the records written, from pieces[0]
};

// The most pieces one batch holds: the first pieces of the kept t-range, cut at -1, 0 and 1.
inline constexpr std::size_t kPiecesPerBatch = 4;

// Adds from_part to the result of the piece that starts lowest and to_part to that of the piece
// that ends highest: the parts beyond them that power-law ends extrapolate.
void add_to_outermost(subinterval *pieces, uint64_t count, double from_part, double to_part);

// Bisects from the count first pieces, in t when transform is given, else in x, with room for
// capacity (>= count) pieces.
BisectionOutcome run_bisection(const Integrand &integrand, const Transform *transform,
                               const Tolerance &tolerance, const Seed &seed, subinterval *pieces,
                               uint64_t count, uint64_t capacity);

struct Lanes;
struct LaneArea;

// The same for several lanes, in the lane area: each piece's record carries its slot as its
// result and the norm of its components' errors as its error; the seed's coarser lanes are in
// area.sum, its truncation and integral of |f| per component in area.truncation and area.abs
// (all in the pieces' units). The outcome's result and estimate are norms; the lanes' result
// is left in area.sum and the components' estimates in area.estimate.
bool apply_pieces_in_t(const Integrand &integrand, const Transform &transform,
                       const LevelsOutcome &levels, Witness &witness, subinterval *pieces,
                       const Lanes &lanes, const LaneArea &area);
BisectionOutcome run_bisection(const Integrand &integrand, const Transform *transform,
                               const Tolerance &tolerance, const Seed &seed, subinterval *pieces,
                               uint64_t count, uint64_t capacity, const Lanes &lanes,
                               const LaneArea &area);

// Rewrites count pieces of t in x: their ends mapped, their results and errors multiplied by the
// transform's scale.
void store_in_x(const Transform &transform, subinterval *pieces, uint64_t count);

}  // namespace kestrum::automatic

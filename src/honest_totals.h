// The running totals of the bisecting methods 1, 2 and 3, and their honest re-summing.
#pragma once

#include <cstdint>

namespace kestrum {

// Totals that count pieces add up to, as the re-summing below sees them: zero() clears them,
// add(i) adds the i-th piece's share, dishonest() says whether the running updates left them
// unfit to be trusted. Each bisecting method has its own (one real value, several lanes, the
// pieces' |results|); all of them are formed afresh here, in one order.

// Sums the totals afresh from the pieces, in their storage order.
template <class Totals>
inline void sum_afresh(uint64_t count, const Totals &totals) {
  totals.zero();
  for (uint64_t i = 0; i < count; ++i) totals.add(i);
}

// The totals are updated by differences, and cancellation can leave an error total negative,
// which would pass any tolerance. The pieces are the answer, so the totals are then summed afresh
// from them: the error total becomes non-negative (or NaN) and the result total loses the residue
// of the same cancellation.
template <class Totals>
inline void keep_honest(uint64_t count, const Totals &totals) {
  if (totals.dishonest()) sum_afresh(count, totals);
}

// One piece's share of a result total and an error total.
struct Estimate {
  double result;
  double error;
};

// A result total and an error total: piece(i) gives the Estimate of the i-th piece.
template <class Piece>
struct EstimateTotals {
  Piece piece;
  double &result_total;
  double &error_total;

  void zero() const {
    result_total = 0.0;
    error_total = 0.0;
  }
  void add(uint64_t i) const {
    const Estimate estimate = piece(i);
    result_total += estimate.result;
    error_total += estimate.error;
  }
  bool dishonest() const { return error_total < 0.0; }
};

// Both totals afresh from the pieces, and kept honest, as above.
template <class Piece>
inline void sum_totals(uint64_t count, Piece piece, double &result_total, double &error_total) {
  sum_afresh(count, EstimateTotals<Piece>{piece, result_total, error_total});
}
template <class Piece>
inline void keep_totals_honest(uint64_t count, Piece piece, double &result_total,
                               double &error_total) {
  keep_honest(count, EstimateTotals<Piece>{piece, result_total, error_total});
}

}  // namespace kestrum

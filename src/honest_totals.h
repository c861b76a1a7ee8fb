// The running totals of the bisecting methods 1, 2 and 3, and their honest re-summing.
#pragma once

#include <cstdint>

namespace kestrum {

// One piece's share of the totals.
struct Estimate {
  double result;
  double error;
};

// Sums both totals afresh from the pieces, in their storage order. piece(i) gives the Estimate
// of the i-th of count pieces.
template <class Piece>
inline void sum_totals(uint64_t count, Piece piece, double &result_total, double &error_total) {
  result_total = 0.0;
  error_total = 0.0;
  for (uint64_t i = 0; i < count; ++i) {
    const Estimate estimate = piece(i);
    result_total += estimate.result;
    error_total += estimate.error;
  }
}

// The totals are updated by differences, and cancellation can leave the error total negative,
// which would pass any tolerance. The pieces are the answer, so both totals are then summed
// afresh from them: the error total becomes non-negative (or NaN) and the result total loses the
// residue of the same cancellation.
template <class Piece>
inline void keep_totals_honest(uint64_t count, Piece piece, double &result_total,
                               double &error_total) {
  if (error_total < 0.0) sum_totals(count, piece, result_total, error_total);
}

}  // namespace kestrum

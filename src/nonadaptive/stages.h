// The 43- and 87-point stages of the nested method: each evaluates only the abscissae it adds,
// in one batch, and forms its sum from those values and the pair sums kept so far.
#pragma once

#include <cstddef>

#include "kestrum.h"
#include "rules/tables.h"

namespace kestrum::nonadaptive {

inline constexpr std::size_t kPairs21 = 10;  // pair sums kept by the 21-point stage
inline constexpr std::size_t kNew43 = 11;    // abscissa pairs added by the 43-point stage
inline constexpr std::size_t kNew87 = 22;    // abscissa pairs added by the 87-point stage
inline constexpr std::size_t kPairs43 = kPairs21 + kNew43;  // pair sums kept by the 43-point stage

// Evaluates f at mid +- h * nodes[i] in one batch: the plus half, then the minus half.
template <std::size_t Count>
inline void evaluate_pairs(const kestrum_integrand *integrand, double mid, double h,
                           const double (&nodes)[Count], double (&y)[2 * Count]) {
  double x[2 * Count];
  for (std::size_t i = 0; i < Count; ++i) {
    const double offset = h * nodes[i];
    x[i] = mid + offset;
    x[Count + i] = mid - offset;
  }
  integrand->evaluate(integrand->context, 2 * Count, x, y);
}

// The 43-point sum. Stores the new pair sums in pair_sums[kPairs21 .. kPairs43 - 1].
inline double sum43(double fcentr, double (&pair_sums)[kPairs43], const double (&y)[2 * kNew43]) {
  using rules::kW43A;
  using rules::kW43B;
  for (std::size_t k = 0; k < kNew43; ++k) pair_sums[kPairs21 + k] = y[k] + y[kNew43 + k];
  double sum = kW43B[kNew43] * fcentr;
  for (std::size_t k = 0; k < kPairs21; ++k) sum += kW43A[k] * pair_sums[k];
  for (std::size_t k = 0; k < kNew43; ++k) sum += kW43B[k] * pair_sums[kPairs21 + k];
  return sum;
}

// The 87-point sum from the kept pair sums and the 44 new values.
inline double sum87(double fcentr, const double (&pair_sums)[kPairs43],
                    const double (&y)[2 * kNew87]) {
  using rules::kW87A;
  using rules::kW87B;
  double sum = kW87B[kNew87] * fcentr;
  for (std::size_t k = 0; k < kPairs43; ++k) sum += kW87A[k] * pair_sums[k];
  for (std::size_t k = 0; k < kNew87; ++k) sum += kW87B[k] * (y[k] + y[kNew87 + k]);
  return sum;
}

}  // namespace kestrum::nonadaptive

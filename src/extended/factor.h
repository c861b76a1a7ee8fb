// An extended problem's oscillating factor, sin(w x) or cos(w x): read from the record (older
// records have none), and multiplied into the values of a batch on a finite range, where method 3
// integrates f times the factor like any integrand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum.h"
#include "oscillatory/oscillatory.h"

namespace kestrum::extended {

struct Factor {
  bool present;
  OscillatingFactor kind;
  double frequency;
};

// The problem's factor; none when the record ends before its fields or names none.
Factor factor_of(const kestrum_problem *problem);

// y[r n + i] *= the factor at x[i], for each of the rows r < rows of n values.
void multiply_factor(const Factor &factor, std::size_t n, const double *x, std::size_t rows,
                     double *y);

}  // namespace kestrum::extended

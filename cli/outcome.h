// What one run of the tool found, handed to the text, JSON and SVG writers.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "kestrum.hpp"

namespace kestrum_cli {

// One batch as the trace lists it.
struct Batch {
  std::size_t points;
  double lowest, highest;  // the smallest and largest abscissa
};

// One abscissa the integrand was evaluated at, and its value.
struct Sample {
  double x, y;
};

// One final subinterval or leaf, with a <= b; a is -inf or b is +inf for an open piece.
struct Interval {
  double a, b;
  double result, abserr;
};

struct Outcome {
  kestrum::result result;
  // Set when the tolerance was missed and |value| and a rough integral of f are far below the
  // integral of |f|, which is then given: cancellation, where a relative tolerance cannot be met.
  std::optional<double> cancellation_against;
  std::vector<Batch> batches;       // filled with --trace
  std::vector<Interval> intervals;  // in ascending order
  // With --svg: every abscissa of the call and its value, in the order they were evaluated.
  std::vector<Sample> samples;
  // Method 3 split the range at interior points: intervals hold the pieces of the last side that
  // bisected and the other sides whole.
  bool split = false;
  // Method 3 with --svg: the abscissae of each batch of its double-exponential levels.
  std::vector<std::vector<double>> level_batches;
};

}  // namespace kestrum_cli

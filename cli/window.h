// The stretch of x that the picture (--svg) shows, and the abscissae its curve is drawn at.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "outcome.h"

namespace kestrum_cli {

// The finite stretch of x that the picture shows.
struct Window {
  double left, right;
  bool beyond_left, beyond_right;  // the range goes on beyond the edge (to -inf / +inf, or cut)
};

// Where the integrand's mass is, from the samples of the call: the stretch that holds the
// central 98 % of the integral of |f| (each gap between the sorted samples weighed by the
// geometric mean of |f| at its ends) widened by a quarter of its width on each side, within
// [a, b]. Where |f| has no finite, positive mass there, the central 90 % of the samples instead.
// A finite range is shown whole unless that stretch covers less than half of it, and an empty
// window is widened.
Window drawing_window(double a, double b, std::span<const Sample> samples);

// count equally spaced abscissae from the window's left edge to its right edge.
std::vector<double> sample_abscissae(const Window &window, std::size_t count);

}  // namespace kestrum_cli

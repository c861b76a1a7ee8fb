// The picture (--svg): the integrand over the range and the final intervals, each shaded by its
// error estimate.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "arguments.h"
#include "outcome.h"

namespace kestrum_cli {

// The finite stretch of x that the picture shows.
struct Window {
  double left, right;
  bool open_left, open_right;  // the range goes on to -inf / +inf beyond the edge
};

// [a, b] when both are finite. An infinite end is drawn up to the outermost finite end of the
// intervals plus a quarter of the finite span (at least 1 when that span is empty), so the
// piece that reaches to infinity fills a margin of its own. An empty window is widened.
Window drawing_window(double a, double b, std::span<const Interval> intervals);

// count equally spaced abscissae from the window's left edge to its right edge.
std::vector<double> sample_abscissae(const Window &window, std::size_t count);

// The SVG document; ys are the integrand's values at xs.
std::string render_svg(const Settings &settings, const Outcome &outcome, const Window &window,
                       std::span<const double> xs, std::span<const double> ys);

}  // namespace kestrum_cli

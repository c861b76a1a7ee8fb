// The picture (--svg): the integrand over the window and the final intervals, each shaded by its
// error estimate.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "arguments.h"
#include "outcome.h"
#include "window.h"

namespace kestrum_cli {

// The SVG document; ys are the integrand's values at xs.
std::string render_svg(const Settings &settings, const Outcome &outcome, const Window &window,
                       std::span<const double> xs, std::span<const double> ys);

}  // namespace kestrum_cli

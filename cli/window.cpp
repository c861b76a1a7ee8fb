// Chooses the stretch of x that the picture shows, from where the call's samples put the
// integrand's mass.
#include "window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kestrum_cli {
namespace {

// The drawn stretch: the central share of the integral of |f|, or of the samples where |f| has
// no mass to go by, widened on each side by a share of its width. A finite range is drawn whole
// unless that stretch covers less than kWholeRangeShare of it.
constexpr double kMassShare = 0.98;
constexpr double kSampleShare = 0.90;
constexpr double kMarginShare = 0.25;
constexpr double kWholeRangeShare = 0.5;

// The x at which a running total of weights over the sorted samples first reaches the share.
double weighted_quantile(std::span<const Sample> sorted, std::span<const double> weights,
                         double total, double share) {
  double running = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    running += weights[i];
    if (running >= share * total) return sorted[i].x;
  }
  return sorted.back().x;
}

// |f| at a sample, 0 where it is not finite.
double magnitude(const Sample &s) { return std::isfinite(s.y) ? std::fabs(s.y) : 0.0; }

// The central share of the integral of |f|: each sample weighs half of each gap beside it times
// the geometric mean of |f| at that gap's ends, so that a sample at the edge of the dense ones
// does not carry its value across the gap to a far sample (the levels reach 1e50 on the real
// line, where an algebraic tail is long gone), while a power law such as 1/x^2 keeps its weight
// across a gap. Empty when that mass is not finite and positive.
std::optional<std::pair<double, double>> mass_stretch(std::span<const Sample> sorted) {
  if (sorted.size() < 2) return std::nullopt;
  std::vector<double> weights(sorted.size(), 0.0);
  double total = 0;
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    const double half_gap = sorted[i + 1].x * 0.5 - sorted[i].x * 0.5;
    const double share =
        0.5 * half_gap * std::sqrt(magnitude(sorted[i])) * std::sqrt(magnitude(sorted[i + 1]));
    weights[i] += share;
    weights[i + 1] += share;
    total += 2 * share;
  }
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  const double tail = (1 - kMassShare) / 2;
  return std::pair{weighted_quantile(sorted, weights, total, tail),
                   weighted_quantile(sorted, weights, total, 1 - tail)};
}

// The central share of the samples themselves.
std::pair<double, double> sample_stretch(std::span<const Sample> sorted) {
  const double last = static_cast<double>(sorted.size() - 1);
  const double tail = (1 - kSampleShare) / 2;
  return {sorted[static_cast<std::size_t>(tail * last)].x,
          sorted[static_cast<std::size_t>((1 - tail) * last)].x};
}

}  // namespace

Window drawing_window(double a, double b, std::span<const Sample> samples) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  std::vector<Sample> sorted;
  for (const Sample &s : samples) {
    if (std::isfinite(s.x)) sorted.push_back(s);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Sample &l, const Sample &r) { return l.x < r.x; });
  std::pair<double, double> bulk;
  if (sorted.empty()) {  // nothing evaluated: the finite ends, or 0
    const double end = std::isfinite(lo) ? lo : std::isfinite(hi) ? hi : 0.0;
    bulk = {end, std::isfinite(hi) ? hi : end};
  } else {
    bulk = mass_stretch(sorted).value_or(sample_stretch(sorted));
  }
  const double half_width = bulk.second * 0.5 - bulk.first * 0.5;
  const double margin =
      half_width > 0 ? 2 * kMarginShare * half_width : std::max(1.0, 0.25 * std::fabs(bulk.first));
  const double lowest = std::numeric_limits<double>::lowest();
  Window window{std::max({lo, lowest, bulk.first - margin}),
                std::min({hi, -lowest, bulk.second + margin}), false, false};
  const bool finite = std::isfinite(lo) && std::isfinite(hi);
  if (finite &&
      window.right * 0.5 - window.left * 0.5 >= kWholeRangeShare * (hi * 0.5 - lo * 0.5)) {
    window.left = lo;
    window.right = hi;
  }
  if (!(window.right > window.left)) {
    const double pad = std::max(1.0, 0.25 * std::fabs(window.left));
    window.left -= pad;
    window.right += pad;
  }
  window.beyond_left = window.left > lo;
  window.beyond_right = window.right < hi;
  return window;
}

std::vector<double> sample_abscissae(const Window &window, std::size_t count) {
  std::vector<double> xs(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.5;
    xs[i] = window.left * (1 - t) + window.right * t;
  }
  return xs;
}

}  // namespace kestrum_cli

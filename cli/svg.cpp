// Draws the picture as plain SVG: one rectangle per final interval inside the window (and a band
// at each cut edge for those beyond it), shaded on a logarithmic scale of its error estimate, the
// integrand on top, axes, the edges where the range goes on with the samples beyond them, a
// legend, and a line on what each phase of the call did.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include "format.h"

namespace kestrum_cli {
namespace {

// Page and plot area, in SVG user units.
constexpr double kWidth = 800, kHeight = 450;
constexpr double kPlotLeft = 80, kPlotRight = 770, kPlotTop = 76, kPlotBottom = 360;
constexpr double kPlotWidth = kPlotRight - kPlotLeft, kPlotHeight = kPlotBottom - kPlotTop;

// The band at the plot's edge that stands for the pieces beyond it.
constexpr double kBeyondWidth = 5;
// The narrowest rectangle drawn: pieces narrower than that on the plot (beside a limit, where a
// change of variable crowds them) are drawn with their neighbours as one rectangle.
constexpr double kNarrowest = 0.5;
// Error estimates more than this many decades below the largest all get the lightest shade.
constexpr double kShadeDecades = 6;
// Values beyond the bulk of the curve by more than this many times its spread are clipped.
constexpr double kClipSpreads = 4;
constexpr double kTickTarget = 6;
// Method 3's levels: one row of marks per batch, below the legend.
constexpr double kLevelRowHeight = 14;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kLowError = {255, 245, 235};
constexpr Rgb kHighError = {217, 72, 1};
// An interval whose result or estimate is NaN or infinite.
constexpr std::string_view kNotFiniteColour = "#6a51a3";

std::string escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

std::string coordinate(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

std::string colour(double t) {
  auto mix = [t](double low, double high) { return static_cast<int>(low + (high - low) * t); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", mix(kLowError.r, kHighError.r),
                mix(kLowError.g, kHighError.g), mix(kLowError.b, kHighError.b));
  return text;
}

// Maps data to page coordinates. Halved operands keep the differences of huge limits finite.
class Axes {
 public:
  Axes(const Window &window, double bottom, double top)
      : window_(window), bottom_(bottom), top_(top) {}

  double x(double v) const {
    const double share =
        (v * 0.5 - window_.left * 0.5) / (window_.right * 0.5 - window_.left * 0.5);
    return kPlotLeft + std::clamp(share, -1.0, 2.0) * kPlotWidth;
  }
  double y(double v) const {
    const double share = (v * 0.5 - bottom_ * 0.5) / (top_ * 0.5 - bottom_ * 0.5);
    return kPlotBottom - std::clamp(share, -1.0, 2.0) * kPlotHeight;
  }
  double bottom() const { return bottom_; }
  double top() const { return top_; }

 private:
  Window window_;
  double bottom_, top_;
};

// The value range to show: all finite values and 0, without the far outliers of a singular
// integrand, padded a little.
std::pair<double, double> value_range(std::span<const double> ys) {
  std::vector<double> finite;
  for (double y : ys) {
    if (std::isfinite(y)) finite.push_back(y);
  }
  if (finite.empty()) return {-1.0, 1.0};
  std::sort(finite.begin(), finite.end());
  const auto at = [&finite](double share) {
    return finite[static_cast<std::size_t>(share * static_cast<double>(finite.size() - 1))];
  };
  const double low = at(0.02), high = at(0.98);
  const double spread = high - low;
  double bottom = finite.front(), top = finite.back();
  if (spread > 0) {
    bottom = std::max(bottom, low - kClipSpreads * spread);
    top = std::min(top, high + kClipSpreads * spread);
  }
  bottom = std::min(bottom, 0.0);
  top = std::max(top, 0.0);
  if (!(top > bottom)) return {bottom - 1.0, top + 1.0};
  const double pad = 0.05 * (top - bottom);
  return {bottom == 0.0 ? 0.0 : bottom - pad, top + pad};
}

// Round tick values, 1, 2 or 5 times a power of ten apart.
std::vector<double> ticks(double low, double high) {
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span)) return {low};
  const double raw = span / kTickTarget;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double step = (norm < 1.5 ? 1 : norm < 3.5 ? 2 : norm < 7.5 ? 5 : 10) * magnitude;
  std::vector<double> values;
  for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; k += 1) {
    values.push_back(k * step + 0.0);  // + 0.0 turns -0 into 0
  }
  return values;
}

// Shading of error estimates: a share from 0 (lightest) to 1 (darkest) on a log scale fitted to
// the intervals, from their smallest positive estimate to their largest. Estimates more than
// kShadeDecades below the largest add nothing to the total and all get the lightest shade, so a
// few tiny ones (far tails, exact pieces) do not squeeze the rest into the darkest shades.
class Shading {
 public:
  explicit Shading(std::span<const Interval> intervals) {
    double largest = 0, smallest = std::numeric_limits<double>::infinity();
    for (const Interval &piece : intervals) {
      if (!not_finite(piece) && piece.abserr > 0) {
        largest = std::max(largest, piece.abserr);
        smallest = std::min(smallest, piece.abserr);
      }
    }
    if (largest > 0) {
      scaled_ = true;
      high_ = std::log10(largest);
      low_ = std::max(std::log10(smallest), high_ - kShadeDecades);
    }
  }

  // A NaN or an infinity in a piece's result or estimate, drawn in a colour of its own.
  static bool not_finite(const Interval &piece) {
    return !std::isfinite(piece.result) || !std::isfinite(piece.abserr);
  }

  double share(double error) const {
    if (!(error > 0)) return 0.0;
    if (!(high_ > low_)) return 1.0;
    return std::clamp((std::log10(error) - low_) / (high_ - low_), 0.0, 1.0);
  }
  std::string fill(const Interval &piece) const {
    return not_finite(piece) ? std::string(kNotFiniteColour) : colour(share(piece.abserr));
  }
  // False when no error estimate is positive and finite: there is no scale to show.
  bool scaled() const { return scaled_; }
  double low() const { return low_; }
  double high() const { return high_; }

 private:
  bool scaled_ = false;
  double low_ = 0, high_ = 0;
};

std::string text(double x, double y, std::string_view anchor, std::string_view content,
                 std::string_view extra = "") {
  return "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\"" + std::string(extra) + ">" + escape(content) + "</text>\n";
}

std::string interval_rect(double left, double right, const std::string &fill,
                          const std::string &title, std::string_view extra = "") {
  return "<rect class=\"interval\"" + std::string(extra) + " x=\"" + coordinate(left) + "\" y=\"" +
         coordinate(kPlotTop) + "\" width=\"" + coordinate(right - left) + "\" height=\"" +
         coordinate(kPlotHeight) + "\" fill=\"" + fill + "\"><title>" + escape(title) +
         "</title></rect>\n";
}

std::string describe(const Interval &piece) {
  return "[" + number(piece.a, 9) + ", " + number(piece.b, 9) + "]: result " +
         number(piece.result, 9) + ", error estimate " + number(piece.abserr, 3);
}

// The pieces wholly beyond one edge of the window, drawn as one band outside the plot's edge:
// their span, the sum of their results and of their estimates, shaded by the sum.
std::string beyond_band(std::span<const Interval> far, const Shading &shading, bool left) {
  if (far.empty()) return "";
  Interval total{far.front().a, far.back().b, 0.0, 0.0};
  for (const Interval &piece : far) {
    total.result += piece.result;
    total.abserr += piece.abserr;
  }
  const double from = left ? kPlotLeft - kBeyondWidth - 1 : kPlotRight + 1;
  return interval_rect(from, from + kBeyondWidth, shading.fill(total),
                       std::to_string(far.size()) + " pieces beyond the edge, " + describe(total),
                       " data-beyond=\"" + std::to_string(far.size()) + "\"");
}

// Pieces as drawn: their span on the plot, and their sums.
struct Drawn {
  double left, right;
  Interval total;
  std::size_t pieces;
};

// Joins each rectangle narrower than kNarrowest to the one after it (the last to the one before),
// so that every rectangle drawn has a width that shows; in ascending order, they still tile.
std::vector<Drawn> merge_narrow(std::span<const Drawn> drawn) {
  const auto join = [](Drawn &into, const Drawn &next) {
    into.left = std::min(into.left, next.left);
    into.right = std::max(into.right, next.right);
    into.total.a = std::min(into.total.a, next.total.a);
    into.total.b = std::max(into.total.b, next.total.b);
    into.total.result += next.total.result;
    into.total.abserr += next.total.abserr;
    into.pieces += next.pieces;
  };
  std::vector<Drawn> merged;
  for (const Drawn &d : drawn) {
    if (!merged.empty() && merged.back().right - merged.back().left < kNarrowest) {
      join(merged.back(), d);
    } else {
      merged.push_back(d);
    }
  }
  if (merged.size() > 1 && merged.back().right - merged.back().left < kNarrowest) {
    const Drawn last = merged.back();
    merged.pop_back();
    join(merged.back(), last);
  }
  return merged;
}

std::string intervals_layer(std::span<const Interval> intervals, const Shading &shading,
                            const Window &window, const Axes &axes) {
  std::string out = "<g class=\"intervals\" shape-rendering=\"crispEdges\">\n";
  std::vector<Interval> far_left, far_right;
  std::vector<Drawn> drawn;
  for (const Interval &piece : intervals) {
    if (window.beyond_left && !(piece.b > window.left)) {
      far_left.push_back(piece);
    } else if (window.beyond_right && !(piece.a < window.right)) {
      far_right.push_back(piece);
    } else {
      // A piece that reaches past the window, or to infinity, is clipped at its edge.
      const double left = axes.x(std::max(piece.a, window.left));
      const double right = axes.x(std::min(piece.b, window.right));
      drawn.push_back({left, std::max(right, left), piece, 1});
    }
  }
  for (const Drawn &d : merge_narrow(drawn)) {
    const std::string count = std::to_string(d.pieces);
    out += d.pieces == 1 ? interval_rect(d.left, d.right, shading.fill(d.total), describe(d.total))
                         : interval_rect(d.left, d.right, shading.fill(d.total),
                                         count + " pieces drawn as one, " + describe(d.total),
                                         " data-pieces=\"" + count + "\"");
  }
  out += beyond_band(far_left, shading, true) + beyond_band(far_right, shading, false);
  out += "</g>\n";

  // Short marks on the x axis at every interval end inside the window, so dense subdivisions
  // stand out.
  std::string marks;
  for (const Interval &piece : intervals) {
    for (double end : {piece.a, piece.b}) {
      if (end >= window.left && end <= window.right)
        marks += "M" + coordinate(axes.x(end)) + " " + coordinate(kPlotBottom) + "v6";
    }
  }
  if (!marks.empty()) {
    out += "<path class=\"ends\" d=\"" + marks + "\" stroke=\"#7f2704\" stroke-width=\"0.6\"/>\n";
  }
  return out;
}

// The shade scale with the error estimates at its ends, and the colour of non-finite intervals
// when there are any.
std::string legend(const Shading &shading, std::span<const Interval> intervals) {
  const double y = kHeight - 24;
  if (intervals.empty()) return text(kPlotLeft, y + 9, "start", "no interval was evaluated");
  std::string out;
  if (!shading.scaled()) {
    out = text(kPlotLeft, y + 9, "start", "no error estimate is positive and finite");
  } else {
    out = "<rect x=\"" + coordinate(kPlotLeft + 160) + "\" y=\"" + coordinate(y) +
          "\" width=\"200\" height=\"10\" fill=\"url(#shade)\" stroke=\"#999\"/>\n" +
          text(kPlotLeft + 150, y + 9, "end",
               "error estimate " + number(std::pow(10.0, shading.low()), 2)) +
          text(kPlotLeft + 370, y + 9, "start", number(std::pow(10.0, shading.high()), 2));
  }
  if (std::any_of(intervals.begin(), intervals.end(), Shading::not_finite)) {
    const double x = kPlotLeft + 470;
    out += "<rect class=\"legend-not-finite\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) +
           "\" width=\"20\" height=\"10\" fill=\"" + std::string(kNotFiniteColour) +
           "\" stroke=\"#999\"/>\n" + text(x + 26, y + 9, "start", "NaN or infinite");
  }
  return out;
}

// Method 3's double-exponential levels: each batch a row of marks at its abscissae, so that one
// sees where each level added points and where the sides of the range were cut.
std::string levels_layer(std::span<const std::vector<double>> batches, const Window &window,
                         const Axes &axes) {
  if (batches.empty()) return "";
  std::string out = "<g class=\"levels\" fill=\"#222\">\n";
  out += text(kPlotLeft - 8, kHeight + 2, "end", "levels", " font-weight=\"bold\"");
  for (std::size_t k = 0; k < batches.size(); ++k) {
    const double y = kHeight + kLevelRowHeight * static_cast<double>(k);
    std::string marks;
    for (double x : batches[k]) {
      if (x >= window.left && x <= window.right) {
        marks += "M" + coordinate(axes.x(x)) + " " + coordinate(y - 8) + "v8";
      }
    }
    out += text(kPlotLeft - 8, y + kLevelRowHeight - 2, "end",
                "batch " + std::to_string(k + 1) + ", " + std::to_string(batches[k].size()));
    out += "<path class=\"level-batch\" d=\"" + marks +
           "\" stroke=\"#08519c\" stroke-width=\"0.8\" transform=\"translate(0 " +
           coordinate(kLevelRowHeight) + ")\"/>\n";
  }
  out += "</g>\n";
  return out;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The samples beyond each edge of the window and the farthest of them.
struct Beyond {
  std::size_t left = 0, right = 0;
  double leftmost = 0, rightmost = 0;
};

Beyond samples_beyond(std::span<const Sample> samples, const Window &window) {
  Beyond beyond;
  for (const Sample &s : samples) {
    if (s.x < window.left) {
      beyond.leftmost = beyond.left++ == 0 ? s.x : std::min(beyond.leftmost, s.x);
    } else if (s.x > window.right) {
      beyond.rightmost = beyond.right++ == 0 ? s.x : std::max(beyond.rightmost, s.x);
    }
  }
  return beyond;
}

std::string beyond_note(double end, std::size_t count, double farthest) {
  std::string note = "to " + (end > 0 && std::isinf(end) ? "+inf" : number(end, 6));
  if (count > 0) {
    note += "; " + plural(count, "sample", "samples") + " beyond, out to " + number(farthest, 2);
  }
  return note;
}

std::string axes_layer(const Window &window, const Axes &axes, double lo, double hi,
                       const Beyond &beyond) {
  std::string out = "<g class=\"axes\" stroke=\"#444\" fill=\"none\">\n";
  out += "<path d=\"M" + coordinate(kPlotLeft) + " " + coordinate(kPlotTop) + "V" +
         coordinate(kPlotBottom) + "H" + coordinate(kPlotRight) + "\"/>\n";
  if (axes.bottom() < 0 && axes.top() > 0) {
    out += "<path d=\"M" + coordinate(kPlotLeft) + " " + coordinate(axes.y(0)) + "H" +
           coordinate(kPlotRight) + "\" stroke-dasharray=\"3 3\"/>\n";
  }
  const std::vector<double> x_ticks = ticks(window.left, window.right);
  const std::vector<double> y_ticks = ticks(axes.bottom(), axes.top());
  std::string marks;
  for (double t : x_ticks)
    marks += "M" + coordinate(axes.x(t)) + " " + coordinate(kPlotBottom) + "v4";
  for (double t : y_ticks)
    marks += "M" + coordinate(kPlotLeft) + " " + coordinate(axes.y(t)) + "h-4";
  out += "<path d=\"" + marks + "\"/>\n";
  out += "</g>\n<g class=\"labels\" fill=\"#222\">\n";
  for (double t : x_ticks) out += text(axes.x(t), kPlotBottom + 20, "middle", number(t, 6));
  for (double t : y_ticks) out += text(kPlotLeft - 8, axes.y(t) + 4, "end", number(t, 6));
  out += text(kPlotRight + 8, kPlotBottom + 4, "start", "x");
  // Where the range goes on past an edge: an arrow below the x axis pointing past it, the end
  // of the range, and the samples beyond the edge with the farthest of them.
  const double y = kPlotBottom + 38;
  if (window.beyond_left) {
    out += "<path class=\"open-end\" d=\"M" + coordinate(kPlotLeft) + " " + coordinate(y) +
           "l12 -6v12z\"/>\n" +
           text(kPlotLeft + 16, y + 4, "start", beyond_note(lo, beyond.left, beyond.leftmost),
                " class=\"beyond\"");
  }
  if (window.beyond_right) {
    out += "<path class=\"open-end\" d=\"M" + coordinate(kPlotRight) + " " + coordinate(y) +
           "l-12 -6v12z\"/>\n" +
           text(kPlotRight - 16, y + 4, "end", beyond_note(hi, beyond.right, beyond.rightmost),
                " class=\"beyond\"");
  }
  out += "</g>\n";
  return out;
}

// The integrand as polylines, broken where it is not finite; clipped to the plot area.
std::string curve_layer(std::span<const double> xs, std::span<const double> ys, const Axes &axes) {
  std::string out =
      "<g clip-path=\"url(#plot)\" fill=\"none\" stroke=\"#08306b\" stroke-width=\"1.5\">\n";
  std::string points;
  auto flush = [&] {
    if (!points.empty()) out += "<polyline class=\"integrand\" points=\"" + points + "\"/>\n";
    points.clear();
  };
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    if (!std::isfinite(ys[i])) {
      flush();
      continue;
    }
    if (!points.empty()) points += ' ';
    points += coordinate(axes.x(xs[i])) + "," + coordinate(axes.y(ys[i]));
  }
  flush();
  out += "</g>\n";
  return out;
}

// What the call did, phase by phase: method 3's first application, levels and bisection, or
// the work of methods 0 to 2.
std::string phases(const Settings &settings, const Outcome &outcome) {
  const kestrum::result &r = outcome.result;
  const std::size_t pieces = outcome.intervals.size();
  switch (settings.options.method) {
    case KESTRUM_METHOD_NONADAPTIVE: {
      static constexpr std::string_view stages[] = {"no rule", "the 21-point rule",
                                                    "the 21- and 43-point rules",
                                                    "the 21-, 43- and 87-point rules"};
      return "applied " + std::string(stages[std::min<std::size_t>(r.calls, 3)]) +
             " to the whole range";
    }
    case KESTRUM_METHOD_ADAPTIVE:
      return "bisection: " + plural(pieces, "subinterval", "subintervals") + " from " +
             plural(r.calls, "batch", "batches");
    case KESTRUM_METHOD_EXTRAPOLATING:
      return "bisection tree with extrapolation: " + plural(pieces, "leaf", "leaves") + " from " +
             plural(r.calls, "batch", "batches");
    default:
      break;
  }
  if (r.calls == 0) return "nothing was evaluated";
  if (factor_on_infinite_range(settings)) {
    return "levels for the oscillating factor, method 3 before their start: " +
           plural(r.calls, "batch", "batches");
  }
  if (outcome.split) {
    // The other sides are the intervals whose results are unknown.
    const auto sides =
        std::count_if(outcome.intervals.begin(), outcome.intervals.end(),
                      [](const Interval &piece) { return std::isnan(piece.result); });
    return "first rule: a point inside to split at \u2192 the sides in turn: " +
           plural(r.calls - 1, "batch", "batches") + " \u2192 bisection: " +
           plural(pieces - static_cast<std::size_t>(sides), "piece", "pieces") +
           " of the last side that bisected, the others whole";
  }
  const bool finite = std::isfinite(settings.a) && std::isfinite(settings.b);
  std::size_t level_points = 0;
  for (const std::vector<double> &batch : outcome.level_batches) level_points += batch.size();
  const std::size_t first = finite ? 1 : 0, levels = outcome.level_batches.size();
  const std::size_t bisection = r.calls - std::min(r.calls, first + levels);
  // Each phase that ran, and why the next one followed.
  std::vector<std::string> steps;
  if (finite) {
    steps.push_back("first rule: " + std::string(r.calls == 1 ? "ended the call"
                                                 : levels > 0 ? "trouble at an end"
                                                              : "trouble inside"));
  }
  if (levels > 0) {
    steps.push_back("levels: " + plural(levels, "batch", "batches") + ", " +
                    plural(level_points, "point", "points") +
                    (bisection == 0 ? ", ended the call" : ", not converging"));
  }
  if (bisection > 0) {
    steps.push_back("bisection: " + plural(pieces, "piece", "pieces") + ", " +
                    plural(bisection, "batch", "batches"));
  }
  std::string out;
  for (const std::string &step : steps) out += (out.empty() ? "" : " \u2192 ") + step;
  return out;
}

}  // namespace

std::string render_svg(const Settings &settings, const Outcome &outcome, const Window &window,
                       std::span<const double> xs, std::span<const double> ys) {
  const auto [bottom, top] = value_range(ys);
  const Axes axes(window, bottom, top);
  const kestrum::result &r = outcome.result;
  const std::string factor = factor_text(settings.options);
  const std::string heading = "integral of " + settings.expression +
                              (factor.empty() ? "" : " times " + factor) + " from " +
                              settings.lower_text + " to " + settings.upper_text + ", method " +
                              std::string(method_name(settings.options.method));
  const std::string summary = number(r.value) + " +- " + number(r.abserr, 3) + "  " +
                              std::string(kestrum::status_name(r.status)) + ", " +
                              std::to_string(outcome.intervals.size()) + " intervals, " +
                              std::to_string(r.evaluations) + " evaluations";

  const double height =
      kHeight + kLevelRowHeight * static_cast<double>(outcome.level_batches.size() +
                                                      (outcome.level_batches.empty() ? 0 : 1));
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(kWidth) +
         "\" height=\"" + coordinate(height) + "\" viewBox=\"0 0 " + coordinate(kWidth) + " " +
         coordinate(height) + "\" font-family=\"sans-serif\" font-size=\"12\" data-x-range=\"" +
         number(window.left, 9) + " " + number(window.right, 9) + "\">\n";
  out += "<title>" + escape(heading) + "</title>\n";
  out += "<defs>\n<clipPath id=\"plot\"><rect x=\"" + coordinate(kPlotLeft) + "\" y=\"" +
         coordinate(kPlotTop) + "\" width=\"" + coordinate(kPlotWidth) + "\" height=\"" +
         coordinate(kPlotHeight) + "\"/></clipPath>\n";
  out += "<linearGradient id=\"shade\"><stop offset=\"0\" stop-color=\"" + colour(0) +
         "\"/><stop offset=\"1\" stop-color=\"" + colour(1) + "\"/></linearGradient>\n</defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out += text(kPlotLeft, 24, "start", heading, " font-size=\"14\"");
  out += text(kPlotLeft, 44, "start", summary);
  out +=
      text(kPlotLeft, 62, "start", phases(settings, outcome), " class=\"phases\" font-size=\"11\"");
  const Shading shading(outcome.intervals);
  out += intervals_layer(outcome.intervals, shading, window, axes);
  out += legend(shading, outcome.intervals);
  const double lo = std::min(settings.a, settings.b), hi = std::max(settings.a, settings.b);
  out += axes_layer(window, axes, lo, hi, samples_beyond(outcome.samples, window));
  out += curve_layer(xs, ys, axes);
  out += levels_layer(outcome.level_batches, window, axes);
  out += "</svg>\n";
  return out;
}

}  // namespace kestrum_cli

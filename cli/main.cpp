// kestrum: integrates an expression from the command line and shows where the work went.
#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "expression.h"
#include "json_report.h"
#include "kestrum.hpp"
#include "outcome.h"
#include "svg.h"
#include "text_report.h"
#include "work_area.h"

namespace kestrum_cli {
namespace {

// Exit codes: the tolerance met; another status, results printed; nothing integrated; and the two
// statuses of the automatic method, which say that the integral itself is in question.
constexpr int kExitConverged = 0;
constexpr int kExitNotConverged = 1;
constexpr int kExitRefused = 2;
constexpr int kExitNotFinite = 3;
constexpr int kExitDivergent = 4;
constexpr int kExitOverflow = 5;

// |value| below this share of the integral of |f| is cancellation: the relative tolerance then
// asks for more digits than the sum of f's values keeps.
constexpr double kCancellationShare = 1e-3;
// The integral of |f| needs only its magnitude.
constexpr double kMagnitudeEpsrel = 1e-3;

// Samples of the integrand across the picture: about one per unit of its width.
constexpr std::size_t kPictureSamples = 801;

Batch describe(std::span<const double> x) {
  Batch batch{x.size(), x[0], x[0]};
  for (double v : x) {
    batch.lowest = std::min(batch.lowest, v);
    batch.highest = std::max(batch.highest, v);
  }
  return batch;
}

int exit_code(kestrum_status status) {
  switch (status) {
    case KESTRUM_OK:
      return kExitConverged;
    case KESTRUM_NOT_FINITE:
      return kExitNotFinite;
    case KESTRUM_DIVERGENT:
      return kExitDivergent;
    case KESTRUM_OVERFLOW:
      return kExitOverflow;
    default:
      return kExitNotConverged;
  }
}

// Integrates the expression: as a batch callable of x alone, or, when it uses xa or xb, of x and
// the distances. visit(x, y) sees every batch once its values are in y.
template <class Visit>
kestrum::result integrate_expression(const Settings &settings, const kestrum::options &options,
                                     Expression &expression, kestrum::workspace *ws, Visit visit) {
  const auto run = [&](auto &&integrand) {
    return ws != nullptr ? kestrum::integrate(integrand, settings.a, settings.b, options, *ws)
                         : kestrum::integrate(integrand, settings.a, settings.b, options);
  };
  if (expression.uses_distances()) {
    return run([&](std::span<const double> x, std::span<const double> xa,
                   std::span<const double> xb, std::span<double> y) {
      expression.evaluate(x, xa, xb, y);
      visit(x, y);
    });
  }
  return run([&](std::span<const double> x, std::span<double> y) {
    expression.evaluate(x, y);
    visit(x, y);
  });
}

// The expression at abscissae of the picture: with its distances to the ends of each one's
// segment, when it uses them.
void evaluate_anywhere(const Settings &settings, Expression &expression, std::span<const double> x,
                       std::span<double> y) {
  if (!expression.uses_distances()) return expression.evaluate(x, y);
  const std::vector<double> ends = segment_ends(settings);
  std::vector<double> xa(x.size()), xb(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::size_t s = 0;
    while (s + 2 < ends.size() && x[i] > ends[s + 1]) ++s;
    xa[i] = x[i] - ends[s];
    xb[i] = ends[s + 1] - x[i];
  }
  expression.evaluate(x, xa, xb, y);
}

// When the tolerance was missed, integrates |f| roughly, with the method's own area so that the
// workspace keeps the call's records; returns it when |value| is far below it and a rough
// integral of f is too. The second check tells cancellation from a call that missed part of f
// (a narrow peak far out, say): there the rough integral of f is that of |f|, and --epsabs would
// not help.
std::optional<double> cancellation(const Settings &settings, Expression &expression,
                                   const kestrum::result &result) {
  if (result.status != KESTRUM_LIMIT_REACHED && result.status != KESTRUM_UNRELIABLE) return {};
  // On an infinite range the integral of |f| need not exist; on a finite range it bounds that of
  // |f factor|, and the factor would multiply |f| after visit.
  if (factor_on_infinite_range(settings)) return {};
  const auto rough = [&](bool magnitude) {
    kestrum::options options = settings.options;
    if (magnitude) options.oscillation = KESTRUM_OSCILLATION_NONE;
    options.epsabs = 0.0;
    options.epsrel = kMagnitudeEpsrel;
    return integrate_expression(settings, options, expression, nullptr,
                                [magnitude](std::span<const double>, std::span<double> y) {
                                  if (!magnitude) return;
                                  for (double &v : y) v = std::fabs(v);
                                })
        .value;
  };
  const double total = rough(true);
  const auto far_below = [total](double value) {
    return std::fabs(value) < kCancellationShare * total;
  };
  if (!far_below(result.value) || !far_below(rough(false))) return {};
  return total;
}

Outcome integrate(const Settings &settings, Expression &expression, kestrum::workspace &ws) {
  Outcome outcome;
  const bool keep_abscissae =
      !settings.svg_path.empty() && settings.options.method == KESTRUM_METHOD_AUTOMATIC;
  std::vector<std::vector<double>> abscissae;
  const bool keep_samples = !settings.svg_path.empty();
  auto visit = [&](std::span<const double> x, std::span<double> y) {
    if (settings.trace) outcome.batches.push_back(describe(x));
    if (keep_abscissae) abscissae.emplace_back(x.begin(), x.end());
    if (keep_samples) {
      for (std::size_t i = 0; i < x.size(); ++i) outcome.samples.push_back({x[i], y[i]});
    }
  };
  outcome.result = integrate_expression(settings, settings.options, expression, &ws, visit);
  if (factor_on_infinite_range(settings)) {
    // The oscillatory levels leave no pieces of [a, b] in the work area: the range is one.
    if (outcome.result.evaluations == 0) return outcome;
    outcome.intervals.push_back({std::fmin(settings.a, settings.b),
                                 std::fmax(settings.a, settings.b), outcome.result.value,
                                 outcome.result.abserr});
    return outcome;
  }
  const std::vector<double> ends = segment_ends(settings);
  if (ends.size() > 2) {
    // Segment after segment reuses the work area, so it holds the last one's pieces only: the
    // segments themselves are shown, their results and estimates unknown.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t s = 0; s + 1 < ends.size(); ++s) {
      outcome.intervals.push_back({ends[s], ends[s + 1], unknown, unknown});
    }
    return outcome;
  }
  outcome.intervals =
      final_intervals(settings.options.method, settings.a, settings.b, outcome.result, ws);
  outcome.split = settings.options.method == KESTRUM_METHOD_AUTOMATIC &&
                  add_other_sides(settings.a, settings.b, outcome.result, outcome.intervals);
  // The batches of a split call are the sides' in turn, not one sequence of levels.
  if (keep_abscissae && !outcome.split) {
    const auto [first, end] = automatic_level_batches(settings.a, settings.b, outcome.result, ws);
    for (std::size_t i = first; i < end && i < abscissae.size(); ++i) {
      outcome.level_batches.push_back(std::move(abscissae[i]));
    }
  }
  outcome.cancellation_against = cancellation(settings, expression, outcome.result);
  return outcome;
}

void draw(std::ostream &file, const Settings &settings, const Outcome &outcome,
          Expression &expression) {
  const Window window = drawing_window(settings.a, settings.b, outcome.samples);
  const std::vector<double> xs = sample_abscissae(window, kPictureSamples);
  std::vector<double> ys(xs.size());
  evaluate_anywhere(settings, expression, xs, ys);
  file << render_svg(settings, outcome, window, xs, ys);
}

int run(std::span<const char *const> args) {
  const Settings settings = parse_arguments(args);
  if (settings.help) {
    std::cout << help_text();
    return kExitConverged;
  }
  if (settings.version) {
    std::cout << "kestrum " << KESTRUM_VERSION_STRING << '\n';
    return kExitConverged;
  }
  Expression expression(settings.expression);
  if (expression.uses_distances() && factor_on_infinite_range(settings)) {
    throw UsageError("xa and xb are not taken with --oscillation on an infinite range");
  }
  if (expression.uses_distances() && settings.options.method != KESTRUM_METHOD_AUTOMATIC) {
    throw UsageError("xa and xb need the automatic method, not " +
                     std::string(method_name(settings.options.method)));
  }

  // Opened first, so that an unwritable path is refused before any work is done.
  std::ofstream svg;
  if (!settings.svg_path.empty()) {
    svg.open(settings.svg_path);
    if (!svg) throw std::runtime_error("cannot write the picture to '" + settings.svg_path + "'");
  }

  std::optional<kestrum::workspace> ws;
  try {
    ws.emplace(settings.options.interval_limit);
  } catch (const std::exception &) {
    throw std::runtime_error("cannot allocate a work area for " +
                             std::to_string(settings.options.interval_limit) + " intervals");
  }
  const Outcome outcome = integrate(settings, expression, *ws);

  if (settings.json) {
    print_json(std::cout, settings, outcome);
  } else {
    print_text(std::cout, settings, outcome);
  }
  if (svg.is_open()) {
    draw(svg, settings, outcome, expression);
    svg.close();
    if (!svg) throw std::runtime_error("cannot write the picture to '" + settings.svg_path + "'");
  }
  return exit_code(outcome.result.status);
}

// --json asks for JSON errors too, wherever it stands among the options.
bool wants_json(std::span<const char *const> args) {
  for (std::string_view arg : args) {
    if (arg == "--") return false;
    if (arg == "--json") return true;
  }
  return false;
}

// A refusal: a message on stderr, or with --json a JSON object on stdout.
int refuse(std::span<const char *const> args, const std::string &message, bool usage) {
  if (wants_json(args)) {
    print_json_error(std::cout, message, kExitRefused);
  } else {
    std::cerr << "kestrum: " << message << (usage ? "\nTry 'kestrum --help'.\n" : "\n");
  }
  return kExitRefused;
}

}  // namespace
}  // namespace kestrum_cli

int main(int argc, char **argv) {
  using namespace kestrum_cli;
  const std::span<const char *const> args(argv + 1,
                                          static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  try {
    return run(args);
  } catch (const UsageError &error) {
    return refuse(args, error.what(), true);
  } catch (const mu::ParserError &error) {
    return refuse(args, "evaluating the expression failed: " + error.GetMsg(), false);
  } catch (const std::exception &error) {
    return refuse(args, error.what(), false);
  } catch (...) {
    return refuse(args, "stopped by an unexpected error", false);
  }
}

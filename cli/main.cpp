// kestrum: integrates an expression from the command line and shows where the work went.
#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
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

constexpr int kExitConverged = 0;
constexpr int kExitNotConverged = 1;
constexpr int kExitRefused = 2;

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

Outcome integrate(const Settings &settings, Expression &expression, kestrum::workspace &ws) {
  Outcome outcome;
  auto integrand = [&](std::span<const double> x, std::span<double> y) {
    if (settings.trace) outcome.batches.push_back(describe(x));
    expression.evaluate(x, y);
  };
  outcome.result = kestrum::integrate(integrand, settings.a, settings.b, settings.options, ws);
  outcome.intervals =
      final_intervals(settings.options.method, settings.a, settings.b, outcome.result, ws);
  return outcome;
}

void draw(std::ostream &file, const Settings &settings, const Outcome &outcome,
          Expression &expression) {
  const Window window = drawing_window(settings.a, settings.b, outcome.intervals);
  const std::vector<double> xs = sample_abscissae(window, kPictureSamples);
  std::vector<double> ys(xs.size());
  expression.evaluate(xs, ys);
  file << render_svg(settings, outcome, window, xs, ys);
}

int run(std::span<const char *const> args) {
  const Settings settings = parse_arguments(args);
  if (settings.help) {
    std::cout << help_text();
    return kExitConverged;
  }
  Expression expression(settings.expression);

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
  return outcome.result.status == KESTRUM_OK ? kExitConverged : kExitNotConverged;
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
    std::cerr << "kestrum: " << error.what() << "\nTry 'kestrum --help'.\n";
  } catch (const mu::ParserError &error) {
    std::cerr << "kestrum: evaluating the expression failed: " << error.GetMsg() << '\n';
  } catch (const std::exception &error) {
    std::cerr << "kestrum: " << error.what() << '\n';
  } catch (...) {
    std::cerr << "kestrum: stopped by an unexpected error\n";
  }
  return kExitRefused;
}

// The tool's command line: what it asks for, how it is read, and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum.hpp"

namespace kestrum_cli {

// The largest interval limit: method 2 keeps 2 * limit tree slots with 32-bit indices.
inline constexpr std::size_t kMaxIntervalLimit = (std::size_t{1} << 30) - 1;

struct Settings {
  std::string expression;
  std::string lower_text, upper_text;  // the limits as given
  double a = 0.0, b = 0.0;
  kestrum::options options;  // with the breakpoints, increasing, and the oscillating factor
  bool frequency_given = false;
  bool json = false;
  bool trace = false;
  std::string svg_path;  // empty: no picture
  bool help = false;
  bool version = false;
};

// A command line that cannot be used; the message names the problem.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Throws UsageError.
Settings parse_arguments(std::span<const char *const> args);

std::string_view help_text();

// The points of the rule the call uses: method 1's rule (0 read as 21); none for the methods that
// take no rule.
std::optional<std::int64_t> rule_used(const kestrum::options &options);

// The ends of the segments, ascending: the lower limit, the breakpoints, the upper limit.
std::vector<double> segment_ends(const Settings &settings);

// "sin", "cos" or "none": the oscillating factor's name on the command line.
std::string_view oscillation_name(std::int32_t oscillation);

// The oscillating factor as a formula, "sin(10*x)"; empty without one.
std::string factor_text(const kestrum::options &options);

// Whether an oscillating factor on an infinite range takes the call past method 3's records: the
// work area then holds no pieces of [a, b].
bool factor_on_infinite_range(const Settings &settings);

// "nonadaptive", "adaptive", "extrapolating" or "automatic".
std::string_view method_name(std::int32_t method);

}  // namespace kestrum_cli

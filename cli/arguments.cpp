// Reads the command line into Settings, refusing anything the tool cannot use with a message
// that names the argument.
#include "arguments.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "expression.h"

namespace kestrum_cli {
namespace {

// What rule_points 0 selects for the adaptive method.
constexpr std::int64_t kDefaultRulePoints = 21;

// A double written in full: a number, inf, -inf or +inf (also nan, which callers refuse).
std::optional<double> parse_double(std::string_view text) {
  // std::from_chars takes no leading plus, so it is dropped here. A plus before another sign
  // stays, so "+-1" is refused instead of being read as -1, and a lone "+" also stays and fails
  // below.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0.0;
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // pointer has to be compared too: "1e-8x" stops before the x and gives nullopt. A number beyond
  // the range of doubles comes back as an error and is refused the same way.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size() || error != std::errc()) return std::nullopt;
  return value;
}

// For an unsigned type from_chars accepts digits and no sign, so "-1" is refused rather than
// wrapped to a huge count. "1e3" stops at the e and a number too large for size_t sets the error;
// both give nullopt.
std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// muParser reads a literal too small for a double as 0 and refuses one too large with a bare
// "unexpected token", so the literals of a limit are read here first and either case named.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A digit, or a '.' before one, that does not continue a name or a number.
bool starts_literal(const std::string &text, std::size_t i) {
  // The index is tested before looking one character ahead, so a '.' at the end of the text starts
  // no literal.
  const bool number_start =
      is_digit(text[i]) || (text[i] == '.' && i + 1 < text.size() && is_digit(text[i + 1]));
  // At index 0 there is no character before, so the answer is known here and text[i - 1] below
  // stays in bounds.
  if (!number_start || i == 0) return number_start;
  const char before = text[i - 1];
  // In "log10" the 1 follows a g and belongs to a name; in "2.5" the '.' follows the 2 and belongs
  // to a number already begun. Neither starts a literal.
  return !(std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '.');
}

// Walks the text once, lets strtod measure the literals it finds and throws for one that leaves
// the range of doubles. The text itself is not evaluated; the callers do that afterwards. The
// second parameter is the phrase that opens the message, such as "the lower limit '1e-400'".
void check_literals(const std::string &text, const std::string &limit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!starts_literal(text, i)) continue;
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // condemn a good literal.
    errno = 0;
    const double value = std::strtod(text.c_str() + i, &end);
    const std::string literal = text.substr(i, static_cast<std::size_t>(end - (text.c_str() + i)));
    const bool out_of_range = errno == ERANGE;
    // A mantissa with a non-zero digit that still reads as 0 has underflowed.
    const bool nonzero = literal.find_first_of("123456789") < literal.find_first_of("eE");
    // "1e-400" reads as 0 and has its 1 before the e, so it is refused. In "0e5" the first
    // non-zero digit belongs to the exponent, so the literal is a true zero. Without an exponent
    // the second search gives npos, which any digit position is below. A subnormal such as 5e-310
    // may raise ERANGE too, but its value is not 0 and it passes.
    if (out_of_range && value == 0.0 && nonzero) {
      throw UsageError(limit + " underflows: " + literal +
                       " is below the smallest double (4.9e-324), so the range would be too "
                       "small to resolve");
    }
    // ERANGE together with an infinity means overflow, as for 1e400.
    if (out_of_range && std::isinf(value)) {
      throw UsageError(limit + " is out of the range of doubles: " + literal +
                       " is beyond 1.8e308; give inf or -inf for an infinite limit");
    }
    // Moves to the literal's last character, and the loop's own step then leaves it: in "2*1e-5"
    // the literal starts at 2, i becomes 5 and the scan ends at 6. This keeps the exponent's
    // digits from being taken for a literal of their own. With an empty literal, size() - 1 would
    // wrap, step i back by one and repeat the same position forever.
    i += literal.empty() ? 0 : literal.size() - 1;
  }
}

// inf, +inf or -inf, with blanks around it.
bool written_as_infinity(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  // Empty or blank text has no first character, and returning here keeps npos out of the
  // subtraction below.
  if (first == std::string_view::npos) return false;
  const std::string_view word = text.substr(first, last - first + 1);
  // The comparison is exact, so "(inf)" or "2*inf" does not count as an infinity asked for by
  // name.
  return word == "inf" || word == "+inf" || word == "-inf";
}

// The literals are checked before the evaluation because afterwards an underflowed literal is just
// a 0. The result is then screened for NaN and for an infinity that was not written as one, so the
// value returned is a finite number or a named infinity.
double parse_limit(std::string_view text, const char *which) {
  const std::string limit = std::string("the ") + which + " limit " + quoted(text);
  check_literals(std::string(text), limit);
  double value = 0.0;
  try {
    value = evaluate_constant(std::string(text));
  } catch (const ExpressionError &error) {
    throw UsageError(limit + " is not a constant expression (" + error.what() +
                     "); give a number, inf, -inf or an expression such as 2*pi or 1/3");
  }
  // An expression can evaluate without an error and still have no value, as inf - inf does, so
  // catching ExpressionError is not enough.
  if (std::isnan(value)) {
    throw UsageError(limit + " is not a number; give a number, inf, -inf or an expression");
  }
  // An infinite limit is asked for by name only: an expression that overflows or divides by
  // zero (1/0, 2^2000) is a mistake more often than a wish.
  if (std::isinf(value) && !written_as_infinity(text)) {
    throw UsageError(limit + " evaluates to " + (value > 0 ? "+inf" : "-inf") +
                     "; write inf, +inf or -inf for an infinite limit");
  }
  return value;
}

// Tolerances are plain numbers, not expressions: "2*pi" is refused here although it is valid as a
// limit. The sign is not checked, and the two tolerances are judged together at the end of
// check_combination.
double parse_tolerance(std::string_view text, const char *option) {
  const std::optional<double> value = parse_double(text);
  if (!value || !std::isfinite(*value)) {
    throw UsageError(std::string(option) + " " + quoted(text) + " is not a finite number");
  }
  return *value;
}

// A method by its name or its number, as kestrum.h lists them.
kestrum_method parse_method(std::string_view text) {
// The method list expands this into one test and return per method. The number is compared as
// text, through the spelling of the value in the list, so "3" matches and "03" does not. When no
// test matches, control falls through to the throw.
#define KESTRUM_CLI_METHOD_(enumerator, value, name, summary) \
  if (text == (name) || text == #value) return enumerator;
  KESTRUM_METHOD_LIST(KESTRUM_CLI_METHOD_)
#undef KESTRUM_CLI_METHOD_
  throw UsageError("unknown method " + quoted(text) +
                   "; use automatic, nonadaptive, adaptive or extrapolating (or 3, 0, 1, 2)");
}

std::int64_t parse_rule(std::string_view text) {
  const std::optional<std::size_t> points = parse_count(text);
  if (points) {
    // The macro supplies the list of point counts, so a rule added there is accepted here without
    // a change. The comparison is between numbers, so "021" selects 21 as "21" does.
    for (std::size_t known : {0, KESTRUM_RULE_POINTS}) {  // 0 selects the default
      if (*points == known) return static_cast<std::int64_t>(known);
    }
  }
  throw UsageError("unknown rule " + quoted(text) +
                   "; use " KESTRUM_RULE_POINTS_TEXT " points, or 0 for 21");
}

// Breakpoints: constant expressions separated by the commas outside parentheses.
std::vector<double> parse_breakpoints(std::string_view text) {
  // Order and range are not checked here, because the limits may come later on the command line;
  // check_combination does that once both are known.
  std::vector<double> points;
  int depth = 0;
  std::size_t start = 0;
  // The index runs one past the end, where a comma is made up so that the last item is closed like
  // the others. In "0.3,atan2(1,2)" the comma at 3 ends "0.3", the one inside the parentheses is
  // passed over at depth 1, and the made-up one at 14 ends "atan2(1,2)".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (c != ',' || depth != 0) continue;
    const std::string_view item = text.substr(start, i - start);
    const std::string what = "the breakpoint " + quoted(item);
    check_literals(std::string(item), what);
    try {
      points.push_back(evaluate_constant(std::string(item)));
    } catch (const ExpressionError &error) {
      throw UsageError(what + " is not a constant expression (" + error.what() + ")");
    }
    start = i + 1;
  }
  return points;
}

// sin or cos: the oscillating factor of the integrand.
std::int32_t parse_oscillation(std::string_view text) {
  // The accepted words come from oscillation_name, so what is read and what is printed agree.
  // "none" is refused, since the loop tries just the two real factors.
  for (std::int32_t factor : {KESTRUM_OSCILLATION_SIN, KESTRUM_OSCILLATION_COS}) {
    if (text == oscillation_name(factor)) return factor;
  }
  throw UsageError("unknown oscillation " + quoted(text) + "; use sin or cos");
}

// The factor's frequency: a constant expression like the limits (10, 2*pi).
double parse_frequency(std::string_view text) {
  // Unlike parse_limit, this returns whatever the expression gives, be it zero, negative, infinite
  // or NaN. The value is judged in check_combination, through kestrum::problem_refusal.
  const std::string what = "the frequency " + quoted(text);
  check_literals(std::string(text), what);
  try {
    return evaluate_constant(std::string(text));
  } catch (const ExpressionError &error) {
    throw UsageError(what + " is not a constant expression (" + error.what() + ")");
  }
}

std::size_t parse_interval_limit(std::string_view text) {
  const std::optional<std::size_t> limit = parse_count(text);
  // Zero has its own test because parse_count accepts it. The upper bound is compared on the
  // parsed number, so one that overflowed size_t has already been turned into nullopt.
  if (!limit || *limit == 0 || *limit > kMaxIntervalLimit) {
    throw UsageError("the interval limit " + quoted(text) + " is not a whole number from 1 to " +
                     std::to_string(kMaxIntervalLimit));
  }
  return *limit;
}

bool is_flag(std::string_view name) {
  return name == "-h" || name == "--help" || name == "--json" || name == "--trace" ||
         name == "--version";
}

// This list and the branches of apply_value must change together: a name listed here without a
// branch there would be handled as --svg, the last case.
bool takes_value(std::string_view name) {
  for (std::string_view known :
       {"-m", "--method", "-r", "--rule", "--epsabs", "--epsrel", "-l", "--limit", "--svg", "-p",
        "--breakpoints", "--oscillation", "--frequency"}) {
    if (name == known) return true;
  }
  return false;
}

// The last branch stands for both spellings of help and for any name not tested above it, so a new
// flag in is_flag needs its own branch here.
void apply_flag(Settings &settings, std::string_view name) {
  if (name == "--json") {
    settings.json = true;
  } else if (name == "--trace") {
    settings.trace = true;
  } else if (name == "--version") {
    settings.version = true;
  } else {
    settings.help = true;
  }
}

// Values are assigned, not collected, so an option given twice keeps its last value; a second
// --breakpoints replaces the first list instead of extending it.
void apply_value(Settings &settings, std::string_view name, std::string_view value) {
  kestrum::options &options = settings.options;
  if (name == "-m" || name == "--method") {
    options.method = parse_method(value);
  } else if (name == "-r" || name == "--rule") {
    options.rule_points = parse_rule(value);
  } else if (name == "--epsabs") {
    options.epsabs = parse_tolerance(value, "--epsabs");
  } else if (name == "--epsrel") {
    options.epsrel = parse_tolerance(value, "--epsrel");
  } else if (name == "-l" || name == "--limit") {
    options.interval_limit = parse_interval_limit(value);
  } else if (name == "-p" || name == "--breakpoints") {
    options.breakpoints = parse_breakpoints(value);
  } else if (name == "--oscillation") {
    options.oscillation = parse_oscillation(value);
  } else if (name == "--frequency") {
    // Whether the option was given is recorded apart from its value, so that check_combination can
    // tell a missing --frequency from one with an unusual value.
    settings.frequency_given = true;
    options.frequency = parse_frequency(value);
  } else {
    // An empty value arrives from "--svg=" or from an empty quoted argument.
    if (value.empty()) throw UsageError("--svg needs a file name");
    settings.svg_path = std::string(value);
  }
}

// An argument that starts with '-' but reads as a limit (-1, -inf, -pi/2) is a limit, not an
// option; so is one that goes on with a digit, whose error is then the limit's own.
bool looks_like_option(std::string_view arg) {
  // An empty argument and a single "-" count as positional.
  if (arg.size() < 2 || arg[0] != '-') return false;
  // "-5x" goes to the positional arguments without being evaluated, so parse_limit reports what is
  // wrong with it instead of an unknown option.
  if (is_digit(arg[1]) || arg[1] == '.') return false;
  try {
    // The result is dropped; what matters is whether the text evaluates. "-e" is minus the
    // constant e and so a limit, which means a short option spelled like a constant would not be
    // recognised. "-x^2" has no constant value, so it counts as an option unless it follows "--".
    evaluate_constant(std::string(arg));
    return false;
  } catch (const ExpressionError &) {
    return true;
  }
}

// Checks that need several settings at once.
void check_combination(const Settings &settings) {
  // Runs after both limits are parsed. The checks that can name the options at fault come first,
  // and the library's general refusal comes last.
  const kestrum::options &options = settings.options;
  const bool infinite = std::isinf(settings.a) || std::isinf(settings.b);
  const bool finite_only =
      options.method == KESTRUM_METHOD_NONADAPTIVE || options.method == KESTRUM_METHOD_ADAPTIVE;
  if (infinite && finite_only) {
    throw UsageError("method " + std::string(method_name(options.method)) +
                     " needs finite limits; use --method automatic or extrapolating for "
                     "infinite ranges");
  }
  const bool factor = options.oscillation != KESTRUM_OSCILLATION_NONE;
  // The two options are valid together or not at all. With --frequency alone, factor is false and
  // frequency_given is true, and the second message is chosen.
  if (factor != settings.frequency_given) {
    throw UsageError(factor ? "--oscillation needs --frequency W"
                            : "--frequency needs --oscillation sin or cos");
  }
  // This comes before the shared block below so that the message names --oscillation. Past this
  // point a factor implies the automatic method, so the method test in that block can fail for
  // breakpoints alone.
  if (factor && options.method != KESTRUM_METHOD_AUTOMATIC) {
    throw UsageError("--oscillation needs the automatic method, not " +
                     std::string(method_name(options.method)));
  }
  if (!options.breakpoints.empty() || factor) {
    if (options.method != KESTRUM_METHOD_AUTOMATIC) {
      throw UsageError("--breakpoints needs the automatic method, not " +
                       std::string(method_name(options.method)));
    }
    // The header's own rules for them.
    if (const char *reason = kestrum::problem_refusal(settings.a, settings.b, options)) {
      // A null reason means acceptance. When a factor and breakpoints are both given, the message
      // opens with --oscillation.
      throw UsageError(std::string(factor ? "--oscillation" : "--breakpoints") +
                       " refused: " + reason);
    }
  }
  // Rule 0 leaves the choice to the default, so an explicit --rule 0 passes with any method.
  if (options.rule_points != 0 && options.method != KESTRUM_METHOD_ADAPTIVE) {
    throw UsageError("--rule chooses the adaptive method's rule; method " +
                     std::string(method_name(options.method)) + " takes none");
  }
  // The rest of the header's rules for the options, the tolerance pair among them.
  const kestrum_options c_options = options;
  if (const char *reason = kestrum_refusal(&c_options, settings.a, settings.b)) {
    throw UsageError(std::string("refused: ") + reason);
  }
}

}  // namespace

// Works in two phases. The loop applies options as it meets them and sets the other arguments
// aside, so the two may be mixed in any order; the limits are then parsed and the whole
// combination checked. A refusal at any step leaves as a UsageError, and no partial Settings is
// returned.
Settings parse_arguments(std::span<const char *const> args) {
  Settings settings;
  std::vector<std::string_view> positional;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // After "--" the arguments are no longer examined, so "-x^2" or a second "--" is taken as it
    // stands.
    if (options_done || !looks_like_option(arg)) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Just the long options are split at '='. "--epsrel=1e-8" has it at 8, giving the name
    // "--epsrel" and the value "1e-8", while "-m=1" stays whole and is reported as unknown.
    // Without an '=', substr up to npos is the whole argument.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    if (is_flag(name)) {
      if (equals != std::string_view::npos)
        throw UsageError("option " + quoted(name) + " takes no value");
      apply_flag(settings, name);
    } else if (takes_value(name)) {
      if (equals != std::string_view::npos) {
        apply_value(settings, name, arg.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is consumed without asking whether it looks like an option, so
        // "--epsabs -1" works, and "--svg --json" names a file "--json".
        apply_value(settings, name, args[++i]);
      } else {
        throw UsageError("option " + quoted(name) + " needs a value");
      }
    } else {
      throw UsageError("unknown option " + quoted(arg) +
                       " (an expression that starts with '-' goes after --)");
    }
  }
  // Help and version need no expression or limits, so they return before the count is checked. The
  // options on the line have been parsed by then, and a bad one is still refused.
  if (settings.help || settings.version) return settings;

  if (positional.size() != 3) {
    // Names the first argument too many, which is often a piece of an expression left unquoted in
    // the shell.
    if (positional.size() > 3) throw UsageError("unexpected argument " + quoted(positional[3]));
    throw UsageError("expected an expression and two limits, got " +
                     std::to_string(positional.size()) + " argument" +
                     (positional.size() == 1 ? "" : "s"));
  }
  settings.expression = std::string(positional[0]);
  // The limits are kept as typed beside their values, so "2*pi" remains available as text.
  settings.lower_text = std::string(positional[1]);
  settings.upper_text = std::string(positional[2]);
  settings.a = parse_limit(positional[1], "lower");
  settings.b = parse_limit(positional[2], "upper");
  // Must follow both parse_limit calls, since it reads settings.a and settings.b.
  check_combination(settings);
  return settings;
}

std::vector<double> segment_ends(const Settings &settings) {
  // The smaller limit goes first even when A > B, so the ends ascend along with increasing
  // breakpoints: limits 1 and 0 with a breakpoint at 0.3 give 0, 0.3, 1. There are two more ends
  // than breakpoints, hence one more segment.
  std::vector<double> ends{std::fmin(settings.a, settings.b)};
  ends.insert(ends.end(), settings.options.breakpoints.begin(), settings.options.breakpoints.end());
  ends.push_back(std::fmax(settings.a, settings.b));
  return ends;
}

std::string_view oscillation_name(std::int32_t oscillation) {
  return oscillation == KESTRUM_OSCILLATION_SIN   ? "sin"
         : oscillation == KESTRUM_OSCILLATION_COS ? "cos"
                                                  : "none";
}

std::string factor_text(const kestrum::options &options) {
  if (options.oscillation == KESTRUM_OSCILLATION_NONE) return "";
  char frequency[32];
  // 17 significant digits are enough to read the same double back, at the price of 0.1 appearing
  // as 0.10000000000000001. The longest such text, with sign and three-digit exponent, is 24
  // characters and fits the buffer.
  std::snprintf(frequency, sizeof frequency, "%.17g", options.frequency);
  return std::string(oscillation_name(options.oscillation)) + "(" + frequency + "*x)";
}

bool factor_on_infinite_range(const Settings &settings) {
  return settings.options.oscillation != KESTRUM_OSCILLATION_NONE &&
         (std::isinf(settings.a) || std::isinf(settings.b));
}

std::string_view method_name(std::int32_t method) {
  const char *name = kestrum_method_name(method);
  // A string_view must not be built from a null pointer, so a method number without a name becomes
  // "unknown".
  return name != nullptr ? name : "unknown";
}

std::optional<std::int64_t> rule_used(const kestrum::options &options) {
  // Methods that take no rule give nullopt rather than 0, because 0 would read as the default. For
  // the adaptive method 0 is resolved to 21, so a caller sees the rule that runs.
  if (options.method != KESTRUM_METHOD_ADAPTIVE) return std::nullopt;
  return options.rule_points == 0 ? kDefaultRulePoints : options.rule_points;
}

// One line of the help per method: its name and what it does, as kestrum.h lists them.
#define KESTRUM_CLI_SUMMARY_(enumerator, value, name, summary) \
  "                     " name ": " summary "\n"

// The help as one literal, the header's lists spliced in where they appear.
// clang-format off
std::string_view help_text() {
  // The raw literal is closed and reopened around the macros, and the compiler joins adjacent
  // string literals, so each macro used here must expand to string literals alone. The returned
  // view points to static storage. The largest interval limit and the default rule are typed by
  // hand in the text, so they have to follow any change to kMaxIntervalLimit and
  // kDefaultRulePoints.
  return R"(Usage: kestrum [options] EXPRESSION A B

Integrates EXPRESSION, a function of x, from A to B and prints the value, the error
estimate, the status and how many batches and function values the integration took.

  kestrum 'exp(-x^2)' -inf inf
  kestrum 'sin(x)' 0 pi
  kestrum --method adaptive --rule 41 'sqrt(x)*log(x)' 0 1 --svg work.svg
  kestrum --breakpoints 0.3 'abs(x - 0.3)^-0.5' 0 1
  kestrum --oscillation sin --frequency 1 '1/x' 0 inf
  kestrum '1/sqrt(xa*xb)' -1 1

Expression
  A muParser expression in x: + - * / ^ or ** (right-associative, binds tighter than
  unary minus), comparisons, && ||, c ? u : v, and the functions sin cos tan asin acos
  atan atan2 sinh cosh tanh asinh acosh atanh exp expm1 ln log (natural) log1p log2 log10
  sqrt cbrt abs fabs sign rint floor ceil trunc fmod(x, y) hypot(x, y) erf erfc gamma
  (the Gamma function) lgamma (the logarithm of |Gamma|) min max sum avg pow(x, y).
  Constants: pi, e, inf (also _pi, _e). Quote the expression for the shell; one that
  starts with '-' goes after --, e.g. kestrum -- '-x^2' 0 1.
  xa and xb are the distances of x to the lower and upper end of its segment (x - lo and
  hi - x, inf toward an infinite end), exact where they are small, where x itself cannot
  come closer to an end than the doubles there allow: 1/sqrt(1 - x^2) on [-1, 1] is
  1/sqrt(xa*xb) to full precision (automatic method).

Limits
  A and B are constant expressions in the same language, without x: 1, -2.5, 1/3, e,
  2*pi, -pi/2, gamma(4), inf, +inf, -inf. An infinite limit is written as inf, +inf or
  -inf: an expression that evaluates to an infinity, as 1/0 does, is refused. A > B gives
  the negated integral. Infinite limits need the automatic or the extrapolating method.

Options
  -m, --method M   automatic (3), nonadaptive (0), adaptive (1) or extrapolating (2)
                   [automatic]
)" KESTRUM_METHOD_LIST(KESTRUM_CLI_SUMMARY_) R"(  -r, --rule N     points of the adaptive method's rule: )" KESTRUM_RULE_POINTS_TEXT R"(, or 0
                   for 21; the other methods take no rule  [0]
      --epsabs E   absolute tolerance; 0 or less means none  [0]
      --epsrel E   relative tolerance; above 1.11e-14 when there is no absolute one  [1e-10]
  -l, --limit N    most subintervals (adaptive), leaves (extrapolating) or pieces
                   (automatic), 1 to 1073741823  [1000]
  -p, --breakpoints P1,P2,...
                   points strictly between the limits, increasing, where the integrand
                   has a kink, a jump or a singularity: constant expressions like the
                   limits. Each ends a segment and is never sampled (automatic method)
      --oscillation sin|cos, --frequency W
                   integrate EXPRESSION times sin(W x) or cos(W x), the factor in x
                   itself; W > 0 a constant expression. On a half-line, levels made for
                   Fourier integrals take it at a cost that does not grow with W ('1/x'
                   with sin on [0, inf) is sin(x)/x); on a finite range the automatic method
                   integrates the product; the real line as its halves at 0. Without
                   breakpoints or xa, xb on an infinite range. --svg and --trace show the
                   expression's own values; on an infinite range the picture has no pieces
      --json       print one JSON object instead of text; infinite or NaN numbers are
                   written as the strings "inf", "-inf" and "nan", and "rule_points" is
                   the rule used (null for the methods that take none). A refused command
                   line prints {"error": message, "exit_code": 2} instead
      --trace      list every batch: its size and the lowest and highest abscissa
                   (with --json, as the array "batches")
      --svg FILE   draw the integrand and the final subintervals (adaptive), leaves
                   (extrapolating) or pieces (automatic; the whole range when its first
                   rule or its levels ended the call), each shaded by its error estimate,
                   the automatic method's levels and a line on what each phase did; the
                   nonadaptive method shows its one interval. The x-range follows where
                   the integrand's mass is; samples and pieces beyond it are counted at
                   its edges
      --version    print the version
  -h, --help       show this text

  Options may come before or after the arguments, and take their value as the next
  argument or after '=' (--epsrel=1e-8). Everything after -- is an argument.

Picture
  The picture spans the stretch that holds the central 98 % of the integral of |f| as the
  call's samples show it, widened by a quarter of its width on each side; a finite range
  is drawn whole unless that stretch covers less than half of it. An arrow marks each
  edge beyond which the range goes on; intervals that reach past an edge are cut there,
  and those wholly beyond it are drawn as one band outside the edge. Darker intervals
  have larger error estimates, on a logarithmic scale fitted to the intervals' estimates;
  an interval whose result or estimate is NaN or infinite (or unknown) has a colour of its
  own. Values of the integrand far outside the bulk of the curve are clipped. The
  automatic method's pieces on an infinite range are of its transformed variable, drawn
  mapped back to x, and cover the stretch it kept; where it split a finite range at
  interior points, the pieces are the last side's that bisected and the other sides are
  drawn whole, their results unknown. Below the plot, one row of marks per batch of its
  double-exponential levels shows where each level sampled.

Output
  value, abserr (the error estimate), status (name and meaning), note (when the
  tolerance was missed and |value| and a rough integral of f are far below that of |f|:
  cancellation, where only --epsabs can help), calls (batches handed to the expression),
  evaluations (function values), intervals (final subintervals or leaves drawn in the
  picture; with breakpoints, the segments; after an interior split, the last bisected
  side's pieces and the other sides), and with --json the segments' ends as
  "segments".

Exit status
  0 the error estimate met the tolerance; 1 the integration ended with another status
  (the output is still printed); 2 the command line, the expression or a file was
  refused; 3 the integrand returned a NaN or an infinity (KESTRUM_NOT_FINITE); 4 the
  integral appears not to exist (KESTRUM_DIVERGENT); 5 the integrand stayed finite but its
  integral overflows (KESTRUM_OVERFLOW). The output is printed for 3, 4 and 5.
)";
}
// clang-format on
#undef KESTRUM_CLI_SUMMARY_

}  // namespace kestrum_cli

/*
 * Writes a finished outcome to a stream as aligned name and value lines, after a list of the
 * batches when tracing is on. Lines for the factor, the note and the picture's path appear only
 * when there is something to put in them, so a line's position in the output varies.
 */
#include "text_report.h"

#include <string_view>

#include "format.h"

namespace kestrum_cli {
namespace {

// Enough digits to tell neighbouring abscissae of a batch apart.
constexpr int kTraceDigits = 9;
// An error estimate needs no more.
constexpr int kErrorDigits = 3;

// Pads the name to 13 columns: "evaluations" has 11 characters and gets two spaces. A name of 13
// or more would run straight into its value.
void line(std::ostream &out, std::string_view name, std::string_view value) {
  out << name;
  for (std::size_t i = name.size(); i < 13; ++i) out << ' ';
  out << value << '\n';
}

}  // namespace

void print_text(std::ostream &out, const Settings &settings, const Outcome &outcome) {
  if (settings.trace) {
    std::size_t index = 0;
    for (const Batch &batch : outcome.batches) {
      out << "batch " << ++index << ": " << batch.points << " points in ["
          << number(batch.lowest, kTraceDigits) << ", " << number(batch.highest, kTraceDigits)
          << "]\n";
    }
  }
  const kestrum::result &r = outcome.result;
  const std::string factor = factor_text(settings.options);
  if (!factor.empty()) line(out, "factor", factor);
  line(out, "value", number(r.value));
  line(out, "abserr", number(r.abserr, kErrorDigits));
  line(out, "status",
       std::string(kestrum::status_name(r.status)) + ": " +
           std::string(kestrum::status_description(r.status)));
  // The test guards the dereference in the call.
  if (outcome.cancellation_against)
    line(out, "note", cancellation_note(*outcome.cancellation_against));
  line(out, "calls", std::to_string(r.calls));
  line(out, "evaluations", std::to_string(r.evaluations));
  line(out, "intervals", std::to_string(outcome.intervals.size()));
  if (!settings.svg_path.empty()) line(out, "svg", settings.svg_path);
}

}  // namespace kestrum_cli

/*
 * Writes a finished integration, or an error, to a stream as one JSON object, built directly as
 * text with no document tree in between. The two print functions drive a small writer that puts
 * down braces, commas and member names, while the caller streams each value right after its name.
 * Text passes through the escaping function and doubles through the number helper, so a value
 * streamed without them has to be valid JSON already. Members appear in the order of the calls,
 * and the object is complete only after the closing call.
 */
#include "json_report.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "format.h"

namespace kestrum_cli {
namespace {

// JSON has no infinities or NaN: those are written as the strings "inf", "-inf" and "nan".
std::string json_number(double value) {
  const std::string text = number(value);
  return std::isfinite(value) ? text : json_string(text);
}

// Writes the members of one object, separated by commas.
class Members {
 public:
  explicit Members(std::ostream &out) : out_(out) { out_ << "{"; }

  // Returns the stream placed just after the colon. The caller must write exactly one JSON value
  // there before the next call to member or close, since nothing here checks it.
  std::ostream &member(std::string_view name) {
    out_ << (first_ ? "\n  " : ",\n  ") << json_string(name) << ": ";
    first_ = false;
    return out_;
  }
  void close() { out_ << "\n}\n"; }

 private:
  // Held by reference, so the stream must outlive this object.
  std::ostream &out_;
  bool first_ = true;
};

}  // namespace

std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

void print_json_error(std::ostream &out, std::string_view message, int exit_code) {
  Members object(out);
  object.member("error") << json_string(message);
  object.member("exit_code") << exit_code;
  object.close();
}

void print_json(std::ostream &out, const Settings &settings, const Outcome &outcome) {
  const kestrum::options &o = settings.options;
  const kestrum::result &r = outcome.result;
  Members object(out);
  object.member("expression") << json_string(settings.expression);
  object.member("a") << json_number(settings.a);
  object.member("b") << json_number(settings.b);
  object.member("method") << json_string(method_name(o.method));
  const std::optional<std::int64_t> rule = rule_used(o);
  // The bare null is the JSON literal, for a method that takes no rule.
  object.member("rule_points") << (rule ? std::to_string(*rule) : "null");
  object.member("epsabs") << json_number(o.epsabs);
  object.member("epsrel") << json_number(o.epsrel);
  object.member("interval_limit") << o.interval_limit;
  const bool factor = o.oscillation != KESTRUM_OSCILLATION_NONE;
  object.member("oscillation") << (factor ? json_string(oscillation_name(o.oscillation)) : "null");
  object.member("frequency") << (factor ? json_number(o.frequency) : "null");
  object.member("value") << json_number(r.value);
  object.member("abserr") << json_number(r.abserr);
  object.member("status") << json_string(kestrum::status_name(r.status));
  object.member("status_code") << static_cast<int>(r.status);
  object.member("description") << json_string(kestrum::status_description(r.status));
  if (outcome.cancellation_against) {
    object.member("note") << json_string(cancellation_note(*outcome.cancellation_against));
  }
  object.member("calls") << r.calls;
  object.member("evaluations") << r.evaluations;
  object.member("intervals") << outcome.intervals.size();
  std::ostream &segments = object.member("segments");
  const std::vector<double> ends = segment_ends(settings);
  segments << "[";
  // Neighbouring ends form pairs: 0, 0.5, 1 gives [[0, 0.5], [0.5, 1]]. Writing s + 1 on the left
  // avoids the unsigned wraparound of size() - 1 on an empty list.
  for (std::size_t s = 0; s + 1 < ends.size(); ++s) {
    segments << (s == 0 ? "" : ", ") << "[" << json_number(ends[s]) << ", "
             << json_number(ends[s + 1]) << "]";
  }
  segments << "]";
  // Left out entirely without a picture, unlike rule_points, which stays as null.
  if (!settings.svg_path.empty()) object.member("svg") << json_string(settings.svg_path);
  if (settings.trace) {
    std::ostream &batches = object.member("batches");
    batches << "[";
    const char *separator = "\n";
    for (const Batch &batch : outcome.batches) {
      batches << separator << "    {\"points\": " << batch.points
              << ", \"lowest\": " << json_number(batch.lowest)
              << ", \"highest\": " << json_number(batch.highest) << "}";
      separator = ",\n";
    }
    // With no batches the loop wrote no newline, so the array closes as [] on the same line.
    batches << (outcome.batches.empty() ? "]" : "\n  ]");
  }
  object.close();
}

}  // namespace kestrum_cli

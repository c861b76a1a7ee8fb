// The tool's JSON output (--json).
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "arguments.h"
#include "outcome.h"

namespace kestrum_cli {

// One JSON object with the settings and the results; with --trace, the array "batches".
void print_json(std::ostream &out, const Settings &settings, const Outcome &outcome);

// A refusal as one JSON object: {"error": message, "exit_code": code}.
void print_json_error(std::ostream &out, std::string_view message, int exit_code);

// A JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace kestrum_cli

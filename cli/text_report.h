// The tool's plain-text output.
#pragma once

#include <ostream>

#include "arguments.h"
#include "outcome.h"

namespace kestrum_cli {

// With --trace, one line per batch; then one "name value" line per quantity.
void print_text(std::ostream &out, const Settings &settings, const Outcome &outcome);

}  // namespace kestrum_cli

// Numbers as the tool writes them.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace kestrum_cli {

// printf's %.<digits>g: 17 digits give back the same double; non-finite values are written
// inf, -inf and nan.
inline std::string number(double value, int digits = 17) {
  if (std::isnan(value)) return "nan";
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// Why the tolerance was missed when |value| is far below the integral of |f|.
inline std::string cancellation_note(double integral_of_abs) {
  return "|value| is far below the integral of |f|, " + number(integral_of_abs, 3) +
         ": cancellation or an integral near 0, where a relative tolerance cannot be met; give "
         "an absolute one with --epsabs";
}

}  // namespace kestrum_cli

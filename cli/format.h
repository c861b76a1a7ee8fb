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

}  // namespace kestrum_cli

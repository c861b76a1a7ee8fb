// Centre and half-length of a finite interval. Both are (a + b) * 0.5 and (b - a) * 0.5, except
// where that sum or difference overflows although both ends are finite: they are then formed from
// the halved ends, so that every abscissa of a rule on the interval stays finite.
#pragma once

#include <cmath>

namespace kestrum::rules {

inline double centre_of(double a, double b) {
  const double centre = (a + b) * 0.5;
  if (std::isinf(centre) && std::isfinite(a) && std::isfinite(b)) return a * 0.5 + b * 0.5;
  return centre;
}

inline double half_length_of(double a, double b) {
  const double half_length = (b - a) * 0.5;
  if (std::isinf(half_length) && std::isfinite(a) && std::isfinite(b)) return b * 0.5 - a * 0.5;
  return half_length;
}

}  // namespace kestrum::rules

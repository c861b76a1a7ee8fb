// An extended problem's range in increasing order: segments and half-lines run from lo to hi,
// and a reversed range negates the sum at the end.
#pragma once

#include "kestrum.h"

namespace kestrum::extended {

struct Range {
  double lo;
  double hi;
  bool reversed;
};

inline Range ordered_range(const kestrum_problem *problem) {
  const bool reversed = problem->a > problem->b;
  return {.lo = reversed ? problem->b : problem->a,
          .hi = reversed ? problem->a : problem->b,
          .reversed = reversed};
}

}  // namespace kestrum::extended

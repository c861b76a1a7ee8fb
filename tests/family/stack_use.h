// How much of the stack of a family's first integral in flight was written, in a caller's area
// painted with GuardedArea's canary: the bytes from the top down to the lowest one changed.
#pragma once

#include <cstddef>

#include "family/layout.h"
#include "support/guarded_area.h"

namespace kestrum::test {

inline std::size_t stack_bytes_used(const family::Layout &layout) {
  const auto *stack = static_cast<const unsigned char *>(layout.stack(0));
  std::size_t untouched = 0;
  while (untouched < family::Layout::stack_bytes() && stack[untouched] == GuardedArea::kCanary) {
    ++untouched;
  }
  return family::Layout::stack_bytes() - untouched;
}

}  // namespace kestrum::test

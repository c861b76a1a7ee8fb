// Method 3's refusals of an extended call's options and work area, asked before anything is
// called where a call samples before method 3 meets them.
#pragma once

#include <cstddef>

#include "kestrum.h"
#include "methods.h"
#include "work_area.h"

namespace kestrum::extended {

// Method 3's refusals of the options and of a caller's work area (its size decides the pieces,
// interval_limit is not read).
inline bool refused_by_method_3(const kestrum_options *options, double a, double b,
                                std::size_t work_size, const void *work) {
  if (work == nullptr) return kestrum_refusal(options, a, b) != nullptr;
  kestrum_options with_area = *options;
  with_area.interval_limit = 1;
  return kestrum_refusal(&with_area, a, b) != nullptr || misaligned_for_double(work) ||
         work_size < sizeof(kestrum_piece);
}

}  // namespace kestrum::extended

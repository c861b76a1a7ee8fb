// The library's own work area for one call, for every method that needs one: one block, asked
// for once (by methods 1 and 2 before their first evaluation, by method 3 when its bisection
// starts) and released on every way out of the call. It is not cleared: the methods write every
// record before they read it, as they must in a caller's area, so a call costs only the memory
// it touches, not the size of the area.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>

namespace kestrum {

class OwnWorkArea {
 public:
  static constexpr std::size_t kLargestObject = std::numeric_limits<std::ptrdiff_t>::max();

  OwnWorkArea() = default;
  ~OwnWorkArea() {
    if (block_ != nullptr) std::free(block_);  // a call that allocated nothing calls nothing
  }
  OwnWorkArea(const OwnWorkArea &) = delete;
  OwnWorkArea &operator=(const OwnWorkArea &) = delete;

  // Allocates count units of unit_bytes each (unit_bytes > 0), once, and returns the block, or
  // null when it cannot be had. A byte count beyond the largest object, which no allocator can
  // give (and which may not even fit in a size_t), is a failed allocation, never a smaller
  // block, and asks the allocator for nothing.
  void *allocate(std::size_t count, std::size_t unit_bytes) {
    if (count > kLargestObject / unit_bytes) return nullptr;
    block_ = std::malloc(count * unit_bytes);
    return block_;
  }

 private:
  void *block_ = nullptr;
};

}  // namespace kestrum

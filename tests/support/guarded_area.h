// A caller's work area between canary bytes, to show which bytes the library touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrum::test {

class GuardedArea {
 public:
  static constexpr unsigned char kCanary = 0xA5;
  static constexpr std::size_t kGuard = 64;

  explicit GuardedArea(std::size_t size) : size_(size), bytes_(size + 2 * kGuard + 8, kCanary) {}

  // 8-byte aligned start of the area proper.
  void *data() { return bytes_.data() + offset(); }
  std::size_t size() const { return size_; }

  // True when no byte outside [begin, end) of the area, guards included, has changed.
  bool untouched_outside(std::size_t begin, std::size_t end) const {
    const std::size_t start = offset();
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      const bool inside = i >= start + begin && i < start + end;
      if (!inside && bytes_[i] != kCanary) return false;
    }
    return true;
  }
  bool untouched() const { return untouched_outside(0, 0); }

  template <class T>
  const T *as() const {
    return reinterpret_cast<const T *>(bytes_.data() + offset());
  }

 private:
  std::size_t offset() const {
    const auto address = reinterpret_cast<std::uintptr_t>(bytes_.data()) + kGuard;
    return kGuard + (8 - address % 8) % 8;
  }

  std::size_t size_;
  std::vector<unsigned char> bytes_;
};

}  // namespace kestrum::test

// Where the parts of a family's work area lie: the shared batch, then one region per integral in
// flight (its slot record and stack, then its pieces), as kestrum_family_work_size counts them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum.h"

namespace kestrum::family {

inline constexpr std::size_t kStackBytes = KESTRUM_FAMILY_STACK_BYTES;
inline constexpr std::size_t kPieceBytes = sizeof(kestrum_piece);
// x, xa, xb and the index of one abscissa; its values take 8 bytes per lane besides.
inline constexpr std::size_t kBatchPointBytes = 32;
inline constexpr std::size_t kSlotRecordBytes = 2048;  // the slot record below each stack
static_assert(kStackBytes % 64 == 0 && kStackBytes > 16 * kSlotRecordBytes);

struct Layout {
  std::uintptr_t base;  // 64-byte aligned start
  std::size_t limit;    // abscissae per batch
  std::size_t lanes;    // doubles of values per abscissa: m, or 2m for complex values
  std::size_t region;   // bytes per integral in flight: stack, then its work area
  std::uint64_t in_flight;

  double *x() const { return reinterpret_cast<double *>(base); }
  double *xa() const { return x() + limit; }
  double *xb() const { return xa() + limit; }
  std::uint64_t *index() const { return reinterpret_cast<std::uint64_t *>(xb() + limit); }
  double *y() const { return reinterpret_cast<double *>(index() + limit); }  // m rows of a batch
  // Region k: its slot record at the start, its stack above that, up to kStackBytes.
  std::uintptr_t region_start(std::uint64_t k) const {
    const std::uintptr_t batch = (kBatchPointBytes + 8 * lanes) * limit;
    const std::uintptr_t first = (base + batch + 15) & ~std::uintptr_t{15};
    return first + k * region;
  }
  void *slot(std::uint64_t k) const { return reinterpret_cast<void *>(region_start(k)); }
  void *stack(std::uint64_t k) const {
    return reinterpret_cast<void *>(region_start(k) + kSlotRecordBytes);
  }
  static constexpr std::size_t stack_bytes() { return kStackBytes - kSlotRecordBytes; }
  void *pieces(std::uint64_t k) const {
    return reinterpret_cast<void *>(region_start(k) + kStackBytes);
  }
};

// The layout of in_flight integrals in the area from work (aligned for double), each with
// member_bytes of work area beside its stack and lanes doubles of values per abscissa.
inline Layout layout(void *work, std::size_t limit, std::size_t lanes, std::size_t member_bytes,
                     std::uint64_t in_flight) {
  const auto start = reinterpret_cast<std::uintptr_t>(work);
  return {.base = (start + 63) & ~std::uintptr_t{63},
          .limit = limit,
          .lanes = lanes,
          .region = kStackBytes + member_bytes,
          .in_flight = in_flight};
}

}  // namespace kestrum::family

// The work-area records as the header lays them out, copied out with memcpy.
#include "work_area.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrum_cli {
namespace {

constexpr std::int32_t kNone = -1;  // kestrum_node's link to no slot

template <class Record>
Record read_record(const kestrum::workspace &ws, std::size_t index) {
  Record record;
  std::memcpy(&record, static_cast<const unsigned char *>(ws.data()) + index * sizeof(Record),
              sizeof(Record));
  return record;
}

std::vector<Interval> subintervals(const kestrum::result &result, const kestrum::workspace &ws) {
  const std::size_t count = std::min((result.calls + 1) / 2, ws.subintervals());
  std::vector<Interval> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    const auto r = read_record<kestrum_subinterval>(ws, i);
    pieces.push_back({std::min(r.a, r.b), std::max(r.a, r.b), r.result, r.error});
  }
  return pieces;
}

std::vector<Interval> leaves(const kestrum::result &result, const kestrum::workspace &ws) {
  const std::size_t slots = ws.size_bytes() / KESTRUM_SLOT_BYTES;
  const std::size_t used = std::min(result.calls, slots);
  std::vector<Interval> pieces;
  for (std::size_t i = 0; i < used; ++i) {
    const auto node = read_record<kestrum_node>(ws, i);
    if (node.first_child == kNone) pieces.push_back({node.a, node.b, node.result, node.abserr});
  }
  return pieces;
}

}  // namespace

std::vector<Interval> final_intervals(kestrum_method method, double a, double b,
                                      const kestrum::result &result, const kestrum::workspace &ws) {
  if (result.calls == 0) return {};
  std::vector<Interval> pieces;
  switch (method) {
    case KESTRUM_METHOD_NONADAPTIVE:
      pieces.push_back({std::min(a, b), std::max(a, b), result.value, result.abserr});
      break;
    case KESTRUM_METHOD_ADAPTIVE:
      pieces = subintervals(result, ws);
      break;
    case KESTRUM_METHOD_EXTRAPOLATING:
      pieces = leaves(result, ws);
      break;
    case KESTRUM_METHOD_AUTOMATIC:
      break;
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Interval &l, const Interval &r) { return l.a < r.a; });
  return pieces;
}

}  // namespace kestrum_cli

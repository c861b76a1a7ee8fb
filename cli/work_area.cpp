// The work-area records as the library lays them out, copied out with memcpy.
#include "work_area.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrum_cli {
namespace {

// Method 1: one subinterval; b is below a when the limits were reversed.
struct SubintervalRecord {
  double a, b, result, error;
};
static_assert(sizeof(SubintervalRecord) == kestrum::workspace::subinterval_bytes);
static_assert(offsetof(SubintervalRecord, result) == 16 &&
              offsetof(SubintervalRecord, error) == 24);

// Method 2: one tree node; the slots hold these records, then as many int32 heap entries.
struct NodeRecord {
  double a, b, result, abserr, rule_result, rule_abserr, split_step;
  std::int32_t parent, next_sibling, first_child, extrapolated;
};
static_assert(sizeof(NodeRecord) == 72);
static_assert(offsetof(NodeRecord, split_step) == 48 && offsetof(NodeRecord, parent) == 56);
static_assert(offsetof(NodeRecord, first_child) == 64 && offsetof(NodeRecord, extrapolated) == 68);
static_assert(sizeof(NodeRecord) + sizeof(std::int32_t) == kestrum::workspace::slot_bytes);

constexpr std::int32_t kNone = -1;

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
    const auto r = read_record<SubintervalRecord>(ws, i);
    pieces.push_back({std::min(r.a, r.b), std::max(r.a, r.b), r.result, r.error});
  }
  return pieces;
}

std::vector<Interval> leaves(const kestrum::result &result, const kestrum::workspace &ws) {
  const std::size_t slots = ws.size_bytes() / kestrum::workspace::slot_bytes;
  const std::size_t used = std::min(result.calls, slots);
  std::vector<Interval> pieces;
  for (std::size_t i = 0; i < used; ++i) {
    const auto node = read_record<NodeRecord>(ws, i);
    if (node.first_child == kNone) pieces.push_back({node.a, node.b, node.result, node.abserr});
  }
  return pieces;
}

}  // namespace

std::vector<Interval> final_intervals(std::int32_t method, double a, double b,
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

// The work-area records as the header lays them out, copied out with memcpy.
#include "work_area.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>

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

// Method 3: the records a call wrote. Its pieces form a heap from record 0, and the tool's
// workspace is zero-filled and used once, so the first record with from == to == 0 (no piece
// is empty) ends them.
std::vector<kestrum_piece> automatic_records(const kestrum::workspace &ws) {
  std::vector<kestrum_piece> records;
  const std::size_t capacity = ws.bytes_for(KESTRUM_METHOD_AUTOMATIC) / sizeof(kestrum_piece);
  for (std::size_t i = 0; i < capacity; ++i) {
    const auto piece = read_record<kestrum_piece>(ws, i);
    if (piece.from == 0.0 && piece.to == 0.0) break;
    records.push_back(piece);
  }
  return records;
}

// Method 3 bisects x itself on a finite range and the transformed variable t otherwise.
bool pieces_in_x(double lo, double hi) { return std::isfinite(lo) && std::isfinite(hi); }

// The map from t to x on a range reaching to infinity, and the factor that turns a t piece's
// result into an integral over x, as kestrum.h states them.
struct TailMap {
  double lo, hi;
  double x(double t) const {
    const double u = std::numbers::pi / 2 * std::sinh(t);
    if (std::isinf(lo) && std::isinf(hi)) return std::sinh(u);
    if (std::isinf(hi)) return lo + scale() * std::exp(u);
    return hi - scale() * std::exp(-u);
  }
  double scale() const {
    if (std::isinf(lo) && std::isinf(hi)) return 1.0;
    return std::max(1.0, std::fabs(std::isinf(hi) ? lo : hi));
  }
};

std::vector<Interval> automatic_pieces(double a, double b, const kestrum::workspace &ws) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  const TailMap map{lo, hi};
  std::vector<Interval> pieces;
  for (const kestrum_piece &r : automatic_records(ws)) {
    if (pieces_in_x(lo, hi)) {
      pieces.push_back({r.from, r.to, r.result, r.error});
    } else {
      pieces.push_back({map.x(r.from), map.x(r.to), r.result * map.scale(), r.error * map.scale()});
    }
  }
  return pieces;
}

}  // namespace

std::pair<std::size_t, std::size_t> automatic_level_batches(double a, double b,
                                                            const kestrum::result &result,
                                                            const kestrum::workspace &ws) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  const std::vector<kestrum_piece> records = automatic_records(ws);
  // The first application in x is batch 0; one batch for each first piece in t, cut at -1, 0
  // and 1; then two for each halving.
  const std::size_t first = pieces_in_x(lo, hi) ? 1 : 0;
  std::size_t bisection = 0;
  if (!records.empty()) {
    std::size_t first_pieces = 1;
    if (!pieces_in_x(lo, hi)) {
      double from = records[0].from, to = records[0].to;
      for (const kestrum_piece &r : records) {
        from = std::min(from, r.from);
        to = std::max(to, r.to);
      }
      for (double cut : {-1.0, 0.0, 1.0}) first_pieces += from < cut && cut < to ? 1 : 0;
    }
    const std::size_t in_t = pieces_in_x(lo, hi) ? 0 : first_pieces;
    bisection = in_t + 2 * (records.size() - first_pieces);
  }
  const std::size_t end = result.calls > bisection ? result.calls - bisection : 0;
  return {std::min(first, end), end};
}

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
      pieces = automatic_pieces(a, b, ws);
      // Ended by its first application or its levels: one rule or one sequence of levels,
      // applied to the whole range.
      if (pieces.empty()) {
        pieces.push_back(
            {std::min(a, b), std::max(a, b), a <= b ? result.value : -result.value, result.abserr});
      }
      break;
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Interval &l, const Interval &r) { return l.a < r.a; });
  return pieces;
}

}  // namespace kestrum_cli

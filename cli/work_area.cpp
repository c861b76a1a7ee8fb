// The work-area records as the header lays them out, copied out with memcpy.
#include "work_area.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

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
  const std::size_t slots = ws.bytes_for(KESTRUM_METHOD_EXTRAPOLATING) / KESTRUM_SLOT_BYTES;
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

std::vector<Interval> automatic_pieces(double a, double b, const kestrum::workspace &ws) {
  std::vector<Interval> pieces;
  for (const kestrum_piece &record : automatic_records(ws)) {
    const kestrum_piece r = kestrum_automatic_piece_in_x(a, b, record);
    pieces.push_back({r.from, r.to, r.result, r.error});
  }
  return pieces;
}

// A stretch beside one side's pieces narrower than this share of the range is not drawn as a side
// of its own: it is where the kept t-range ends, or a side too narrow to show.
constexpr double kLeastSideShare = 1e-3;
// What the tool's sum of the pieces' results may differ from the library's by in rounding, as a
// share of the sum of their |results|.
constexpr double kSumRounding = 1e-9;

// How many of the given values of t start one of the records, mapped to x on a finite range,
// where the pieces are left in x.
std::size_t starts_among(double lo, double hi, std::initializer_list<double> ts,
                         const std::vector<kestrum_piece> &records) {
  const bool finite = std::isfinite(lo) && std::isfinite(hi);
  std::size_t found = 0;
  for (const double t : ts) {
    const double at = finite ? kestrum_automatic_x(lo, hi, t) : t;
    found += std::any_of(records.begin(), records.end(),
                         [at](const kestrum_piece &r) { return r.from == at; });
  }
  return found;
}

}  // namespace

std::pair<std::size_t, std::size_t> automatic_level_batches(double a, double b,
                                                            const kestrum::result &result,
                                                            const kestrum::workspace &ws) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  const std::vector<kestrum_piece> records = automatic_records(ws);
  const bool finite = std::isfinite(lo) && std::isfinite(hi);
  // The first application in x is batch 0 on a finite range. Bisection of a t-range takes one
  // batch for its first pieces, cut at t = -1, 0 and 1, then one per halving: the records less
  // the cuts among them. Bisection from the first application takes one per halving, the records
  // less one, as does a finite t-range cut at 0 alone (its first pieces, in x, start at the
  // images of the cuts, and its half at 0 where the first application's would be).
  const std::size_t first = finite ? 1 : 0;
  std::size_t bisection = 0;
  if (!finite) {
    bisection = records.size() - starts_among(lo, hi, {-1.0, 0.0, 1.0}, records);
  } else if (records.size() > 1) {
    bisection = records.size() - 1 - starts_among(lo, hi, {-1.0, 1.0}, records);
  }
  const std::size_t end = result.calls > bisection ? result.calls - bisection : 0;
  return {std::min(first, end), end};
}

bool add_other_sides(double a, double b, const kestrum::result &result,
                     std::vector<Interval> &pieces) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  if (pieces.empty() || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  double sum = 0.0, magnitude = 0.0;
  for (const Interval &piece : pieces) {
    sum += piece.result;
    magnitude += std::fabs(piece.result);
  }
  const double value = a <= b ? result.value : -result.value;
  // Ordered so that a NaN anywhere says no.
  if (!(std::fabs(value - sum) > result.abserr + kSumRounding * magnitude)) return false;
  const double unknown = std::numeric_limits<double>::quiet_NaN();
  // Half widths throughout, so that no difference overflows.
  const double least_half = kLeastSideShare * (hi * 0.5 - lo * 0.5);
  const double first = pieces.front().a, last = pieces.back().b;
  if (first * 0.5 - lo * 0.5 > least_half)
    pieces.insert(pieces.begin(), {lo, first, unknown, unknown});
  if (hi * 0.5 - last * 0.5 > least_half) pieces.push_back({last, hi, unknown, unknown});
  return true;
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

#include "epsilon.h"

#include <cmath>

#include "machine.h"
#include "tree.h"

namespace kestrum {
namespace {

// An ancestor contributes while the parts of its range outside the leaf carry no more than a
// thousandth of the leaf's own error.
constexpr double kAncestorThreshold = 1.001;

// A difference at or below this fraction of its operands' magnitudes is round-off.
bool lostToRoundoff(double difference, double p, double q) {
  return kHundredEps * (std::fabs(p) + std::fabs(q)) >= std::fabs(difference);
}

}  // namespace

bool epsilonLimit(const double *terms, int32_t count, Extrapolated &out) {
  // Pair j holds the even column's entry and the previous odd column's, updated in place.
  struct Pair {
    double even, odd;
  };
  Pair table[kMaxTerms] = {};
  for (int32_t j = 0; j < count; ++j) table[j].even = terms[j];

  double last = 0.0, before_last = 0.0;  // the last two differences of a step
  for (int32_t c = count; c >= 3; c -= 2) {
    double d = table[1].even - table[0].even;
    if (lostToRoundoff(d, table[0].even, table[1].even)) return false;
    double w = 1.0 / d + table[0].odd;
    for (int32_t j = 0; j + 2 < c; ++j) {
      const double d_next = table[j + 2].even - table[j + 1].even;
      if (lostToRoundoff(d_next, table[j + 1].even, table[j + 2].even)) return false;
      const double w_next = 1.0 / d_next + table[j + 1].odd;
      const double q = w_next - w;
      if (lostToRoundoff(q, w, w_next)) return false;
      table[j].even = table[j + 1].even + 1.0 / q;
      table[j].odd = w_next;
      before_last = d;
      last = d_next;
      d = d_next;
      w = w_next;
    }
  }
  out.value = table[0].even;
  out.error = std::fabs(last) + std::fabs(before_last);
  return true;
}

bool extrapolateNode(IntervalTree &tree, int32_t x) {
  Node &leaf = tree.nodes[x];
  const double admitted = leaf.abserr * kAncestorThreshold;
  double terms[kMaxTerms];
  int32_t count = 0;
  for (int32_t p = leaf.parent; p != kNoSlot && count < kMaxTerms; p = tree.nodes[p].parent) {
    const Node &ancestor = tree.nodes[p];
    if (ancestor.abserr > admitted) break;
    terms[count++] = ancestor.rule_result - ancestor.result;
  }
  if (count < kMinTerms) return false;

  Extrapolated extrapolated;
  if (!epsilonLimit(terms, count, extrapolated)) return false;
  leaf.result = leaf.rule_result + extrapolated.value;
  leaf.abserr = extrapolated.error;
  leaf.extrapolated = 1;
  refreshAncestors(tree, leaf.parent);
  return true;
}

}  // namespace kestrum

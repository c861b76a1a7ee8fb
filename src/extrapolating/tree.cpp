#include "tree.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "rules/interval.h"
#include "rules/kronrod.h"
#include "rules/qk15_inf.h"

namespace kestrum {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The first split of a range with an infinite end lies this far from its finite end; each later
// split of the infinite piece doubles the distance, so the cuts fall at 1, 3, 7, 15, ...
constexpr double kFirstStep = 1.0;

// Makes node a fresh one over [a, b], with no sibling, no children and zero estimates. Every
// field is stored in place: a node built aside and copied in is read back in pieces other than
// those it was written in, which stalls the copy.
void writeFreshNode(Node &node, double a, double b, double split_step, int32_t parent) {
  node.a = a;
  node.b = b;
  node.result = 0.0;
  node.abserr = 0.0;
  node.rule_result = 0.0;
  node.rule_abserr = 0.0;
  node.split_step = split_step;
  node.parent = parent;
  node.next_sibling = kNoSlot;
  node.first_child = kNoSlot;
  node.extrapolated = 0;
}

void writeRoot(IntervalTree &tree, int32_t slot, double a, double b, double split_step) {
  writeFreshNode(tree.nodes[slot], a, b, split_step, kNoSlot);
}

}  // namespace

int32_t buildRoots(IntervalTree &tree, double lo, double hi) {
  const bool open_below = lo <= -kInfinity;
  const bool open_above = hi >= kInfinity;
  if (!open_below || !open_above) {
    const double step = open_below ? -kFirstStep : open_above ? kFirstStep : 0.0;
    writeRoot(tree, 0, lo, hi, step);
    return 1;
  }
  // The real line: two roots chained for their first evaluation, negative half first.
  writeRoot(tree, 0, lo, 0.0, -kFirstStep);
  if (tree.slots < 2) return 0;
  tree.nodes[0].next_sibling = 1;
  writeRoot(tree, 1, 0.0, hi, kFirstStep);
  return 2;
}

void evalNode(const kestrum_integrand *integrand, Node &node) {
  const rules::Application rule =
      node.a <= -kInfinity  ? rules::integrate_qk15_inf(integrand, -1, node.b)
      : node.b >= kInfinity ? rules::integrate_qk15_inf(integrand, 1, node.a)
                            : rules::integrate_qk21(integrand, node.a, node.b);
  node.result = rule.result;
  node.abserr = rule.abserr;
  node.rule_result = rule.result;
  node.rule_abserr = rule.abserr;
}

int32_t splitNode(const kestrum_integrand *integrand, IntervalTree &tree, int32_t x) {
  Node &parent = tree.nodes[x];
  const double step = parent.split_step;
  const double m = step < 0   ? step + parent.b
                   : step > 0 ? step + parent.a
                              : rules::centre_of(parent.a, parent.b);
  // A tail whose next cut would fall past the largest double is not split: its finite child would
  // reach to infinity.
  const double finite_end = step < 0 ? parent.b : parent.a;
  if (step != 0 && std::isinf(m) && std::isfinite(finite_end)) return kNoSlot;

  // The caller guarantees used + 2 <= slots, so both indices fit in 32 bits.
  const int32_t l = tree.used;
  const int32_t r = static_cast<int32_t>(int64_t{tree.used} + 1);
  tree.used = static_cast<int32_t>(int64_t{tree.used} + 2);
  // Only the child that keeps the infinite end splits by steps, each twice the last.
  Node &left = tree.nodes[l];
  Node &right = tree.nodes[r];
  writeFreshNode(left, parent.a, m, step < 0 ? 2 * step : 0.0, x);
  writeFreshNode(right, m, parent.b, step > 0 ? 2 * step : 0.0, x);
  left.next_sibling = r;
  parent.first_child = l;

  evalNode(integrand, left);
  evalNode(integrand, right);
  refreshAncestors(tree, x);
  return l;
}

void refreshAncestors(IntervalTree &tree, int32_t p) {
  while (p >= 0) {
    Node &node = tree.nodes[p];
    double result = 0.0, abserr = 0.0;
    for (int32_t c = node.first_child; c != kNoSlot; c = tree.nodes[c].next_sibling) {
      result += tree.nodes[c].result;
      abserr += tree.nodes[c].abserr;
    }
    node.result = result;
    node.abserr = abserr;
    p = node.parent;
  }
}

void pushLeaf(IntervalTree &tree, int32_t i) {
  const double key = tree.nodes[i].abserr;
  int64_t pos = tree.count;
  while (pos > 0) {
    const int64_t q = (pos - 1) / 2;
    if (tree.nodes[tree.heap[q]].abserr >= key) break;
    tree.heap[pos] = tree.heap[q];
    pos = q;
  }
  tree.heap[pos] = i;
  ++tree.count;
}

int32_t popLeaf(IntervalTree &tree) {
  const int32_t top = tree.heap[0];
  const int64_t count = --tree.count;
  const int32_t moving = tree.heap[count];
  const double key = tree.nodes[moving].abserr;
  const auto key_at = [&tree](int64_t pos) { return tree.nodes[tree.heap[pos]].abserr; };
  int64_t hole = 0;
  int64_t child = 1;
  while (child < count) {
    int64_t c = child;
    if (child + 1 < count && key_at(child + 1) > key_at(child)) c = child + 1;  // left wins ties
    if (key >= key_at(c)) break;
    tree.heap[hole] = tree.heap[c];
    hole = c;
    child = 2 * c + 1;
  }
  tree.heap[hole] = moving;
  return top;
}

}  // namespace kestrum

// Checks a final or intermediate interval tree, given only its area and its roots, against the
// invariants that hold between the method's steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "extrapolating/node.h"

namespace kestrum::test {

struct TreeShape {
  std::vector<int32_t> leaves;  // in slot order
  int32_t reachable = 0;        // nodes reachable from the roots
};

// Walks the tree from its roots (slots 0 .. roots - 1), checking every link and sum, and then
// the leaf heap, which must hold exactly the leaves in heap order.
inline TreeShape expect_tree_invariants(const Node *nodes, const int32_t *heap, int32_t roots) {
  TreeShape shape;
  std::vector<int32_t> pending;
  for (int32_t r = 0; r < roots; ++r) {
    EXPECT_EQ(nodes[r].parent, kNoSlot);
    pending.push_back(r);
  }
  while (!pending.empty()) {
    const int32_t x = pending.back();
    pending.pop_back();
    ++shape.reachable;
    const Node &node = nodes[x];
    const bool infinite_end = node.a <= -INFINITY || node.b >= INFINITY;
    EXPECT_EQ(node.split_step != 0.0, infinite_end) << "slot " << x;
    if (node.first_child == kNoSlot) {
      shape.leaves.push_back(x);
      if (node.extrapolated == 0) {
        EXPECT_EQ(node.result, node.rule_result) << "slot " << x;
        EXPECT_EQ(node.abserr, node.rule_abserr) << "slot " << x;
      }
      continue;
    }
    const Node &left = nodes[node.first_child];
    const int32_t r = left.next_sibling;
    EXPECT_NE(r, kNoSlot) << "slot " << x;
    if (r == kNoSlot) continue;
    const Node &right = nodes[r];
    EXPECT_EQ(right.next_sibling, kNoSlot);
    EXPECT_EQ(left.parent, x);
    EXPECT_EQ(right.parent, x);
    EXPECT_EQ(left.a, node.a);
    EXPECT_EQ(left.b, right.a);
    EXPECT_EQ(right.b, node.b);
    EXPECT_EQ(node.result, (0.0 + left.result) + right.result) << "slot " << x;
    EXPECT_EQ(node.abserr, (0.0 + left.abserr) + right.abserr) << "slot " << x;
    pending.push_back(node.first_child);
    pending.push_back(r);
  }

  const auto count = static_cast<int32_t>(shape.leaves.size());
  std::vector<int32_t> in_heap(heap, heap + count);
  for (int32_t i = 1; i < count; ++i) {
    EXPECT_GE(nodes[heap[(i - 1) / 2]].abserr, nodes[heap[i]].abserr) << "heap position " << i;
  }
  std::sort(in_heap.begin(), in_heap.end());
  std::sort(shape.leaves.begin(), shape.leaves.end());
  EXPECT_EQ(in_heap, shape.leaves);
  return shape;
}

}  // namespace kestrum::test

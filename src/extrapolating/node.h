// The extrapolating method's work area: n slots, laid out as n interval nodes followed by a leaf
// heap of n slot indices, as the header's kestrum_node and KESTRUM_SLOT_BYTES describe them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum.h"

namespace kestrum {

inline constexpr int32_t kNoSlot = -1;

// One interval ever evaluated. Leaves carry the current estimate of their range; an interior node
// keeps its own rule application next to the sums of its two children.
struct Node {
  double a;            // lower end; -inf for a range open to the left
  double b;            // upper end; +inf for a range open to the right
  double result;       // leaf: the rule's or the extrapolated value; interior: children's sum
  double abserr;       // the same for the error estimate; the leaf heap's key
  double rule_result;  // the rule's result over this range, written once
  double rule_abserr;  // the rule's error estimate over this range, written once
  double split_step;   // 0 when finite; else the signed step from the finite end to the next split
  int32_t parent;      // kNoSlot for a root
  int32_t next_sibling;
  int32_t first_child;   // kNoSlot for a leaf
  int32_t extrapolated;  // 1 once an extrapolation has replaced result and abserr
};
static_assert(sizeof(Node) == KESTRUM_NODE_BYTES && sizeof(Node) == sizeof(kestrum_node));
static_assert(offsetof(Node, a) == offsetof(kestrum_node, a));
static_assert(offsetof(Node, b) == offsetof(kestrum_node, b));
static_assert(offsetof(Node, result) == offsetof(kestrum_node, result));
static_assert(offsetof(Node, abserr) == offsetof(kestrum_node, abserr));
static_assert(offsetof(Node, rule_result) == offsetof(kestrum_node, rule_result));
static_assert(offsetof(Node, rule_abserr) == offsetof(kestrum_node, rule_abserr));
static_assert(offsetof(Node, split_step) == offsetof(kestrum_node, split_step));
static_assert(offsetof(Node, parent) == offsetof(kestrum_node, parent));
static_assert(offsetof(Node, next_sibling) == offsetof(kestrum_node, next_sibling));
static_assert(offsetof(Node, first_child) == offsetof(kestrum_node, first_child));
static_assert(offsetof(Node, extrapolated) == offsetof(kestrum_node, extrapolated));

inline constexpr std::size_t kSlotBytes = sizeof(Node) + sizeof(int32_t);
static_assert(kSlotBytes == KESTRUM_SLOT_BYTES && sizeof(int32_t) == KESTRUM_HEAP_ENTRY_BYTES);

// A view of one work area: the nodes, the heap behind them, and how much of each is in use.
// Slots are taken in increasing order and never released during a call.
struct IntervalTree {
  Node *nodes;
  int32_t *heap;      // slot indices of the current leaves, a max-heap on abserr
  int32_t slots;      // n
  int32_t used = 0;   // slots taken
  int32_t count = 0;  // entries in the heap

  // The area must hold kSlotBytes * slots bytes and be aligned for double.
  IntervalTree(void *area, int32_t slot_count)
      : nodes(static_cast<Node *>(area)),
        heap(reinterpret_cast<int32_t *>(static_cast<unsigned char *>(area) +
                                         sizeof(Node) * static_cast<std::size_t>(slot_count))),
        slots(slot_count) {}
};

}  // namespace kestrum

// Operations on the interval tree: its roots, node evaluation, splitting, the sums up the tree
// and the leaf heap.
#pragma once

#include <cstdint>

#include "kestrum.h"
#include "node.h"

namespace kestrum {

// Writes the unevaluated roots of [lo, hi] from slot 0 and returns how many
// there are: one, or two for the real line, which is cut at 0. Returns 0 when the second root of
// the real line does not fit (slot 0 is written all the same).
int32_t buildRoots(IntervalTree &tree, double lo, double hi);

// Applies the rule that fits the node's range and stores its result and error estimate as both
// the current and the rule's own values: one callback batch.
void evalNode(const kestrum_integrand *integrand, Node &node);

// Turns leaf x into an interior node with two evaluated children in the next two free slots
// (which must exist) and refreshes the sums from x up to its root. Returns the left child's slot;
// the right child is the one after it. Returns kNoSlot, and changes nothing, when x reaches to
// infinity from a finite end and its next split point would overflow.
int32_t splitNode(const kestrum_integrand *integrand, IntervalTree &tree, int32_t x);

// Recomputes result and abserr of slot p and of each of its ancestors from their children.
void refreshAncestors(IntervalTree &tree, int32_t p);

// Inserts slot i into the leaf heap; it stays below any leaf with an equal error estimate (the
// opposite of method 1's heap, deliberately: the older leaf is taken first).
void pushLeaf(IntervalTree &tree, int32_t i);

// Removes and returns the leaf with the largest error estimate (the heap is not empty).
int32_t popLeaf(IntervalTree &tree);

}  // namespace kestrum

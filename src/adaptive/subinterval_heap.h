// The adaptive method's work area: subinterval records kept as a binary max-heap on error.
//
// Comparisons are ordered and written exactly as below, which fixes the behaviour on ties and
// NaN: a pushed record rises above a parent of equal error, and a record with a NaN error rises
// to the root when pushed and keeps descending when it is the one sifted down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrum {

// One subinterval; callers size a work area by this record.
struct subinterval {
  double a;       // the end the subinterval starts from
  double b;       // the end it runs to (below a when the limits are reversed)
  double result;  // the rule's integral estimate from a to b
  double error;   // the rule's error estimate: the heap key
};
static_assert(sizeof(subinterval) == 32);
static_assert(offsetof(subinterval, a) == 0 && offsetof(subinterval, b) == 8);
static_assert(offsetof(subinterval, result) == 16 && offsetof(subinterval, error) == 24);

// Inserts record into the heap of the first count records, which grows to count + 1.
inline void push_subinterval(subinterval *heap, uint64_t count, const subinterval &record) {
  uint64_t slot = count;
  while (slot != 0) {
    const uint64_t parent = (slot - 1) / 2;
    if (heap[parent].error > record.error) break;
    heap[slot] = heap[parent];
    slot = parent;
  }
  heap[slot] = record;
}

// Removes and returns the root of the heap of the first count (>= 1) records.
inline subinterval pop_subinterval(subinterval *heap, uint64_t count) {
  const subinterval top = heap[0];
  const uint64_t remaining = count - 1;
  const subinterval moving = heap[remaining];
  uint64_t hole = 0;
  uint64_t child = 1;
  while (child < remaining) {
    // Ask for the grandchildren now: the choice below waits on these children, and the next level
    // would otherwise wait on memory in turn.
    const uint64_t grandchild = 2 * child + 1;
    if (grandchild + 3 < remaining) {
      __builtin_prefetch(&heap[grandchild]);
      __builtin_prefetch(&heap[grandchild + 2]);
      __builtin_prefetch(&heap[grandchild + 3]);
    }
    // The larger child, chosen without a branch: which one wins is as unpredictable as the data.
    // The right child's slot is at most count - 1, a record of the heap, so it can be read even
    // when it is not a child.
    const bool right = (child + 1 < remaining) & (heap[child + 1].error > heap[child].error);
    child += static_cast<uint64_t>(right);
    if (moving.error >= heap[child].error) break;
    heap[hole] = heap[child];
    hole = child;
    child = 2 * hole + 1;
  }
  heap[hole] = moving;
  return top;
}

}  // namespace kestrum

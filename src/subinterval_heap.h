// The work area of the bisecting methods 1 and 3: subinterval records (method 3's kestrum_piece
// has the same layout) kept as a binary max-heap on error.
//
// Comparisons are ordered and written exactly as below, which fixes the behaviour on ties and
// NaN: a pushed record rises above a parent of equal error, and a record with a NaN error rises
// to the root when pushed and keeps descending when it is the one sifted down. Method 2's leaf
// heap breaks ties the other way on purpose; either order decides which interval is bisected
// next, so changing it changes results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum.h"

namespace kestrum {

// One subinterval, laid out as the header's kestrum_subinterval.
struct subinterval {
  double a;       // the end the subinterval starts from
  double b;       // the end it runs to (below a when the limits are reversed)
  double result;  // the rule's integral estimate from a to b
  double error;   // the rule's error estimate: the heap key
};
static_assert(sizeof(subinterval) == KESTRUM_SUBINTERVAL_BYTES);
static_assert(sizeof(subinterval) == sizeof(kestrum_subinterval));
static_assert(offsetof(subinterval, a) == offsetof(kestrum_subinterval, a));
static_assert(offsetof(subinterval, b) == offsetof(kestrum_subinterval, b));
static_assert(offsetof(subinterval, result) == offsetof(kestrum_subinterval, result));
static_assert(offsetof(subinterval, error) == offsetof(kestrum_subinterval, error));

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
  // Below this many records the heap sits in the core's caches and the choice of the larger
  // child is best made without a branch, which would be mispredicted half the time. Beyond it the
  // records come from memory, and a predicted branch lets the next level's loads start early.
  constexpr uint64_t kBranchFreeRecords = 1 << 14;
  if (remaining < kBranchFreeRecords) {
    while (child < remaining) {
      // The right child's slot is at most count - 1, a record of the heap, so it can be read
      // even when it is not a child.
      const bool right = (child + 1 < remaining) & (heap[child + 1].error > heap[child].error);
      child += static_cast<uint64_t>(right);
      if (moving.error >= heap[child].error) break;
      heap[hole] = heap[child];
      hole = child;
      child = 2 * hole + 1;
    }
  } else {
    while (child < remaining) {
      if (child + 1 < remaining && heap[child + 1].error > heap[child].error) ++child;
      if (moving.error >= heap[child].error) break;
      heap[hole] = heap[child];
      hole = child;
      child = 2 * hole + 1;
    }
  }
  heap[hole] = moving;
  return top;
}

}  // namespace kestrum

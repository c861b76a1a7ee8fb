// The subinterval heap: ordering, ties and NaN keys.
#include "subinterval_heap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kestrum {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

subinterval keyed(double error, double tag) { return {tag, 0, 0, error}; }

TEST(SubintervalHeap, PopsInDescendingOrderOfError) {
  const double errors[] = {3, 9, 1, 7, 7, 2, 8, 0, 5};
  std::vector<subinterval> heap(9);
  uint64_t count = 0;
  for (double e : errors) push_subinterval(heap.data(), count++, keyed(e, e));
  std::vector<double> popped;
  while (count > 0) popped.push_back(pop_subinterval(heap.data(), count--).error);
  EXPECT_EQ(popped, (std::vector<double>{9, 8, 7, 7, 5, 3, 2, 1, 0}));
}

// Heaps beyond 2^14 records choose the larger child with a branch, smaller ones without; a heap
// that shrinks across that size must keep its order.
TEST(SubintervalHeap, PopsInDescendingOrderAcrossItsSizes) {
  constexpr uint64_t kRecords = (uint64_t{1} << 14) + 1000;
  std::vector<subinterval> heap(kRecords);
  std::mt19937_64 random(7);
  uint64_t count = 0;
  for (uint64_t i = 0; i < kRecords; ++i) {
    // Few distinct keys, so that ties are common.
    push_subinterval(heap.data(), count++, keyed(static_cast<double>(random() % 500), i));
  }
  double previous = std::numeric_limits<double>::infinity();
  while (count > 0) {
    const double error = pop_subinterval(heap.data(), count--).error;
    ASSERT_LE(error, previous) << "with " << count << " records left";
    previous = error;
  }
}

TEST(SubintervalHeap, PushRisesAboveAnEqualParent) {
  std::vector<subinterval> heap(2);
  push_subinterval(heap.data(), 0, keyed(1.0, /*tag=*/1));
  push_subinterval(heap.data(), 1, keyed(1.0, /*tag=*/2));
  EXPECT_EQ(heap[0].a, 2);
}

TEST(SubintervalHeap, SiftDownTakesTheLeftChildOnTiesAndStopsAboveAnEqualChild) {
  // Root 9 with children 4 (left, tag 1) and 4 (right, tag 2); last record 4 (tag 3) moves.
  std::vector<subinterval> heap = {keyed(9, 0), keyed(4, 1), keyed(4, 2), keyed(4, 3)};
  EXPECT_EQ(pop_subinterval(heap.data(), 4).a, 0);
  // The moving record (tag 3) stops at the root, above the equal children.
  EXPECT_EQ(heap[0].a, 3);
  EXPECT_EQ(heap[1].a, 1);
  EXPECT_EQ(heap[2].a, 2);

  std::vector<subinterval> ties = {keyed(9, 0), keyed(4, 1), keyed(4, 2), keyed(1, 3)};
  pop_subinterval(ties.data(), 4);
  EXPECT_EQ(ties[0].a, 1);  // left child moved up
  EXPECT_EQ(ties[1].a, 3);
}

TEST(SubintervalHeap, NaNRisesWhenPushedAndSinksWhenMoving) {
  std::vector<subinterval> heap(4);
  uint64_t count = 0;
  for (double e : {5.0, 3.0, 4.0}) push_subinterval(heap.data(), count++, keyed(e, e));
  push_subinterval(heap.data(), count++, keyed(kNaN, -1));
  EXPECT_EQ(heap[0].a, -1);  // rose to the root

  // Popping the NaN root moves the last record down; then a NaN moving record keeps
  // descending past larger keys.
  std::vector<subinterval> sinking = {keyed(9, 0), keyed(1, 1), keyed(2, 2), keyed(kNaN, 3)};
  pop_subinterval(sinking.data(), 4);
  EXPECT_EQ(sinking[0].a, 2);  // the larger child moved up
  EXPECT_EQ(sinking[2].a, 3);  // the NaN record went to the bottom
}

TEST(SubintervalHeap, SiftDownTakesTheLeftChildWhenEitherChildIsNaN) {
  std::vector<subinterval> heap = {keyed(9, 0), keyed(kNaN, 1), keyed(5, 2), keyed(1, 3)};
  pop_subinterval(heap.data(), 4);
  // moving (1) vs left child NaN: the comparison fails, so the left child moves up.
  EXPECT_EQ(heap[0].a, 1);
}

}  // namespace
}  // namespace kestrum

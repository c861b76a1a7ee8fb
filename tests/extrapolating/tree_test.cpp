// The interval tree: the work-area layout, the roots of each kind of range, node evaluation,
// the split points and links of a split, and the leaf heap's order and tie rules.
#include "extrapolating/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "extrapolating/node.h"
#include "rules/kronrod.h"
#include "rules/qk15_inf.h"
#include "support/recorder.h"
#include "tree_invariants.h"

namespace kestrum::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An 8-byte aligned area of the given number of slots, filled with garbage.
struct Area {
  explicit Area(int32_t slots)
      : storage((slots * kSlotBytes + 7) / 8, -123.25), tree(data(), slots) {}
  void *data() { return storage.data(); }
  std::vector<double> storage;
  IntervalTree tree;
};

TEST(Tree, HeapFollowsTheNodesDirectly) {
  Area area(5);
  EXPECT_EQ(static_cast<void *>(area.tree.nodes), area.data());
  EXPECT_EQ(reinterpret_cast<unsigned char *>(area.tree.heap),
            static_cast<unsigned char *>(area.data()) + 5 * 72);
}

TEST(Tree, RootsOfEachKindOfRange) {
  struct Expected {
    double a, b, split_step;
  };
  struct Case {
    const char *name;
    double lo, hi;
    std::vector<Expected> roots;
  };
  const Case cases[] = {
      {"finite", -2.0, 3.5, {{-2.0, 3.5, 0.0}}},
      {"upper end infinite", 4.0, kInf, {{4.0, kInf, 1.0}}},
      {"lower end infinite", -kInf, -4.0, {{-kInf, -4.0, -1.0}}},
      {"real line", -kInf, kInf, {{-kInf, 0.0, -1.0}, {0.0, kInf, 1.0}}},
      {"both limits +inf", kInf, kInf, {{kInf, kInf, 1.0}}},
      {"both limits -inf", -kInf, -kInf, {{-kInf, -kInf, -1.0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Area area(4);
    ASSERT_EQ(buildRoots(area.tree, c.lo, c.hi), static_cast<int32_t>(c.roots.size()));
    for (std::size_t i = 0; i < c.roots.size(); ++i) {
      const Node &root = area.tree.nodes[i];
      EXPECT_EQ(root.a, c.roots[i].a);
      EXPECT_EQ(root.b, c.roots[i].b);
      EXPECT_EQ(root.split_step, c.roots[i].split_step);
      EXPECT_EQ(root.parent, kNoSlot);
      EXPECT_EQ(root.first_child, kNoSlot);
      EXPECT_EQ(root.next_sibling, i + 1 < c.roots.size() ? 1 : kNoSlot);
      EXPECT_EQ(root.result, 0.0);
      EXPECT_EQ(root.abserr, 0.0);
      EXPECT_EQ(root.rule_result, 0.0);
      EXPECT_EQ(root.rule_abserr, 0.0);
      EXPECT_EQ(root.extrapolated, 0);
    }
  }
}

TEST(Tree, RealLineWithOneSlotWritesOnlySlotZero) {
  Area area(1);
  const std::vector<double> before = area.storage;
  EXPECT_EQ(buildRoots(area.tree, -kInf, kInf), 0);
  EXPECT_EQ(area.tree.nodes[0].b, 0.0);
  EXPECT_EQ(std::memcmp(area.storage.data() + 9, before.data() + 9, 4), 0);  // the heap entry
}

TEST(Tree, EvalNodeAppliesTheRuleThatFitsTheRange) {
  struct Case {
    const char *name;
    double a, b;
    std::size_t batch;
    int32_t direction;  // 0: the finite rule
  };
  const Case cases[] = {
      {"finite", 0.5, 2.0, 21, 0},
      {"upper end infinite", 0.5, kInf, 15, 1},
      {"lower end infinite", -kInf, -0.5, 15, -1},
  };
  const auto g = [](double x) { return 1.0 / (1.0 + x * x); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f(g), reference(g);
    Node node{};
    node.a = c.a;
    node.b = c.b;
    node.split_step = 3.0;
    node.parent = 4;
    node.next_sibling = 5;
    node.first_child = 6;
    node.extrapolated = 7;
    Node expected = node;
    const kestrum_integrand fi = f.integrand(), ri = reference.integrand();
    const rules::Application rule =
        c.direction == 0 ? rules::integrate_qk21(&ri, c.a, c.b)
                         : rules::integrate_qk15_inf(&ri, c.direction, c.direction > 0 ? c.a : c.b);
    expected.result = rule.result;
    expected.abserr = rule.abserr;
    expected.rule_result = expected.result;
    expected.rule_abserr = expected.abserr;
    evalNode(&fi, node);
    EXPECT_EQ(std::memcmp(&node, &expected, sizeof node), 0);
    ASSERT_EQ(f.calls(), 1u);
    EXPECT_EQ(f.batches(), reference.batches());
    EXPECT_EQ(f.batches()[0].size(), c.batch);
  }
}

// Splits root `root` of [lo, hi], then three times the piece that keeps its infinite end (or its
// left half), and lists the split points.
std::vector<double> split_points(double lo, double hi, int32_t root = 0) {
  Recorder f([](double x) { return std::exp(-std::fabs(x)); });
  const kestrum_integrand integrand = f.integrand();
  Area area(10);
  area.tree.used = buildRoots(area.tree, lo, hi);
  for (int32_t i = 0; i < area.tree.used; ++i) evalNode(&integrand, area.tree.nodes[i]);
  const bool keeps_right = area.tree.nodes[root].split_step > 0;
  std::vector<double> points;
  int32_t x = root;
  for (int k = 0; k < 4; ++k) {
    const int32_t l = splitNode(&integrand, area.tree, x);
    points.push_back(area.tree.nodes[l].b);
    x = keeps_right ? area.tree.nodes[l].next_sibling : l;
  }
  return points;
}

TEST(Tree, SplitPointsStepAwayFromTheFiniteEndOrHalve) {
  EXPECT_EQ(split_points(2.0, kInf), (std::vector<double>{3.0, 5.0, 9.0, 17.0}));
  EXPECT_EQ(split_points(-kInf, -2.0), (std::vector<double>{-3.0, -5.0, -9.0, -17.0}));
  EXPECT_EQ(split_points(-kInf, kInf, 0), (std::vector<double>{-1.0, -3.0, -7.0, -15.0}));
  EXPECT_EQ(split_points(-kInf, kInf, 1), (std::vector<double>{1.0, 3.0, 7.0, 15.0}));
  EXPECT_EQ(split_points(0.0, 8.0), (std::vector<double>{4.0, 2.0, 1.0, 0.5}));
}

TEST(Tree, TailWhoseNextCutWouldOverflowIsNotSplit) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  struct Case {
    const char *name;
    double lo, hi, step;
    bool splits;
  };
  const Case cases[] = {
      {"cut past the largest double", 1e308, kInf, 0x1p1023, false},
      {"step overflowed", 3.1e307, kInf, kInf, false},
      {"cut past the lowest double", -kInf, -1e308, -0x1p1023, false},
      {"cut rounded to the largest double", kLargest, kInf, 1.0, true},
      {"equal infinite limits", kInf, kInf, 1.0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder f([](double) { return 1.0; });
    const kestrum_integrand integrand = f.integrand();
    Area area(3);
    area.tree.used = buildRoots(area.tree, c.lo, c.hi);
    area.tree.nodes[0].split_step = c.step;
    const Node before = area.tree.nodes[0];
    const int32_t l = splitNode(&integrand, area.tree, 0);
    EXPECT_EQ(l, c.splits ? 1 : kNoSlot);
    EXPECT_EQ(area.tree.used, c.splits ? 3 : 1);
    EXPECT_EQ(f.calls(), c.splits ? 2u : 0u);
    if (!c.splits) {
      EXPECT_EQ(std::memcmp(&area.tree.nodes[0], &before, sizeof before), 0);
    }
  }
}

TEST(Tree, SplitLinksEvaluatesLeftFirstAndRefreshesUpToTheRoot) {
  Recorder f([](double x) { return std::exp(-x) * (1.0 + x); });
  const kestrum_integrand integrand = f.integrand();
  Area area(5);
  ASSERT_EQ(buildRoots(area.tree, 1.0, kInf), 1);
  area.tree.used = 1;
  evalNode(&integrand, area.tree.nodes[0]);
  const Node root_before = area.tree.nodes[0];

  EXPECT_EQ(splitNode(&integrand, area.tree, 0), 1);
  EXPECT_EQ(area.tree.used, 3);
  const Node &root = area.tree.nodes[0];
  const Node &left = area.tree.nodes[1];
  const Node &right = area.tree.nodes[2];
  EXPECT_EQ(root.first_child, 1);
  EXPECT_EQ(left.next_sibling, 2);
  EXPECT_EQ(left.split_step, 0.0);   // [1, 2] is finite
  EXPECT_EQ(right.split_step, 2.0);  // [2, inf) next splits at 2 + 2
  EXPECT_EQ(root.split_step, 1.0);
  EXPECT_EQ(root.rule_result, root_before.rule_result);
  ASSERT_EQ(f.calls(), 3u);
  EXPECT_EQ(f.batches()[1].size(), 21u);  // left child first
  EXPECT_EQ(f.batches()[2].size(), 15u);

  // An extrapolated value on the right child is lost when it is split in turn.
  area.tree.nodes[2].result = 42.0;
  area.tree.nodes[2].extrapolated = 1;
  refreshAncestors(area.tree, 0);
  EXPECT_EQ(root.result, left.result + 42.0);
  EXPECT_EQ(splitNode(&integrand, area.tree, 2), 3);
  EXPECT_EQ(area.tree.nodes[2].extrapolated, 1);
  EXPECT_NE(area.tree.nodes[2].result, 42.0);
  EXPECT_EQ(area.tree.nodes[3].b, 4.0);
  // Invariants hold once the extrapolated node is interior; the heap is empty here, so the leaves
  // are put in it for the check.
  for (int32_t leaf : {1, 3, 4}) pushLeaf(area.tree, leaf);
  const TreeShape shape = expect_tree_invariants(area.tree.nodes, area.tree.heap, 1);
  EXPECT_EQ(shape.reachable, 5);
}

// A heap over slots whose keys are given; slot i has key keys[i].
struct KeyedHeap {
  explicit KeyedHeap(const std::vector<double> &keys) : area(static_cast<int32_t>(keys.size())) {
    for (std::size_t i = 0; i < keys.size(); ++i) area.tree.nodes[i].abserr = keys[i];
    area.tree.count = 0;
  }
  void push_all() {
    for (int32_t i = 0; i < area.tree.slots; ++i) pushLeaf(area.tree, i);
  }
  std::vector<int32_t> order() const {
    return std::vector<int32_t>(area.tree.heap, area.tree.heap + area.tree.count);
  }
  Area area;
};

TEST(Tree, HeapTieRules) {
  {  // a pushed leaf stays below an equal parent
    KeyedHeap h({5.0, 5.0});
    h.push_all();
    EXPECT_EQ(h.order(), (std::vector<int32_t>{0, 1}));
  }
  {  // on a pop, of two equal children the left moves up
    KeyedHeap h({9.0, 4.0, 4.0, 1.0});
    h.push_all();
    ASSERT_EQ(h.order(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(popLeaf(h.area.tree), 0);
    EXPECT_EQ(h.order(), (std::vector<int32_t>{1, 3, 2}));
  }
  {  // the moving entry stops above a child with its own key
    KeyedHeap h({9.0, 5.0, 3.0, 5.0});
    h.push_all();
    ASSERT_EQ(h.order(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(popLeaf(h.area.tree), 0);
    EXPECT_EQ(h.order(), (std::vector<int32_t>{3, 1, 2}));
  }
  {  // a NaN key sinks to the bottom level when it is the moving entry, and rises to the top
     // when it is pushed
    KeyedHeap h({kNaN, 9.0, 4.0, 1.0});
    pushLeaf(h.area.tree, 0);
    pushLeaf(h.area.tree, 1);
    EXPECT_EQ(h.order(), (std::vector<int32_t>{1, 0}));
    pushLeaf(h.area.tree, 2);
    pushLeaf(h.area.tree, 3);
    EXPECT_EQ(h.order(), (std::vector<int32_t>{1, 3, 2, 0}));
    EXPECT_EQ(popLeaf(h.area.tree), 1);
    EXPECT_EQ(h.order(), (std::vector<int32_t>{2, 3, 0}));
    KeyedHeap rising({9.0, kNaN});
    rising.push_all();
    EXPECT_EQ(rising.order(), (std::vector<int32_t>{1, 0}));
  }
}

TEST(Tree, HeapPopsInDecreasingOrder) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> small(0, 40);  // many ties
  std::vector<double> keys(500);
  for (double &k : keys) k = small(random) * 0.125;
  KeyedHeap h(keys);
  h.push_all();
  double previous = kInf;
  std::vector<bool> popped(keys.size(), false);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int32_t top = popLeaf(h.area.tree);
    EXPECT_FALSE(popped[top]);
    popped[top] = true;
    EXPECT_LE(keys[top], previous);
    previous = keys[top];
  }
  EXPECT_EQ(h.area.tree.count, 0);
}

}  // namespace
}  // namespace kestrum::test

// Method 2: every interval ever evaluated stays in a binary tree. The leaf with the largest error
// estimate is either improved by extrapolating the estimates of its ancestors or split, until
// the summed error meets the tolerance or no room is left for another split. Finite,
// semi-infinite and doubly infinite ranges are accepted, in either order of the limits.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "accuracy.h"
#include "epsilon.h"
#include "honest_totals.h"
#include "methods.h"
#include "node.h"
#include "tree.h"
#include "work_area.h"

namespace kestrum {
namespace {

constexpr std::size_t kMinAreaBytes = 2 * kSlotBytes;  // room for the roots of any range
constexpr int64_t kSlotsPerSplit = 2;
constexpr std::size_t kSlotsPerSubinterval = 2;  // of interval_limit, in the library's own area

struct Outcome {
  int32_t status;
  double result;
  double abserr;
};

// Tail leaves whose next split point would overflow. They stay leaves and stay in the totals, but
// wait outside the heap so that the other leaves go on being refined. Each infinite end gives at
// most one.
struct SetAside {
  int32_t slots[2];
  int32_t count = 0;
};

// The totals summed afresh from the current leaves, in heap order and then the leaves set aside,
// when cancellation has left the error total negative.
void keepTotalsHonest(const IntervalTree &tree, const SetAside &aside, double &result_total,
                      double &abserr_total) {
  const auto leaf_estimate = [&tree, &aside](uint64_t i) {
    const uint64_t in_heap = static_cast<uint64_t>(tree.count);
    const Node &leaf =
        tree.nodes[i < in_heap ? tree.heap[i] : aside.slots[static_cast<int32_t>(i - in_heap)]];
    return Estimate{leaf.result, leaf.abserr};
  };
  const auto leaves = static_cast<uint64_t>(int64_t{tree.count} + aside.count);
  keep_totals_honest(leaves, leaf_estimate, result_total, abserr_total);
}

// Evaluates the roots already written from slot 0 and runs the loop of extrapolations and
// splits on them.
Outcome integrateTree(const kestrum_integrand *integrand, double epsabs, double epsrel,
                      IntervalTree &tree, int32_t roots) {
  double result_total = 0.0, abserr_total = 0.0;
  for (int32_t i = 0; i != kNoSlot; i = tree.nodes[i].next_sibling) {
    evalNode(integrand, tree.nodes[i]);
    result_total += tree.nodes[i].result;
    abserr_total += tree.nodes[i].abserr;
    pushLeaf(tree, i);
  }
  tree.used = roots;

  SetAside aside;
  // Every end puts the leaves set aside back, so that the heap holds all leaves again.
  const auto end = [&](int32_t status) {
    for (int32_t i = 0; i < aside.count; ++i) pushLeaf(tree, aside.slots[i]);
    return Outcome{status, result_total, abserr_total};
  };
  for (;;) {
    // A NaN error total never meets a tolerance again: end now rather than fill the area.
    if (std::isnan(abserr_total)) return end(KESTRUM_LIMIT_REACHED);
    // Room comes first: a split that leaves no room for the next one ends the call.
    if (int64_t{tree.used} + kSlotsPerSplit > tree.slots) return end(KESTRUM_LIMIT_REACHED);
    // Strict, unlike methods 0 and 1: an error total of 0 against a tolerance of 0 is no
    // convergence, so an integrand that the rules see as 0 keeps being split.
    if (accuracy_bound(epsabs, epsrel, result_total) > abserr_total) return end(KESTRUM_OK);
    if (tree.count == 0) return end(KESTRUM_LIMIT_REACHED);  // every leaf is set aside

    const int32_t x = popLeaf(tree);
    Node &leaf = tree.nodes[x];
    result_total -= leaf.result;
    abserr_total -= leaf.abserr;
    keepTotalsHonest(tree, aside, result_total, abserr_total);

    if (leaf.extrapolated == 0 && extrapolateNode(tree, x)) {
      result_total += leaf.result;
      abserr_total += leaf.abserr;
      pushLeaf(tree, x);
    } else if (const int32_t l = splitNode(integrand, tree, x); l == kNoSlot) {
      result_total += leaf.result;
      abserr_total += leaf.abserr;
      aside.slots[aside.count++] = x;
    } else {
      const Node &left = tree.nodes[l];
      const Node &right = tree.nodes[left.next_sibling];
      pushLeaf(tree, l);
      pushLeaf(tree, left.next_sibling);
      result_total += right.result + left.result;
      abserr_total += right.abserr + left.abserr;
    }
    keepTotalsHonest(tree, aside, result_total, abserr_total);
  }
}

}  // namespace

double integrate_extrapolating(const kestrum_integrand *integrand, double a, double b,
                               const kestrum_options *options, int32_t *status, double *abserr,
                               size_t work_size, void *work) {
  // The tree always runs from lo to hi; a NaN limit is carried into the root.
  const bool swapped = a > b;
  const double lo = swapped ? b : a;
  const double hi = swapped ? a : b;
  const auto finish = [&](int32_t code, double error, double value) {
    return report(status, abserr, code, error, swapped ? -value : value);
  };

  const double epsabs = options->epsabs;
  const double epsrel = options->epsrel;
  if (tolerance_rejected(epsabs, epsrel)) return finish(KESTRUM_BAD_ARGUMENT, 0.0, 0.0);
  const std::size_t interval_limit = options->interval_limit;
  if (interval_limit == 0 && work_size == 0) return finish(KESTRUM_BAD_ARGUMENT, 0.0, 0.0);

  OwnWorkArea own;
  std::size_t slots;
  if (work != nullptr) {
    if (work_size < kMinAreaBytes || misaligned_for_double(work)) {
      return finish(KESTRUM_BAD_ARGUMENT, 0.0, 0.0);
    }
    slots = work_size / kSlotBytes;
  } else {
    // Two slots per subinterval of interval_limit; the size test covers both factors.
    work = own.allocate(interval_limit, kSlotsPerSubinterval * kSlotBytes);
    if (work == nullptr) return finish(KESTRUM_NO_MEMORY, 0.0, 0.0);
    slots = kSlotsPerSubinterval * interval_limit;
  }

  // Slot indices are 32-bit; the count is taken modulo 2^32, which never exceeds the area.
  const auto n = static_cast<int32_t>(slots);
  if (n <= 0) return finish(KESTRUM_LIMIT_REACHED, 0.0, 0.0);
  IntervalTree tree(work, n);
  const int32_t roots = buildRoots(tree, lo, hi);
  if (roots == 0) return finish(KESTRUM_LIMIT_REACHED, 0.0, 0.0);

  const Outcome outcome = integrateTree(integrand, epsabs, epsrel, tree, roots);
  return finish(outcome.status, outcome.abserr, outcome.result);
}

}  // namespace kestrum

// The scheduler. Each integral in flight runs kestrum_integrate_extended on a fiber of its own,
// with a callback that parks its batch and switches back here. When every fiber waits, the
// waiting batches are copied, oldest first while they fit, into one shared batch; one call of the
// family's callback evaluates it, and each fiber served gets its values back and runs on to its
// next batch or its end. A fiber whose integral ends starts the next unstarted one, so integrals
// start in index order.
#include "scheduler.h"

#include <cstring>
#include <new>

namespace kestrum::family {
namespace {

struct Scheduler;

// One integral in flight: its fiber, its integral and, while it waits, its batch.
struct Slot {
  Fiber fiber;
  Scheduler *scheduler;
  void *pieces;
  std::size_t pieces_bytes;
  uint64_t member;
  bool waiting;
  std::size_t n;
  const double *x;
  const double *xa;
  const double *xb;
  double *y;
  std::size_t offset;  // where its batch lies in the shared one
  Slot *next;          // the next waiting slot
};
static_assert(sizeof(Slot) <= kSlotRecordBytes && alignof(Slot) <= 16);

struct Scheduler {
  const kestrum_family &family;
  const kestrum_options &options;
  const Outputs &outputs;
  const Layout &layout;
  uint64_t next_member = 0;  // the first integral not yet started
  Fiber own{};               // the caller's stack, which the callback runs on
  Slot *first_waiting = nullptr;
  Slot *last_waiting = nullptr;
  uint64_t calls = 0;

  void wait(Slot *slot) {
    slot->next = nullptr;
    (last_waiting != nullptr ? last_waiting->next : first_waiting) = slot;
    last_waiting = slot;
  }

  // Runs slot until it waits for values or has no integral left.
  void resume(Slot *slot) {
    Fiber::switch_to(own, slot->fiber);
    if (slot->waiting) {
      wait(slot);
    } else {
      slot->fiber.release();
    }
  }

  // One shared batch from the waiting slots, oldest first while they fit; returns the first slot
  // served, the served ones linked in order.
  Slot *gather(std::size_t &total) {
    Slot *const served = first_waiting;
    Slot *last = nullptr;
    total = 0;
    for (Slot *slot = first_waiting; slot != nullptr && total + slot->n <= layout.limit;
         slot = slot->next) {
      slot->offset = total;
      std::memcpy(layout.x() + total, slot->x, slot->n * sizeof(double));
      if (family.distances != 0) {
        std::memcpy(layout.xa() + total, slot->xa, slot->n * sizeof(double));
        std::memcpy(layout.xb() + total, slot->xb, slot->n * sizeof(double));
      }
      for (std::size_t i = 0; i < slot->n; ++i) layout.index()[total + i] = slot->member;
      total += slot->n;
      last = slot;
    }
    first_waiting = last->next;
    if (first_waiting == nullptr) last_waiting = nullptr;
    last->next = nullptr;
    return served;
  }

  void serve() {
    std::size_t total = 0;
    Slot *slot = gather(total);
    const bool distances = family.distances != 0;
    family.evaluate(family.context, total, layout.x(), layout.index(),
                    distances ? layout.xa() : nullptr, distances ? layout.xb() : nullptr,
                    layout.y());
    ++calls;
    while (slot != nullptr) {
      Slot *const after = slot->next;
      std::memcpy(slot->y, layout.y() + slot->offset, slot->n * sizeof(double));
      slot->waiting = false;
      resume(slot);
      slot = after;
    }
  }
};

// The callback of the integral running on a slot: parks the batch and waits for its values.
void park(void *context, std::size_t n, const double *x, const double *xa, const double *xb,
          double *y) {
  auto *slot = static_cast<Slot *>(context);
  slot->n = n;
  slot->x = x;
  slot->xa = xa;
  slot->xb = xb;
  slot->y = y;
  slot->waiting = true;
  Fiber::switch_to(slot->fiber, slot->scheduler->own);
}

// Integral slot->member, as kestrum_integrate_extended runs it alone; writes its outputs.
void integrate_member(Slot *slot) {
  const Scheduler &s = *slot->scheduler;
  const uint64_t k = slot->member;
  // The defaults: no breakpoints, no oscillating factor.
  kestrum_problem problem = kestrum_problem_for(&park, slot, s.family.a[k], s.family.b[k]);
  problem.distances = s.family.distances;
  kestrum_report report{};
  report.size = sizeof(kestrum_report);
  double value = 0.0, error = 0.0;
  const int32_t status = kestrum_integrate_extended(&problem, &s.options, &value, &error, &report,
                                                    slot->pieces_bytes, slot->pieces);
  const bool refused = status == KESTRUM_BAD_ARGUMENT;
  s.outputs.values[k] = refused ? 0.0 : value;
  s.outputs.errors[k] = refused ? 0.0 : error;
  s.outputs.statuses[k] = status;
  if (s.outputs.evaluations != nullptr) s.outputs.evaluations[k] = refused ? 0 : report.evaluations;
}

// A slot's fiber: integrals one after another while any is left, then back for good.
void slot_main(void *argument) {
  auto *slot = static_cast<Slot *>(argument);
  Scheduler &s = *slot->scheduler;
  for (;;) {
    integrate_member(slot);
    if (s.next_member == s.family.count) break;
    slot->member = s.next_member++;
  }
  Fiber::switch_to(slot->fiber, s.own, true);
}

}  // namespace

uint64_t run(const kestrum_family &family, const kestrum_options &options, const Outputs &outputs,
             const Layout &layout) {
  Scheduler scheduler{family, options, outputs, layout};
  scheduler.own.adopt_current();
  // A slot whose first integrals end without a batch starts the next ones itself, so fewer slots
  // than in_flight may be needed.
  for (uint64_t k = 0; k < layout.in_flight && scheduler.next_member < family.count; ++k) {
    auto *slot = new (layout.slot(k)) Slot{};
    slot->scheduler = &scheduler;
    slot->pieces = layout.pieces(k);
    slot->pieces_bytes = layout.region - kStackBytes;
    slot->member = scheduler.next_member++;
    slot->fiber.prepare(layout.stack(k), Layout::stack_bytes(), &slot_main, slot);
    scheduler.resume(slot);
  }
  while (scheduler.first_waiting != nullptr) scheduler.serve();
  return scheduler.calls;
}

}  // namespace kestrum::family

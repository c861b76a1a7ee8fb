// The scheduler. Each integral in flight runs kestrum_integrate_extended on a fiber of its own,
// with a callback that parks its batch. When every fiber waits, the waiting batches are copied,
// oldest first while they fit, into one shared batch in the work area; one call of the family's
// callback, on the caller's stack, evaluates it, and the fibers served run one after another,
// each taking its values and running on to its next batch or its end. A fiber that parks hands
// over to the next fiber served, not to the caller's stack: every such switch leaves from the
// same place in the same code as it arrives at, which the processor predicts, and the caller's
// stack is visited once for each shared batch. A fiber whose integral ends starts the next
// unstarted one, so integrals start in index order.
#include "scheduler.h"

#include <cstring>
#include <new>

#include "member.h"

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
  std::size_t n;
  const double *x;
  const double *xa;
  const double *xb;
  double *y;
  std::size_t offset;  // where its batch lies in the shared one
  Slot *next;          // the next slot waiting, or served and not yet resumed
};
static_assert(sizeof(Slot) <= kSlotRecordBytes && alignof(Slot) <= 16);

// n copies of value from index on; unrolled, since a batch of one integral is short.
void fill_index(uint64_t *index, std::size_t n, uint64_t value) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    index[i] = value;
    index[i + 1] = value;
    index[i + 2] = value;
    index[i + 3] = value;
  }
  for (; i < n; ++i) index[i] = value;
}

struct Scheduler {
  const kestrum_family &family;
  const kestrum_options &options;
  const Outputs &outputs;
  const Layout &layout;
  uint64_t next_member = 0;  // the first integral not yet started
  Fiber own{};               // the caller's stack, which the callback runs on
  Slot *first_waiting = nullptr;
  Slot *last_waiting = nullptr;
  Slot *served = nullptr;        // the served slots not yet resumed, in order
  std::size_t served_total = 0;  // the abscissae of the batch they were served in
  uint64_t calls = 0;

  void wait(Slot *slot) {
    slot->next = nullptr;
    (last_waiting != nullptr ? last_waiting->next : first_waiting) = slot;
    last_waiting = slot;
  }

  // The fiber to run after the running one waits or ends: the next served, else the caller's.
  Fiber &next_fiber() {
    Slot *const slot = served;
    if (slot == nullptr) return own;
    served = slot->next;
    return slot->fiber;
  }

  // One shared batch from the waiting slots, oldest first while they fit; the slots it takes
  // become the served list, in order. Returns its abscissae.
  std::size_t gather() {
    double *const x = layout.x();
    double *const xa = layout.xa();
    double *const xb = layout.xb();
    uint64_t *const index = layout.index();
    const bool distances = family.distances != 0;
    Slot *last = nullptr;
    std::size_t total = 0;
    for (Slot *slot = first_waiting; slot != nullptr && total + slot->n <= layout.limit;
         slot = slot->next) {
      const std::size_t n = slot->n;
      slot->offset = total;
      std::memcpy(x + total, slot->x, n * sizeof(double));
      if (distances) {
        std::memcpy(xa + total, slot->xa, n * sizeof(double));
        std::memcpy(xb + total, slot->xb, n * sizeof(double));
      }
      fill_index(index + total, n, slot->member);
      total += n;
      last = slot;
    }
    served = first_waiting;
    first_waiting = last->next;
    if (first_waiting == nullptr) last_waiting = nullptr;
    last->next = nullptr;
    return total;
  }

  // One callback call; returns once every slot it served waits again or has ended.
  void serve() {
    const std::size_t total = gather();
    const bool distances = family.distances != 0;
    family.evaluate(family.context, total, layout.x(), layout.index(),
                    distances ? layout.xa() : nullptr, distances ? layout.xb() : nullptr,
                    layout.y());
    ++calls;
    served_total = total;
    Fiber::switch_to(own, next_fiber());
  }
};

// A served slot's values from the shared batch: each of its rows (one per real component, two
// doubles per value of a complex one) from the same row of the shared batch.
void take_values(const Scheduler &s, const Slot &slot, double *y) {
  const std::size_t n = slot.n, total = s.served_total;
  const double *from = s.layout.y();
  if (s.layout.lanes == 1) {
    std::memcpy(y, from + slot.offset, n * sizeof(double));
    return;
  }
  const std::size_t width = kestrum_family_complex_values(&s.family) != 0 ? 2 : 1;
  const std::size_t rows = s.layout.lanes / width;
  for (std::size_t row = 0; row < rows; ++row) {
    std::memcpy(y + width * row * n, from + width * (row * total + slot.offset),
                width * n * sizeof(double));
  }
}

// The callback of the integral running on a slot: parks the batch, hands over to the next fiber
// and, once resumed, takes the values from the shared batch.
void park(void *context, std::size_t n, const double *x, const double *xa, const double *xb,
          double *y) {
  auto *slot = static_cast<Slot *>(context);
  Scheduler &s = *slot->scheduler;
  slot->n = n;
  slot->x = x;
  slot->xa = xa;
  slot->xb = xb;
  slot->y = y;
  s.wait(slot);
  Fiber::switch_to(slot->fiber, s.next_fiber());
  take_values(s, *slot, y);
}

// Integral slot->member, as kestrum_integrate_extended runs it alone, in the bytes of work area
// that call would allocate; writes its outputs.
void integrate_member(Slot *slot) {
  const Scheduler &s = *slot->scheduler;
  const uint64_t k = slot->member;
  const kestrum_problem problem = member_problem(s.family, k, &park, slot);
  const MemberOutputs out = member_outputs(s.outputs, problem, k);
  const std::size_t own = kestrum_extended_work_size(&problem, &s.options);
  kestrum_report report{};
  report.size = sizeof(kestrum_report);
  const int32_t status =
      kestrum_integrate_extended(&problem, &s.options, out.values, out.errors, &report,
                                 own < slot->pieces_bytes ? own : slot->pieces_bytes, slot->pieces);
  const bool refused = status == KESTRUM_BAD_ARGUMENT;
  if (refused) write_refused(out);
  s.outputs.statuses[k] = status;
  if (s.outputs.error_norms != nullptr)
    s.outputs.error_norms[k] = refused ? 0.0 : report.error_norm;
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
    // The limits of the integral that starts next: by then the other integrals' state has pushed
    // them out of the cache, and the load would hold up its start.
    if (s.next_member < s.family.count) {
      __builtin_prefetch(s.family.a + s.next_member);
      __builtin_prefetch(s.family.b + s.next_member);
    }
  }
  Fiber::switch_to(slot->fiber, s.next_fiber(), true);
}

}  // namespace

uint64_t run(const kestrum_family &family, const kestrum_options &options, const Outputs &outputs,
             const Layout &layout) {
  Scheduler scheduler{family, options, outputs, layout};
  scheduler.own.adopt_current();
  // A slot whose first integrals end without a batch starts the next ones itself, so fewer slots
  // than in_flight may be needed.
  uint64_t started = 0;
  for (; started < layout.in_flight && scheduler.next_member < family.count; ++started) {
    auto *slot = new (layout.slot(started)) Slot{};
    slot->scheduler = &scheduler;
    slot->pieces = layout.pieces(started);
    slot->pieces_bytes = layout.region - kStackBytes;
    slot->member = scheduler.next_member++;
    slot->fiber.prepare(layout.stack(started), Layout::stack_bytes(), &slot_main, slot);
    Fiber::switch_to(scheduler.own, slot->fiber);
  }
  while (scheduler.first_waiting != nullptr) scheduler.serve();
  // Every fiber has ended; a fiber cannot forget itself while it runs, so it is done here.
  for (uint64_t k = 0; k < started; ++k) static_cast<Slot *>(layout.slot(k))->fiber.release();
  return scheduler.calls;
}

}  // namespace kestrum::family

// A fiber: a function running on a stack of its own, left and resumed by explicit switches on
// one thread. The family runs each integral in flight on one, so that method 3 can wait for its
// values in the middle of a call while the other integrals' batches are gathered.
//
// The switch saves and restores only the registers the calling convention asks a callee to keep;
// on x86-64 it is a few instructions, elsewhere the C library's
// ucontext, whose swapcontext also saves the signal mask with a system call. Stack switches are
// announced to AddressSanitizer, ThreadSanitizer and valgrind where those are present.
#pragma once

#include <cstddef>

#if defined(__x86_64__) && !defined(KESTRUM_FIBER_UCONTEXT)
#define KESTRUM_FIBER_SWITCH_ASM 1
#else
#include <ucontext.h>
#endif

namespace kestrum::family {

class Fiber {
 public:
  using Entry = void (*)(void *argument);

  // The thread's own stack, which the scheduler runs on: nothing to set up.
  void adopt_current();
  // A new fiber on [stack, stack + bytes) that runs entry(argument) when first switched to.
  // entry must never return: it ends with a last switch_to(..., true).
  void prepare(void *stack, std::size_t bytes, Entry entry, void *argument);
  // Forgets a prepared fiber that will not be resumed again.
  void release();

  // Leaves from (the running fiber) for to; returns when something switches back to from.
  // leaving_for_good: from is never resumed (its stack is abandoned).
  static void switch_to(Fiber &from, Fiber &to, bool leaving_for_good = false);

 private:
  static void begin(Fiber *self);
  void arrived();

#ifdef KESTRUM_FIBER_SWITCH_ASM
  void *stack_pointer_ = nullptr;
#else
  ucontext_t context_{};
#endif
  Entry entry_ = nullptr;
  void *argument_ = nullptr;
  void *stack_ = nullptr;
  std::size_t bytes_ = 0;
  // The sanitizers' and valgrind's records, read only in the builds that have them.
  [[maybe_unused]] void *tsan_fiber_ = nullptr;
  [[maybe_unused]] bool own_tsan_fiber_ = false;
  [[maybe_unused]] unsigned valgrind_stack_ = 0;
  [[maybe_unused]] void *asan_fake_stack_ = nullptr;
  [[maybe_unused]] Fiber *switched_from_ = nullptr;       // the fiber of the last switch here
  [[maybe_unused]] const void *thread_bottom_ = nullptr;  // the thread's own stack, in its record
  [[maybe_unused]] std::size_t thread_bytes_ = 0;
};

}  // namespace kestrum::family

// Fibers: the stack switch and its announcements to the sanitizers and valgrind.
#include "fiber.h"

#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUM_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define KESTRUM_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUM_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KESTRUM_TSAN 1
#endif

#ifdef KESTRUM_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef KESTRUM_TSAN
#include <sanitizer/tsan_interface.h>
#endif
#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>) && __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#include <valgrind/valgrind.h>
#define KESTRUM_VALGRIND 1
#endif
#endif

#ifdef KESTRUM_FIBER_SWITCH_ASM
// kestrum_fiber_switch(save, next): pushes the callee-saved registers, stores the stack pointer
// in *save, takes next as the stack pointer and pops the same from it. The SSE and x87 control
// words are left as they are: a fiber resumes under the modes the callback left, as a separate
// call would go on after its callback. kestrum_fiber_start is where a new fiber's first switch
// returns to: it calls r13(r12), which never returns.
extern "C" {
[[gnu::visibility("hidden")]] void kestrum_fiber_switch(void **save, void *next);
[[gnu::visibility("hidden")]] void kestrum_fiber_start();
}
asm(R"(
  .text
  .p2align 4
  .globl kestrum_fiber_switch
  .hidden kestrum_fiber_switch
  .type kestrum_fiber_switch, @function
kestrum_fiber_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size kestrum_fiber_switch, .-kestrum_fiber_switch

  .p2align 4
  .globl kestrum_fiber_start
  .hidden kestrum_fiber_start
  .type kestrum_fiber_start, @function
kestrum_fiber_start:
  movq %r12, %rdi
  callq *%r13
  ud2
  .size kestrum_fiber_start, .-kestrum_fiber_start
)");
#endif

namespace kestrum::family {

void Fiber::adopt_current() {
#ifdef KESTRUM_TSAN
  tsan_fiber_ = __tsan_get_current_fiber();
  own_tsan_fiber_ = false;
#endif
}

void Fiber::prepare(void *stack, std::size_t bytes, Entry entry, void *argument) {
  entry_ = entry;
  argument_ = argument;
  stack_ = stack;
  bytes_ = bytes;
#ifdef KESTRUM_TSAN
  tsan_fiber_ = __tsan_create_fiber(0);
  own_tsan_fiber_ = true;
#endif
#ifdef KESTRUM_VALGRIND
  valgrind_stack_ = VALGRIND_STACK_REGISTER(stack, static_cast<char *>(stack) + bytes);
#endif
#ifdef KESTRUM_FIBER_SWITCH_ASM
  // The frame that kestrum_fiber_switch pops first: r15 to r12, rbx, rbp and the return address.
  // It lies 72 bytes below the 16-byte aligned top, so that the stack is aligned as a call
  // expects when kestrum_fiber_start calls begin.
  const auto top = (reinterpret_cast<std::uintptr_t>(stack) + bytes) & ~std::uintptr_t{15};
  auto *frame = reinterpret_cast<std::uint64_t *>(top - 72);
  frame[0] = 0;                                         // r15
  frame[1] = 0;                                         // r14
  frame[2] = reinterpret_cast<std::uintptr_t>(&begin);  // r13
  frame[3] = reinterpret_cast<std::uintptr_t>(this);    // r12
  frame[4] = 0;                                         // rbx
  frame[5] = 0;                                         // rbp
  frame[6] = reinterpret_cast<std::uintptr_t>(&kestrum_fiber_start);
  stack_pointer_ = frame;
#else
  getcontext(&context_);
  context_.uc_stack.ss_sp = stack;
  context_.uc_stack.ss_size = bytes;
  context_.uc_link = nullptr;
  // makecontext passes int arguments: the fiber's address travels in two halves.
  const auto address = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&context_, reinterpret_cast<void (*)()>(+[](unsigned high, unsigned low) {
    begin(reinterpret_cast<Fiber *>((std::uintptr_t{high} << 16 << 16) | low));
  }),
              2, static_cast<unsigned>(address >> 16 >> 16), static_cast<unsigned>(address));
#endif
}

void Fiber::release() {
#ifdef KESTRUM_TSAN
  if (own_tsan_fiber_) __tsan_destroy_fiber(tsan_fiber_);
  own_tsan_fiber_ = false;
#endif
#ifdef KESTRUM_VALGRIND
  VALGRIND_STACK_DEREGISTER(valgrind_stack_);
  // The abandoned frames lie below where the stack pointer last was, which memcheck takes for
  // inaccessible; the bytes are the caller's area again.
  if (stack_ != nullptr) VALGRIND_MAKE_MEM_DEFINED(stack_, bytes_);
#endif
#ifdef KESTRUM_ASAN
  // Frames abandoned on the stack keep their poisoned red zones; the next fiber on these bytes
  // starts from clean memory.
  if (stack_ != nullptr) __asan_unpoison_memory_region(stack_, bytes_);
#endif
  stack_ = nullptr;
}

// The first code a new fiber runs.
void Fiber::begin(Fiber *self) {
  self->arrived();
  self->entry_(self->argument_);
}

// Completes a switch on the side that was switched to. A fiber that arrives from the thread's own
// stack learns that stack's bounds from AddressSanitizer and keeps them in the thread's record,
// since any fiber may be the one that switches back to it.
void Fiber::arrived() {
#ifdef KESTRUM_ASAN
  const void *bottom = nullptr;
  std::size_t bytes = 0;
  __sanitizer_finish_switch_fiber(asan_fake_stack_, &bottom, &bytes);
  if (switched_from_ != nullptr && switched_from_->stack_ == nullptr) {
    switched_from_->thread_bottom_ = bottom;
    switched_from_->thread_bytes_ = bytes;
  }
#endif
}

void Fiber::switch_to(Fiber &from, Fiber &to, bool leaving_for_good) {
#ifdef KESTRUM_ASAN
  // to.stack_ is null for the thread's own stack, whose bounds the first fiber recorded.
  const bool fiber = to.stack_ != nullptr;
  to.switched_from_ = &from;
  __sanitizer_start_switch_fiber(leaving_for_good ? nullptr : &from.asan_fake_stack_,
                                 fiber ? to.stack_ : to.thread_bottom_,
                                 fiber ? to.bytes_ : to.thread_bytes_);
#else
  (void)leaving_for_good;
#endif
#ifdef KESTRUM_TSAN
  __tsan_switch_to_fiber(to.tsan_fiber_, 0);
#endif
#ifdef KESTRUM_FIBER_SWITCH_ASM
  kestrum_fiber_switch(&from.stack_pointer_, to.stack_pointer_);
#else
  swapcontext(&from.context_, &to.context_);
#endif
  from.arrived();
}

}  // namespace kestrum::family

// kestrum_integrate_family: refuses what it cannot run before anything is called, lays out the
// work area (the caller's, or one allocated once) and hands the integrals to the scheduler.
#include <cstddef>
#include <cstdint>

#include "kestrum.h"
#include "layout.h"
#include "methods.h"
#include "oscillatory/fourier_tables.h"
#include "scheduler.h"
#include "work_area.h"

namespace kestrum::family {
namespace {

// The record callers rely on, as laid out on a 64-bit platform.
static_assert(sizeof(void *) != 8 || sizeof(kestrum_family) == 112);
static_assert(sizeof(void *) != 8 || KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS == 88);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, complex_values) == 96);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, norm) == 100);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, error_norms) == 104);
static_assert(sizeof(void *) != 8 || KESTRUM_FAMILY_SIZE_WITHOUT_FACTOR == 64);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, frequency) == 72);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, frequencies) == 80);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, count) == 24);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, a) == 32);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, batch_limit) == 48);
static_assert(sizeof(void *) != 8 || offsetof(kestrum_family, distances) == 56);
static_assert(offsetof(kestrum_family, size) == 0);
// A batch of one integral is never split: the factor's largest batch is a level of its grids.
static_assert(oscillatory::kLargestGrid <= KESTRUM_FACTOR_LARGEST_BATCH);
static_assert(KESTRUM_AUTOMATIC_LARGEST_BATCH <= KESTRUM_FACTOR_LARGEST_BATCH &&
              KESTRUM_FACTOR_LARGEST_BATCH <= KESTRUM_FAMILY_DEFAULT_BATCH);

// How many integrals a caller's area holds at once, at most most.
uint64_t fitting(const kestrum_family &family, const kestrum_options &options, uint64_t limit,
                 uint64_t most, std::size_t work_size) {
  const std::size_t fixed = kestrum_family_work_size_for(&family, &options, limit, 0);
  const std::size_t one = kestrum_family_work_size_for(&family, &options, limit, 1);
  if (one == SIZE_MAX || work_size < fixed) return 0;  // SIZE_MAX: the size overflows
  const std::size_t each = one - fixed;
  const uint64_t fit = (work_size - fixed) / each;
  return fit < most ? fit : most;
}

}  // namespace
}  // namespace kestrum::family

extern "C" KESTRUM_API int32_t kestrum_integrate_family(
    const kestrum_family *family, const kestrum_options *options, double *values, double *errors,
    int32_t *statuses, uint64_t *evaluations, uint64_t *calls, size_t work_size, void *work) {
  using namespace kestrum::family;
  if (kestrum_family_refusal(family, options) != nullptr ||
      (family->count != 0 && (values == nullptr || errors == nullptr || statuses == nullptr))) {
    return KESTRUM_BAD_ARGUMENT;
  }
  if (work != nullptr && kestrum::misaligned_for_double(work)) return KESTRUM_BAD_ARGUMENT;
  const uint64_t limit = kestrum_family_batch_limit(family);
  const uint64_t most = kestrum_family_in_flight(family->count, limit);
  uint64_t in_flight = most;
  kestrum::OwnWorkArea own;
  if (work != nullptr) {
    in_flight = fitting(*family, *options, limit, most, work_size);
    if (in_flight == 0 && family->count != 0) return KESTRUM_BAD_ARGUMENT;
  } else if (family->count != 0) {
    const std::size_t bytes = kestrum_family_work_size_for(family, options, limit, in_flight);
    work = bytes == SIZE_MAX ? nullptr : own.allocate(bytes, 1);
    if (work == nullptr) return KESTRUM_NO_MEMORY;
  }
  uint64_t made = 0;
  if (family->count != 0) {
    const uint64_t m = kestrum_family_components(family);
    const int32_t complex_values = kestrum_family_complex_values(family);
    const Outputs outputs{values, errors, statuses, evaluations,
                          kestrum_family_has_components(family) ? family->error_norms : nullptr};
    const std::size_t member = kestrum_family_member_work_size(
        m, complex_values, kestrum_family_has_factor(family), options->interval_limit);
    made = run(*family, *options, outputs,
               layout(work, limit, complex_values != 0 ? 2 * m : m, member, in_flight));
  }
  if (calls != nullptr) *calls = made;
  return KESTRUM_OK;
}

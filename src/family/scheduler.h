// The family's scheduler: runs the integrals in flight on fibers and makes one callback call
// whenever every one of them waits for values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fiber.h"
#include "kestrum.h"
#include "layout.h"

namespace kestrum::family {

// Where each integral's outputs go.
struct Outputs {
  double *values;
  double *errors;
  int32_t *statuses;
  uint64_t *evaluations;  // may be null
  double *error_norms;    // may be null
};

// Runs every integral of the family in the area laid out by layout; returns the calls made.
uint64_t run(const kestrum_family &family, const kestrum_options &options, const Outputs &outputs,
             const Layout &layout);

}  // namespace kestrum::family

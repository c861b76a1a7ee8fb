// Method 3 for any integrand it can call: kestrum_integrate's, or an extended problem's segment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "batch.h"
#include "kestrum.h"

namespace kestrum::automatic {

// Method 3 on [a, b], with kestrum_integrate's arguments besides the integrand; the Transform
// samples for distances when the integrand takes them.
double integrate(const Integrand &integrand, double a, double b, const kestrum_options *options,
                 int32_t *status, double *abserr, std::size_t work_size, void *work);

}  // namespace kestrum::automatic

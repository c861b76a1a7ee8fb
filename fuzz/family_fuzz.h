// The fuzz checks of kestrum_integrate_family.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_input.h"
#include "kestrum.h"

namespace kestrum_fuzz {

// A family of up to six integrals, picked from the input, with the given options (their method
// now and then replaced by method 3, which families take alone) and integrands made from f; checks
// it against the family's rules and every integral against its own kestrum_integrate_extended call.
void check_family(FuzzedDataProvider &in, const kestrum_options &options, const Integrand &f);

}  // namespace kestrum_fuzz

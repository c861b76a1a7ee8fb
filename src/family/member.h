// One integral of a family: the extended problem it runs, exactly as a separate call would pose
// it, and where its outputs go.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum.h"
#include "scheduler.h"

namespace kestrum::family {

// Integral k's problem, its batches handed to evaluate(context, ...): the family's limits,
// distances, components, complex values and norm, no breakpoints, and the family's factor, if
// any, with the integral's frequency.
inline kestrum_problem member_problem(const kestrum_family &family, uint64_t k,
                                      kestrum_extended_evaluate evaluate, void *context) {
  kestrum_problem problem = kestrum_problem_for(evaluate, context, family.a[k], family.b[k]);
  problem.distances = family.distances;
  if (kestrum_family_has_components(&family)) {
    problem.components = family.components;
    problem.complex_values = family.complex_values;
    problem.norm = family.norm;
  }
  if (kestrum_family_has_factor(&family)) {
    problem.oscillation = family.oscillation;
    problem.frequency = family.frequencies != nullptr ? family.frequencies[k] : family.frequency;
  }
  return problem;
}

// Where integral k's outputs lie: its values (2m doubles when complex) and its m estimates.
struct MemberOutputs {
  double *values;
  double *errors;
  uint64_t doubles;     // values
  uint64_t components;  // estimates
};

inline MemberOutputs member_outputs(const Outputs &outputs, const kestrum_problem &problem,
                                    uint64_t k) {
  const uint64_t m = problem.components;
  const uint64_t doubles = problem.complex_values != 0 ? 2 * m : m;
  return {outputs.values + k * doubles, outputs.errors + k * m, doubles, m};
}

// Writes what kestrum_integrate_extended left for a refused integral: values and estimates 0.
inline void write_refused(const MemberOutputs &out) {
  for (uint64_t i = 0; i < out.doubles; ++i) out.values[i] = 0.0;
  for (uint64_t i = 0; i < out.components; ++i) out.errors[i] = 0.0;
}

}  // namespace kestrum::family

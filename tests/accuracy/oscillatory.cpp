/*
 * Computes each integral of f(x) times a sine or cosine, from 0 to infinity, in two ways with the
 * same options. with_factor() gives the library f alone and describes the factor in the problem;
 * as_product() multiplies the factor into the integrand and uses the plain entry. Both go through
 * the same callback type, whose multiplied pointer decides which form it evaluates, and each run
 * has its own count, so a row sets accuracy and cost side by side.
 */
#include "oscillatory.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "battery.h"
#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

const OscillatoryReference kReferences[] = {
#include "oscillatory_references.inc"
};

struct Named {
  // name is the key that find() compares; label is the readable form of the same function.
  const char *name, *label;
  OscillatoryFunction f;
};

const Named kIntegrands[] = {
    {"inv_x", "1/x", [](double x) { return 1 / x; }},
    {"inv_sqrt", "1/√x", [](double x) { return 1 / std::sqrt(x); }},
    {"inv_one_plus", "1/(1+x)", [](double x) { return 1 / (1 + x); }},
    {"log_inv_sqrt", "log x/√x", [](double x) { return std::log(x) / std::sqrt(x); }},
    {"inv_one_plus_x2", "1/(1+x²)", [](double x) { return 1 / (1 + x * x); }},
    {"exp", "e^-x", [](double x) { return std::exp(-x); }},
    {"x_over_one_plus_x2", "x/(1+x²)", [](double x) { return x / (1 + x * x); }},
    {"exp_inv_sqrt", "e^-x/√x", [](double x) { return std::exp(-x) / std::sqrt(x); }},
};

// Returns a pointer into the table, so callers can read the label as well as f; an unknown name
// gives null.
const Named *find(const char *name) {
  for (const Named &named : kIntegrands) {
    if (std::strcmp(named.name, name) == 0) return &named;
  }
  return nullptr;
}

// f alone for the extended entry, or f times the factor as a caller would write it.
struct Counted {
  OscillatoryFunction f;
  const OscillatoryReference *multiplied;  // null: f alone
  uint64_t evaluations = 0;

  // With frequency 2 and a sine factor, x = 3 gives f(3) * sin(6); any oscillation other than the
  // sine takes the cosine.
  double at(double x) const {
    if (multiplied == nullptr) return f(x);
    const double wx = multiplied->frequency * x;
    return f(x) *
           (multiplied->oscillation == KESTRUM_OSCILLATION_SIN ? std::sin(wx) : std::cos(wx));
  }
  // The distances are dropped and y is filled as n plain doubles, which fits because with_factor()
  // asks for one real component.
  static void extended(void *context, std::size_t n, const double *x, const double *,
                       const double *, double *y) {
    plain(context, n, x, y);
  }
  static void plain(void *context, std::size_t n, const double *x, double *y) {
    auto *self = static_cast<Counted *>(context);
    self->evaluations += n;
    for (std::size_t i = 0; i < n; ++i) y[i] = self->at(x[i]);
  }
};

double true_error(const OscillatoryReference &reference, double value) {
  return std::fabs((value - reference.hi) - reference.lo);
}

Attempt with_factor(const OscillatoryReference &reference, const kestrum_options &options) {
  // reference.f must be a name in kIntegrands, as the result of find() is dereferenced at once.
  Counted counted{find(reference.f)->f, nullptr};
  kestrum_problem problem;
  // Zeroing comes first, so every field not set below, such as the breakpoints and the distance
  // flag, stays 0 or null.
  std::memset(&problem, 0, sizeof problem);
  problem.size = sizeof problem;
  problem.evaluate = &Counted::extended;
  problem.context = &counted;
  problem.a = 0.0;
  problem.b = std::numeric_limits<double>::infinity();
  problem.components = 1;
  problem.oscillation = reference.oscillation;
  problem.frequency = reference.frequency;
  Attempt out{};
  out.status =
      kestrum_integrate_extended(&problem, &options, &out.value, &out.abserr, nullptr, 0, nullptr);
  out.true_error = true_error(reference, out.value);
  out.evaluations = counted.evaluations;
  return out;
}

Attempt as_product(const OscillatoryReference &reference, const kestrum_options &options) {
  Counted counted{find(reference.f)->f, &reference};
  const kestrum_integrand integrand{&Counted::plain, &counted};
  Attempt out{};
  out.value = kestrum_integrate(&integrand, 0.0, std::numeric_limits<double>::infinity(), &options,
                                &out.status, &out.abserr, 0, nullptr);
  out.true_error = true_error(reference, out.value);
  out.evaluations = counted.evaluations;
  return out;
}

}  // namespace

std::span<const OscillatoryReference> oscillatory_references() { return kReferences; }

OscillatoryFunction find_oscillatory_integrand(const char *f) {
  const Named *named = find(f);
  return named != nullptr ? named->f : nullptr;
}

const char *oscillatory_label(const char *f) {
  const Named *named = find(f);
  return named != nullptr ? named->label : nullptr;
}

OscillatoryRow run_oscillatory(const OscillatoryReference &reference, double epsrel) {
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel, 0, 1000};
  // The members are initialized in order, so the factor run finishes before the product run
  // begins.
  return {.reference = &reference,
          .epsrel = epsrel,
          .factor = with_factor(reference, options),
          .product = as_product(reference, options)};
}

std::vector<OscillatoryRow> run_oscillatory_battery() {
  std::vector<OscillatoryRow> rows;
  // Each row costs two integrations, one per form, and the rows of one reference stay together.
  for (const OscillatoryReference &reference : kReferences) {
    for (const double epsrel : kTolerances) rows.push_back(run_oscillatory(reference, epsrel));
  }
  return rows;
}

}  // namespace kestrum::accuracy

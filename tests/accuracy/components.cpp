/*
 * Integrates families of functions that differ only in a parameter, all components in one library
 * call, and sets the error estimates beside the true errors. A reference names its integrand and a
 * range of kComponents; run() looks the integrand up, wraps it in a Counted callback, fills in the
 * problem and turns the outputs into a ComponentRow. The battery hands run() the full range, while
 * the search for the hardest component hands it one-element slices of that range.
 */
#include "components.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "battery.h"
#include "counted.h"
#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

#include "component_references.inc"

using Complex = std::complex<double>;

// The resolvent's pole, its breakpoint in component_references.inc.
constexpr double kPole = 0.3;

// 1/(d - i eps) for d = x - c, formed as (d + i eps) / (d^2 + eps^2).
Complex resolvent(double d, double eps) { return Complex(d, eps) / (d * d + eps * eps); }

struct Named {
  const char *name;
  ComponentFunction f;
};

// The arguments are the component's parameter, x, and the distances xa and xb. Every entry returns
// a complex value; for a real problem Counted stores the real part alone, so wave would then
// integrate cos(wx).
const Named kIntegrands[] = {
    {"power", [](double alpha, double x, double, double) { return Complex(std::pow(x, alpha)); }},
    {"moment",
     [](double k, double x, double, double) { return Complex(std::pow(x, k) * std::exp(-x)); }},
    {"wave",
     [](double w, double x, double, double) { return Complex(std::cos(w * x), std::sin(w * x)); }},
    // x - c is -xb left of the pole and xa right of it: exact where it is small.
    {"resolvent", [](double eps, double x, double xa,
                     double xb) { return resolvent(x < kPole ? -xb : xa, eps); }},
    {"resolvent_in_x",
     [](double eps, double x, double, double) { return resolvent(x - kPole, eps); }},
    // f alone, the factor multiplied in by the library.
    {"inverse_plus", [](double k, double x, double, double) { return Complex(1 / (k + x)); }},
    {"exp_moment",
     [](double k, double x, double, double) { return Complex(std::pow(x, k) * std::exp(-x)); }},
    {"rational",
     [](double b, double x, double, double) { return Complex(b, x) / (b * b + x * x); }},
};

// The reference is hi + lo, and hi goes first: near it the subtraction is exact, so lo still
// counts. If value.real() equals re_hi, the real part comes out as -re_lo, not as 0.
double true_error(const ExactComponent &exact, Complex value) {
  const double re = (value.real() - exact.re_hi) - exact.re_lo;
  const double im = (value.imag() - exact.im_hi) - exact.im_lo;
  return std::hypot(re, im);
}

// The norm of the estimates that the report gives: the Euclidean norm for L2, else the largest.
double in_norm(int32_t norm, const std::vector<double> &errors) {
  // Errors 3 and 4 give hypot(hypot(0, 3), 4) = 5 under L2 and 4 otherwise; an empty list gives 0.
  double result = 0.0;
  for (const double e : errors)
    result = norm == KESTRUM_NORM_L2 ? std::hypot(result, e) : std::fmax(result, e);
  return result;
}

ComponentRow run(const ComponentReference &reference, std::span<const ExactComponent> components,
                 double epsrel) {
  const ComponentFunction f = find_component_integrand(reference.integrand);
  // k counts from the start of the span passed in, not of kComponents, so a one-element slice
  // finds its own parameter at k = 0. f must not be null by now: the name has to be in
  // kIntegrands.
  const auto point = [f, components](std::size_t k, double x, double xa, double xb) {
    return f(components[k].parameter, x, xa, xb);
  };
  Counted<decltype(point)> counted{point, components.size(), reference.complex_values};
  kestrum_problem problem =
      kestrum_problem_for(&decltype(counted)::evaluate, &counted, reference.a, reference.b);
  problem.components = components.size();
  problem.complex_values = reference.complex_values ? 1 : 0;
  problem.norm = reference.norm;
  problem.distances = reference.distances ? 1 : 0;
  problem.breakpoint_count = reference.breakpoint_count;
  // The problem borrows the address of a single double inside the reference, so breakpoint_count
  // must be 0 or 1.
  problem.breakpoints = reference.breakpoint_count != 0 ? &reference.breakpoint : nullptr;
  problem.oscillation = reference.oscillation;
  problem.frequency = reference.frequency;
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel, 0, 1000};
  const std::size_t m = components.size();
  // Complex results are interleaved: with m = 3 there are 6 doubles, and component 2 sits at
  // values[4] and values[5].
  std::vector<double> values(reference.complex_values ? 2 * m : m);
  // errors is sized up front because the library writes through its data pointer; values and
  // true_errors grow in the loop below. The row points to the reference, which must outlive it.
  ComponentRow row{.reference = &reference,
                   .epsrel = epsrel,
                   .status = 0,
                   .values = {},
                   .errors = std::vector<double>(m),
                   .true_errors = {},
                   .error_norm = 0.0,
                   .true_error_norm = 0.0,
                   .calls = 0,
                   .evaluations = 0};
  kestrum_report report{};
  report.size = sizeof report;
  row.status = kestrum_integrate_extended(&problem, &options, values.data(), row.errors.data(),
                                          &report, 0, nullptr);
  for (std::size_t k = 0; k < m; ++k) {
    const Complex value =
        reference.complex_values ? Complex(values[2 * k], values[2 * k + 1]) : Complex(values[k]);
    row.values.push_back(value);
    row.true_errors.push_back(true_error(components[k], value));
  }
  row.error_norm = report.error_norm;
  row.true_error_norm = in_norm(reference.norm, row.true_errors);
  row.calls = counted.calls;
  row.evaluations = counted.evaluations;
  return row;
}

}  // namespace

std::span<const ComponentReference> component_references() { return kReferences; }

// A view into kComponents, not a copy: first = 3 and count = 2 select rows 3 and 4. The range must
// lie within the table.
std::span<const ExactComponent> exact_components(const ComponentReference &reference) {
  return std::span<const ExactComponent>(kComponents).subspan(reference.first, reference.count);
}

ComponentFunction find_component_integrand(const char *integrand) {
  for (const Named &named : kIntegrands) {
    if (std::strcmp(named.name, integrand) == 0) return named.f;
  }
  return nullptr;
}

ComponentRow run_components(const ComponentReference &reference, double epsrel) {
  return run(reference, exact_components(reference), epsrel);
}

std::vector<ComponentRow> run_component_battery() {
  std::vector<ComponentRow> rows;
  for (const ComponentReference &reference : kReferences) {
    for (const double epsrel : kTolerances) rows.push_back(run_components(reference, epsrel));
  }
  return rows;
}

// Integrates each component alone, a full run apiece, and keeps the largest count whatever the
// status; an empty range gives 0.
uint64_t hardest_component_evaluations(const ComponentReference &reference, double epsrel) {
  uint64_t most = 0;
  const std::span<const ExactComponent> components = exact_components(reference);
  for (std::size_t k = 0; k < components.size(); ++k) {
    most = std::max(most, run(reference, components.subspan(k, 1), epsrel).evaluations);
  }
  return most;
}

}  // namespace kestrum::accuracy

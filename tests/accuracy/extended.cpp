/*
 * Integrates scalar functions with breakpoints and end distances through the extended entry, and
 * compares each result with a reference value held as hi + lo. A reference's name is also the key
 * of its integrand, so the two tables must agree on it. run_extended() adapts the integrand to the
 * Counted callback, hands the library the reference's interval, breakpoints and distance flag, and
 * returns the estimate, the true error and the cost in one row.
 */
#include "extended.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

#include "battery.h"
#include "counted.h"
#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kOneThird = 1.0 / 3.0;

const ExtendedReference kReferences[] = {
#include "extended_references.inc"
};

// |x - c| as the distance to the end of x's segment at c: xb left of c, xa right of it.
double to_breakpoint(double x, double xa, double xb, double c) { return x < c ? xb : xa; }

// sign(x - c) |x - c|^-p, |x - c| in x or from the distances.
double signed_power(double x, double d, double c, double p) {
  // x = c counts as the right side. Left of c, d = 0.25 and p = 0.5 give -2; with a positive p, d
  // = 0 gives an infinity.
  return (x < c ? -1.0 : 1.0) * std::pow(d, -p);
}

struct Named {
  const char *name;
  ExtendedFunction f;
};

// The integrands of x alone ignore the distances; the others use nothing else.
const Named kIntegrands[] = {
    {"bp_kink_third", [](double x, double, double) { return std::fabs(x - kOneThird); }},
    {"bp_floor_3x", [](double x, double, double) { return std::floor(3 * x); }},
    {"bp_ceil_3x", [](double x, double, double) { return std::ceil(3 * x); }},
    {"bp_ramp_06", [](double x, double, double) { return std::fmax(0.0, x - 0.6); }},
    {"bp_step_055", [](double x, double, double) { return x < 0.55 ? 2.0 : 0.0; }},
    {"bp_tent_half_line", [](double x, double, double) { return std::fmax(0.0, 1 - x); }},
    {"bp_sqrt_pole_03", [](double x, double, double) { return 1 / std::sqrt(std::fabs(x - 0.3)); }},
    {"bp_pow_075_0123",
     [](double x, double, double) { return std::pow(std::fabs(x - 0.123), -0.75); }},
    {"bp_log_03", [](double x, double, double) { return std::log(std::fabs(x - 0.3)); }},
    {"bp_log_third", [](double x, double, double) { return std::log(std::fabs(x - kOneThird)); }},
    {"bp_log_071", [](double x, double, double) { return std::log(std::fabs(x - 0.71)); }},
    {"bp_exp_abs_line", [](double x, double, double) { return std::exp(-std::fabs(x - 1)); }},
    {"cancel_sqrt_03",
     [](double x, double, double) { return signed_power(x, std::fabs(x - 0.3), 0.3, 0.5); }},
    {"cancel_cbrt_045",
     [](double x, double, double) { return signed_power(x, std::fabs(x - 0.45), 0.45, 1.0 / 3); }},
    {"cancel_dist_sqrt_049",
     [](double x, double xa, double xb) {
       // Close to 0.49 the difference x - 0.49 keeps few correct digits, so the size comes from
       // the distance and x only picks the side and the sign.
       return signed_power(x, to_breakpoint(x, xa, xb, 0.49), 0.49, 0.5);
     }},
    {"cancel_dist_cbrt_045",
     [](double x, double xa, double xb) {
       return signed_power(x, to_breakpoint(x, xa, xb, 0.45), 0.45, 1.0 / 3);
     }},
    {"dist_chebyshev", [](double, double xa, double xb) { return 1 / std::sqrt(xa * xb); }},
    {"dist_pow_08", [](double, double, double xb) { return std::pow(xb, -0.8); }},
    {"dist_pow_099", [](double, double, double xb) { return std::pow(xb, -0.99); }},
    {"dist_log_over_sqrt", [](double, double, double xb) { return std::log(xb) / std::sqrt(xb); }},
    {"dist_pow_0999_xa", [](double, double xa, double) { return std::pow(xa, -0.999); }},
    {"dist_sqrt_pole_03",
     [](double x, double xa, double xb) { return 1 / std::sqrt(to_breakpoint(x, xa, xb, 0.3)); }},
    {"dist_pow_075_0123",
     [](double x, double xa, double xb) {
       return std::pow(to_breakpoint(x, xa, xb, 0.123), -0.75);
     }},
    {"dist_gamma_half_from_2",
     [](double, double xa, double) { return std::exp(-xa) / std::sqrt(xa); }},
    {"dist_exp_abs_pole_line",
     [](double x, double xa, double xb) {
       // On the segment that runs to +inf, xb is infinite and the pole lies at the left end, so xa
       // is the distance to it; on the segment from -inf, xb is.
       return std::exp(-std::fabs(x)) / std::sqrt(std::isinf(xb) ? xa : xb);
     }},
};

}  // namespace

std::span<const ExtendedReference> extended_references() { return kReferences; }

ExtendedFunction find_extended_integrand(const char *name) {
  for (const Named &named : kIntegrands) {
    if (std::strcmp(named.name, name) == 0) return named.f;
  }
  return nullptr;
}

ExtendedRow run_extended(const ExtendedReference &reference, double epsrel) {
  const ExtendedFunction f = find_extended_integrand(reference.name);
  // The integrand is scalar, so the component index is dropped, and the value becomes a complex
  // number with imaginary part 0 to fit what Counted expects.
  const auto point = [f](std::size_t, double x, double xa, double xb) {
    return std::complex<double>(f(x, xa, xb));
  };
  // The defaults stand for the rest: one component, real values, counters at 0. The problem holds
  // this object's address, so it must stay in place until the call returns.
  Counted<decltype(point)> counted{point};
  kestrum_problem problem =
      kestrum_problem_for(&decltype(counted)::evaluate, &counted, reference.a, reference.b);
  // Integrands of xa and xb need this flag: without distances Counted passes +inf for both, and
  // dist_chebyshev, for one, would be 1/sqrt(inf) = 0 everywhere.
  problem.distances = reference.distances ? 1 : 0;
  problem.breakpoint_count = reference.breakpoint_count;
  problem.breakpoints = reference.breakpoints;
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, epsrel, 0, 1000};
  ExtendedRow row{.reference = &reference,
                  .epsrel = epsrel,
                  .status = 0,
                  .value = 0.0,
                  .abserr = 0.0,
                  .true_error = 0.0,
                  .calls = 0,
                  .evaluations = 0};
  // With one real component, value and abserr serve as output arrays of length 1. The status is
  // stored, not acted on, so the true error below is taken whatever it says.
  row.status =
      kestrum_integrate_extended(&problem, &options, &row.value, &row.abserr, nullptr, 0, nullptr);
  // hi is subtracted before lo: if value equals hi, |lo| is left, where a rounded hi + lo could
  // have lost it.
  row.true_error = std::fabs((row.value - reference.hi) - reference.lo);
  row.calls = counted.calls;
  row.evaluations = counted.evaluations;
  return row;
}

std::vector<ExtendedRow> run_extended_battery() {
  std::vector<ExtendedRow> rows;
  // Rows of one reference stay together, in the order of kTolerances.
  for (const ExtendedReference &reference : kReferences) {
    for (const double epsrel : kTolerances) rows.push_back(run_extended(reference, epsrel));
  }
  return rows;
}

}  // namespace kestrum::accuracy

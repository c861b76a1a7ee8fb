/*
 * Integrates a set of named test functions with every configuration that can take their range, at
 * each tolerance, and records value, status, estimate, true error and cost as rows. The tables are
 * joined by name: a reference's name finds its formula, and a known underestimate's name and
 * configuration find the rows it excuses. run_battery walks the tables and hands each admitted
 * combination to run, which makes one library call through a counting callback.
 * find_known_underestimate and at_rounding_level then judge finished rows. Rows and lookups hold
 * pointers into the constant tables, so an entry's address serves as its identity.
 */
#include "battery.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

// As a limit it marks an unbounded range, which applies keeps away from methods 0 and 1 and
// range_text prints with a round bracket.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Fills the value of a divergent reference. It carries through run's subtraction into true_error,
// and as a comparison with NaN is false, at_rounding_level is false for such a row.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// The include expands inside the braces, so the generated file may hold nothing but initializers
// separated by commas. A name here must also appear in kIntegrands, or run_battery leaves the
// reference out.
constexpr Reference kReferences[] = {
#include "references.inc"
};

// Integrals that do not exist: tails and endpoint singularities whose partial integrals grow
// without bound.
constexpr Reference kDivergent[] = {
    {"div_inverse_tail", "divergent", 1.0, kInf, nullptr, kNaN, kNaN},
    {"div_inverse_pole", "divergent", 0.0, 1.0, nullptr, kNaN, kNaN},
    {"div_pow_m12", "divergent", 0.0, 1.0, nullptr, kNaN, kNaN},
    {"div_one", "divergent", 0.0, kInf, nullptr, kNaN, kNaN},
    {"div_x", "divergent", 0.0, kInf, nullptr, kNaN, kNaN},
    {"div_square_line", "divergent", -kInf, kInf, nullptr, kNaN, kNaN},
    {"div_inverse_sqrt_tail", "divergent", 1.0, kInf, nullptr, kNaN, kNaN},
    {"div_exp", "divergent", 0.0, kInf, nullptr, kNaN, kNaN},
};

// The singular point of the interior integrands is this double, not the real number 1/3. A node
// that hits it exactly gives +inf in interior_sqrt_pole, -inf in interior_log and 0 in kink.
constexpr double kOneThird = 1.0 / 3.0;
// Dividing by 4 is exact, so this is a quarter of the rounded pi. The peaks and the bound in
// peak_rounding_level both use it and have to agree on where the peak stands.
constexpr double kPeakCentre = kPi / 4;

// 1/((x - pi/4)^2 + 10^(-2k)): a peak of height 10^(2k) and width 10^(-k).
template <int k>
double peak(double x) {
  // Holds 10^(-2k), picked at compile time. The last branch takes every k outside 1 to 5, so it
  // serves k = 6, and a further k needs a case of its own or it repeats that peak.
  constexpr double kWidthSquared = k == 1   ? 1e-2
                                   : k == 2 ? 1e-4
                                   : k == 3 ? 1e-6
                                   : k == 4 ? 1e-8
                                   : k == 5 ? 1e-10
                                            : 1e-12;
  // The added term keeps the denominator above zero even at the centre. For k = 3 the value is 1e6
  // at the centre, and at a distance of 1e-3 it is 1 / (1e-6 + 1e-6) = 5e5, half the height.
  return 1 / ((x - kPeakCentre) * (x - kPeakCentre) + kWidthSquared);
}

// cos(2^k sin x): 2^k / pi oscillations on [0, pi].
template <int k>
double bessel_wave(double x) {
  // The shift is done in int and converts to double exactly. For k = 7 the phase 128 sin x climbs
  // from 0 to 128 and returns over [0, pi], 256 radians in all, or about 41 oscillations.
  return std::cos(double(1 << k) * std::sin(x));
}

// e^(-x/eps) for eps = 10^k.
template <int k>
double layer(double x) {
  // The last branch serves k = -8 and also any k not listed before it, so a new width needs its
  // own case.
  constexpr double kEpsilon = k == -2 ? 1e-2 : k == -4 ? 1e-4 : k == -6 ? 1e-6 : 1e-8;
  // The result underflows to 0 once x / kEpsilon passes about 745. For k = -8 that happens near x
  // = 7.5e-6, so a rule whose nodes all lie farther from 0 than that sees a function that is zero
  // everywhere.
  return std::exp(-x / kEpsilon);
}

// exp(-x^2 / (2 sigma^2)), the divisor formed as a double.
double gauss_sigma(double x, double sigma) { return std::exp(-x * x / (2 * sigma * sigma)); }

// Each definition uses exactly the parameters that tools/accuracy_references.py integrates.
constexpr Integrand kIntegrands[] = {
    {"square", [](double x) { return x * x; }},
    {"poly_deg7", [](double x) { return x * x * x * (x * x * x * x - 3) + 2; }},
    {"poly_deg30", [](double x) { return std::pow(x, 30); }},
    {"odd_cubic", [](double x) { return (x - 0.5) * (x - 0.5) * (x - 0.5); }},
    {"odd_line", [](double x) { return x; }},
    {"sin_period", [](double x) { return std::sin(x); }},
    {"log_cauchy", [](double x) { return std::log(x) / (1 + x * x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"log1p", [](double x) { return std::log1p(x); }},
    {"cos10", [](double x) { return std::cos(10 * x); }},
    {"gauss3", [](double x) { return std::exp(-x * x); }},
    {"runge", [](double x) { return 1 / (1 + 25 * x * x); }},
    {"peak_centre", [](double x) { return 1 / (x * x + 1e-4); }},
    {"peak_offset", [](double x) { return 1 / ((x - 0.3) * (x - 0.3) + 1e-6); }},
    {"peak_k1", peak<1>},
    {"peak_k2", peak<2>},
    {"peak_k3", peak<3>},
    {"peak_k4", peak<4>},
    {"peak_k5", peak<5>},
    {"peak_k6", peak<6>},
    {"sech2", [](double x) { return 1 / (std::cosh(10 * x) * std::cosh(10 * x)); }},
    {"lorentz_wide", [](double x) { return 1 / (1 + x * x); }},
    {"tiny_scale", [](double x) { return 1e-300 * std::exp(x); }},
    {"huge_scale", [](double x) { return 1e300 * std::exp(x); }},
    {"pow_m09", [](double x) { return std::pow(x, -0.9); }},
    {"pow_m07", [](double x) { return std::pow(x, -0.7); }},
    {"pow_m05", [](double x) { return std::pow(x, -0.5); }},
    {"pow_m03", [](double x) { return std::pow(x, -0.3); }},
    {"pow_p03", [](double x) { return std::pow(x, 0.3); }},
    {"pow_p15", [](double x) { return std::pow(x, 1.5); }},
    {"pow_p2", [](double x) { return std::pow(x, 2.0); }},
    {"powlog_m09", [](double x) { return -std::pow(x, -0.9) * std::log(x); }},
    {"powlog_m06", [](double x) { return -std::pow(x, -0.6) * std::log(x); }},
    {"powlog_p03", [](double x) { return -std::pow(x, 0.3) * std::log(x); }},
    {"powlog_p2", [](double x) { return -std::pow(x, 2.0) * std::log(x); }},
    {"log", [](double x) { return std::log(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"log_over_sqrt", [](double x) { return std::log(x) / std::sqrt(x); }},
    {"x_log_x", [](double x) { return x * std::log(x); }},
    {"chebyshev_weight", [](double x) { return 1 / std::sqrt((1 - x) * (1 + x)); }},
    {"kink", [](double x) { return std::fabs(x - kOneThird); }},
    {"jump", [](double x) { return x < 0.4 ? 1.0 : 2.0; }},
    {"floor_steps", [](double x) { return std::floor(3 * x); }},
    {"interior_sqrt_pole", [](double x) { return 1 / std::sqrt(std::fabs(x - kOneThird)); }},
    {"interior_log", [](double x) { return std::log(std::fabs(x - kOneThird)); }},
    {"sin100", [](double x) { return std::sin(100 * x); }},
    {"bessel_k1", bessel_wave<1>},
    {"bessel_k3", bessel_wave<3>},
    {"bessel_k5", bessel_wave<5>},
    {"bessel_k7", bessel_wave<7>},
    {"cos_over_sqrt", [](double x) { return std::cos(x) / std::sqrt(x); }},
    {"x_sin30", [](double x) { return x * std::sin(30 * x); }},
    {"cos_wide", [](double x) { return std::cos(x); }},
    {"sin_of_inverse", [](double x) { return std::sin(1 / x); }},
    {"exp_decay", [](double x) { return std::exp(-x); }},
    {"x2_exp_decay", [](double x) { return x * x * std::exp(-x); }},
    {"exp_left", [](double x) { return std::exp(x); }},
    {"inverse_square_tail", [](double x) { return 1 / (x * x); }},
    {"tail_p11", [](double x) { return std::pow(1 + x, -1.1); }},
    {"tail_p13", [](double x) { return std::pow(1 + x, -1.3); }},
    {"tail_p15", [](double x) { return std::pow(1 + x, -1.5); }},
    {"tail_p2", [](double x) { return std::pow(1 + x, -2.0); }},
    {"tail_p25", [](double x) { return std::pow(1 + x, -2.5); }},
    {"tail_p3", [](double x) { return std::pow(1 + x, -3.0); }},
    {"gamma_m09", [](double x) { return std::pow(x, -0.9) * std::exp(-x); }},
    {"gamma_m03", [](double x) { return std::pow(x, -0.3) * std::exp(-x); }},
    {"gamma_p05", [](double x) { return std::pow(x, 0.5) * std::exp(-x); }},
    {"gamma_p37", [](double x) { return std::pow(x, 3.7) * std::exp(-x); }},
    {"lorentz_half", [](double x) { return 1 / (1 + x * x); }},
    {"lorentz_line", [](double x) { return 1 / (1 + x * x); }},
    {"gauss_line", [](double x) { return std::exp(-x * x); }},
    {"gauss_shifted", [](double x) { return std::exp(-(x - 3) * (x - 3)); }},
    // Centred far from the origin: a first batch on the real line may see only zeros.
    {"gauss_far", [](double x) { return std::exp(-(x - 100) * (x - 100)); }},
    {"gauss_wide", [](double x) { return std::exp(-x * x * 0.01); }},
    {"gauss_narrow", [](double x) { return std::exp(-100 * x * x); }},
    {"quartic_line", [](double x) { return 1 / (1 + x * x * x * x); }},
    {"sech_line", [](double x) { return 1 / std::cosh(x); }},
    {"laplace_line", [](double x) { return std::exp(-std::fabs(x)); }},
    {"quartic_half", [](double x) { return 1 / (1 + x * x * x * x); }},
    {"exp_over_sqrt", [](double x) { return std::exp(-x) / std::sqrt(x); }},
    {"cauchy_sqrt", [](double x) { return 1 / ((1 + x) * std::sqrt(x)); }},
    {"damped_cos", [](double x) { return std::exp(-x) * std::cos(x); }},
    {"sinc_half", [](double x) { return x == 0 ? 1.0 : std::sin(x) / x; }},
    {"cos_over_one_plus", [](double x) { return std::cos(x) / (1 + x); }},
    {"cos_over_sqrt_from_1", [](double x) { return std::cos(x) / std::sqrt(x); }},
    // A phase that overflows far out holds no phase at all there: taken as 0, so that the
    // integrand stays finite as a caller would write it.
    {"chirp", [](double x) { return std::isfinite(x * x) ? std::sin(x * x) : 0.0; }},
    {"x_sin_x3", [](double x) { return std::isfinite(x * x * x) ? x * std::sin(x * x * x) : 0.0; }},
    {"sinc_squared", [](double x) { return x == 0 ? 1.0 : std::sin(x) * std::sin(x) / (x * x); }},
    {"exp_to_1e2", [](double x) { return std::exp(-x); }},
    {"exp_to_1e5", [](double x) { return std::exp(-x); }},
    {"exp_to_1e10", [](double x) { return std::exp(-x); }},
    {"exp_to_1e30", [](double x) { return std::exp(-x); }},
    {"exp_to_1e100", [](double x) { return std::exp(-x); }},
    {"exp_to_1e300", [](double x) { return std::exp(-x); }},
    {"x1_exp_to_1e6", [](double x) { return x * std::exp(-x); }},
    {"x2_exp_to_1e6", [](double x) { return x * x * std::exp(-x); }},
    {"x5_exp_to_1e6", [](double x) { return std::pow(x, 5) * std::exp(-x); }},
    {"layer_1e-2", layer<-2>},
    {"layer_1e-4", layer<-4>},
    {"layer_1e-6", layer<-6>},
    {"layer_1e-8", layer<-8>},
    {"gauss_centred_1e1", [](double x) { return std::exp(-x * x); }},
    {"gauss_centred_1e2", [](double x) { return std::exp(-x * x); }},
    {"gauss_centred_1e3", [](double x) { return std::exp(-x * x); }},
    {"gauss_centred_1e4", [](double x) { return std::exp(-x * x); }},
    {"gauss_centred_1e6", [](double x) { return std::exp(-x * x); }},
    {"gauss_offcentre_1e1", [](double x) { return std::exp(-x * x); }},
    {"gauss_offcentre_1e2", [](double x) { return std::exp(-x * x); }},
    {"gauss_offcentre_1e3", [](double x) { return std::exp(-x * x); }},
    {"gauss_offcentre_1e4", [](double x) { return std::exp(-x * x); }},
    {"gauss_offcentre_1e6", [](double x) { return std::exp(-x * x); }},
    {"pow_m0999", [](double x) { return std::pow(x, -0.999); }},
    {"pow_m099", [](double x) { return std::pow(x, -0.99); }},
    {"pow_m075", [](double x) { return std::pow(x, -0.75); }},
    {"upper_pow_m0999", [](double x) { return std::pow(1 - x, -0.999); }},
    {"upper_pow_m099", [](double x) { return std::pow(1 - x, -0.99); }},
    {"upper_pow_m075", [](double x) { return std::pow(1 - x, -0.75); }},
    {"upper_pow_m05", [](double x) { return std::pow(1 - x, -0.5); }},
    {"upper_pow_p05", [](double x) { return std::pow(1 - x, 0.5); }},
    {"upper_pow_p2", [](double x) { return std::pow(1 - x, 2.0); }},
    {"upper_powlog_m099", [](double x) { return std::pow(1 - x, -0.99) * std::log(1 - x); }},
    {"upper_powlog_m075", [](double x) { return std::pow(1 - x, -0.75) * std::log(1 - x); }},
    {"upper_powlog_p05", [](double x) { return std::pow(1 - x, 0.5) * std::log(1 - x); }},
    {"powlog_m099", [](double x) { return -std::pow(x, -0.99) * std::log(x); }},
    {"tail_p1001", [](double x) { return std::pow(1 + x, -1.001); }},
    {"tail_p101", [](double x) { return std::pow(1 + x, -1.01); }},
    {"tail_p105", [](double x) { return std::pow(1 + x, -1.05); }},
    {"sum_tail_p101", [](double x) { return 1 / (1 + std::pow(x, 1.01)); }},
    {"interior_pow_03_05", [](double x) { return std::pow(std::fabs(x - 0.3), -0.5); }},
    {"interior_pow_03_075", [](double x) { return std::pow(std::fabs(x - 0.3), -0.75); }},
    {"interior_pow_0123_025", [](double x) { return std::pow(std::fabs(x - 0.123), -0.25); }},
    {"root_kink", [](double x) { return std::sqrt(std::fabs(x - 0.123)); }},
    {"gauss_sigma_1em3", [](double x) { return gauss_sigma(x, 1e-3); }},
    {"gauss_sigma_1em1", [](double x) { return gauss_sigma(x, 1e-1); }},
    {"gauss_sigma_sqrt10", [](double x) { return gauss_sigma(x, std::sqrt(10.0)); }},
    {"gauss_sigma_1e1", [](double x) { return gauss_sigma(x, 10.0); }},
    {"gauss_sigma_sqrt1000", [](double x) { return gauss_sigma(x, std::sqrt(1000.0)); }},
    {"gauss_sigma_1e3", [](double x) { return gauss_sigma(x, 1e3); }},
    {"half_gauss_sigma_1em3", [](double x) { return gauss_sigma(x, 1e-3); }},
    {"half_gauss_sigma_1e1", [](double x) { return gauss_sigma(x, 10.0); }},
    {"half_gauss_sigma_1e3", [](double x) { return gauss_sigma(x, 1e3); }},
    {"bose", [](double x) { return x / (std::exp(x) - 1); }},
    {"x_over_sinh", [](double x) { return x / std::sinh(x); }},
    {"div_inverse_tail", [](double x) { return 1 / x; }},
    {"div_inverse_pole", [](double x) { return 1 / x; }},
    {"div_pow_m12", [](double x) { return std::pow(x, -1.2); }},
    {"div_one", [](double) { return 1.0; }},
    {"div_x", [](double x) { return x; }},
    {"div_square_line", [](double x) { return x * x; }},
    {"div_inverse_sqrt_tail", [](double x) { return 1 / std::sqrt(x); }},
    {"div_exp", [](double x) { return std::exp(x); }},
};

// The label is more than display text: find_known_underestimate compares it with the configuration
// named in kKnownUnderestimates, so a changed label must be changed there too. rule_points is
// nonzero just for method 1, which appears once for each of its six rules. The order here is the
// order of the rows from run_battery.
constexpr Configuration kConfigurations[] = {
    {KESTRUM_METHOD_NONADAPTIVE, 0, "method 0"},    {KESTRUM_METHOD_ADAPTIVE, 15, "method 1 (15)"},
    {KESTRUM_METHOD_ADAPTIVE, 21, "method 1 (21)"}, {KESTRUM_METHOD_ADAPTIVE, 31, "method 1 (31)"},
    {KESTRUM_METHOD_ADAPTIVE, 41, "method 1 (41)"}, {KESTRUM_METHOD_ADAPTIVE, 51, "method 1 (51)"},
    {KESTRUM_METHOD_ADAPTIVE, 61, "method 1 (61)"}, {KESTRUM_METHOD_EXTRAPOLATING, 0, "method 2"},
    {KESTRUM_METHOD_AUTOMATIC, 0, "method 3"},
};

// Subintervals for method 1, half the slots for method 2, the work cap of method 3.
constexpr std::size_t kIntervalLimit = 1000;

// Why method 2 misjudges tails that decay like a non-integer power of x.
constexpr const char *kAlgebraicTail =
    "the integrand decays like a non-integer power of x; the transformed 15-point rule misjudges "
    "such a tail by about the same factor on every tail piece, so the extrapolation of the tail "
    "leaf trusts a consistently wrong sequence (cauchy_sqrt: reported 1.2e-4, true 4.6e-2 at "
    "epsrel 1e-3; tail_p11: reported 2.5e-4, true 4.9); see the README's known limitations of "
    "method 2";

// Rounding of the abscissae near a narrow peak, and the bound it implies.
constexpr const char *kPeakAbscissae =
    "the abscissae are rounded to doubles, |dx| <= 2^-52 |x|, and near the peak of width w = "
    "10^-k the integrand changes by about 2 dx / w of itself: the rule sums f at points up to "
    "one ulp away from its nodes, an error of up to 2^-52 * integral of |x f'(x)| = 2^-52 * "
    "(pi/4) * 2 * 10^(2k) (k = 6: 3.5e-4, or 1.1e-10 of the value), which no estimate formed "
    "from the samples can see; the true errors found stay 30 times below that bound";
// Takes the height 10^(2k), not k, and returns an absolute error. The factor 2 * height is the
// integral of |f'|, since the function climbs to the height and falls back again, and |x| is taken
// as pi/4 throughout the peak. A height of 1e8 gives 2^-52 * 0.785 * 2e8, about 3.5e-8.
constexpr double peak_rounding_level(double height) { return 0x1p-52 * kPeakCentre * 2 * height; }

// Why methods 0 to 2 miss mass that none of their accepted rules sampled.
constexpr const char *kUnsampledMass =
    "the mass lies where no node of the rules that were accepted falls: a range written as a "
    "large number for infinity (e^-x on [0, 10^k]: every node of the first rule beyond the decay), "
    "a boundary layer e^(-x/eps) thinner than the distance from the end to the outermost node, or "
    "a peak of width 1 on a range of 10^3 to 10^6 that only the first rule's centre, or none of "
    "its nodes, saw (the halves then agree on the rest, and method 2 keeps one half's mass); the "
    "rules agree on what they sampled, so their estimates are small (e^-x on [0, 10^10]: 0 with "
    "estimate 0, true error 1); method 3 discards no such evidence";

// Why method 1 trusts the subinterval at an end where the mass lies within 1e-100 of it.
constexpr const char *kPowerNearMinusOne =
    "x^-0.99 (and x^-0.99 log(1/x)) on [0, 1] at epsrel 1e-3: the subinterval that touches 0 "
    "holds a share of the integral that no rule on it samples, as most of it lies within 1e-100 "
    "of 0; its estimate stays a tenth of its error (pow_m099, 21 points: reported 0.098, true "
    "1.02)";

// Why method 1's 61-point rule misjudges an interior singularity or kink near a node.
constexpr const char *kSixtyOneInterior =
    "an interior singularity |x - 0.123|^-0.25 or kink sqrt|x - 0.123| that falls close to a "
    "node of the 61-point rule: the Kronrod-Gauss difference on the subinterval that holds it "
    "is below its error by a factor of up to 19 (interior_pow_0123_025 at 1e-6: reported "
    "8.4e-8, true 1.6e-6)";

// Why method 2's extrapolation trusts a wide Gaussian or a power near -1.
constexpr const char *kExtrapolatedTooEarly =
    "the epsilon extrapolation settles on a sequence whose terms agree better than their limit is "
    "known: a Gaussian of width 10^3 on the real line or [0, inf) whose tail pieces the "
    "transformed 15-point rule misjudges alike (gauss_sigma_1e3 at 1e-9), or a power of the "
    "distance to an end near -1, (1 - x)^-0.999 and x^-0.99 log(1/x), whose last terms still "
    "move (upper_pow_m0999 at 1e-9: reported 6.3e-7, true 1.2e-5)";

// Each entry names an integrand, the configurations it covers, the reason and an absolute rounding
// level. A null configuration covers all methods, and kMethodsZeroToTwo covers all but method 3.
// The search stops at the first match, so entries must not overlap: a later one matching the same
// rows would never be seen, and the accuracy test requires each entry to be seen. One
// underestimating row, at any covered configuration and tolerance, is enough for that. A level of
// 0.0 gives at_rounding_level nothing beyond its general bound.
constexpr KnownUnderestimate kKnownUnderestimates[] = {
    {"exp_to_1e5", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"exp_to_1e10", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"exp_to_1e30", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"exp_to_1e100", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"exp_to_1e300", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"x1_exp_to_1e6", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"x2_exp_to_1e6", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"x5_exp_to_1e6", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"layer_1e-4", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"layer_1e-6", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"layer_1e-8", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"gauss_centred_1e3", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"gauss_centred_1e4", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"gauss_centred_1e6", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"gauss_offcentre_1e2", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"gauss_offcentre_1e3", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"gauss_offcentre_1e4", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"gauss_offcentre_1e6", kMethodsZeroToTwo, kUnsampledMass, 0.0},
    {"pow_m099", kMethodsZeroToTwo, kPowerNearMinusOne, 0.0},
    {"powlog_m099", "method 1 (15)", kPowerNearMinusOne, 0.0},
    {"powlog_m099", "method 1 (21)", kPowerNearMinusOne, 0.0},
    {"powlog_m099", "method 1 (31)", kPowerNearMinusOne, 0.0},
    {"powlog_m099", "method 1 (41)", kPowerNearMinusOne, 0.0},
    {"powlog_m099", "method 1 (51)", kPowerNearMinusOne, 0.0},
    {"powlog_m099", "method 1 (61)", kPowerNearMinusOne, 0.0},
    {"interior_pow_0123_025", "method 1 (61)", kSixtyOneInterior, 0.0},
    {"root_kink", "method 1 (61)", kSixtyOneInterior, 0.0},
    {"gauss_sigma_sqrt1000", "method 2", kExtrapolatedTooEarly, 0.0},
    {"gauss_sigma_1e3", "method 2", kExtrapolatedTooEarly, 0.0},
    {"half_gauss_sigma_1e3", "method 2", kExtrapolatedTooEarly, 0.0},
    {"upper_pow_m0999", "method 2", kExtrapolatedTooEarly, 0.0},
    {"powlog_m099", "method 2", kExtrapolatedTooEarly, 0.0},
    {"tail_p1001", "method 2", kAlgebraicTail, 0.0},
    {"tail_p101", "method 2", kAlgebraicTail, 0.0},
    {"tail_p105", "method 2", kAlgebraicTail, 0.0},
    {"sum_tail_p101", "method 2", kAlgebraicTail, 0.0},
    {"tiny_scale", kMethodsZeroToTwo,
     "|f| is about 1e-300, so resabs is below tiny/(50 eps) and the error estimate skips its "
     "floor of 50 eps * resabs; it then reports the Kronrod-Gauss difference, which is rounding "
     "noise far below the result's own rounding error (the true error is about 1e-16 of the "
     "result); method 3 reports at least that floor",
     0.0},
    {"peak_k4", nullptr, kPeakAbscissae, peak_rounding_level(1e8)},
    {"peak_k5", nullptr, kPeakAbscissae, peak_rounding_level(1e10)},
    {"peak_k6", nullptr, kPeakAbscissae, peak_rounding_level(1e12)},
    {"powlog_m09", "method 1 (15)",
     "x^-0.9 log(1/x) at epsrel 1e-3 and 1e-6: the 15-point rule's estimate on the leftmost "
     "subinterval, where the integrand is largest, is a little below its error there (reported "
     "0.0986, true 0.106 at epsrel 1e-3)",
     0.0},
    {"cauchy_sqrt", "method 2", kAlgebraicTail, 0.0},
    {"tail_p11", "method 2", kAlgebraicTail, 0.0},
    {"tail_p13", "method 2", kAlgebraicTail, 0.0},
    {"tail_p15", "method 2", kAlgebraicTail, 0.0},
    {"tail_p25", "method 2", kAlgebraicTail, 0.0},
    {"quartic_half", "method 2",
     "at epsrel 1e-12 the tail leaf [8191, inf) keeps its own 15-point estimate: mapped onto "
     "(0, 1], 1/(1 + x^4) there peaks at t of about 1/8191, below the rule's smallest node "
     "(4.3e-3), so the Kronrod-Gauss difference sees too little of it (reported 2.6e-13, true "
     "4.7e-13)",
     0.0},
    {"log_cauchy", "method 2",
     "log(x)/(1 + x^2) on [0, inf) is 0; at epsrel 1e-3 the tail's extrapolation settles on a "
     "sequence that is off by 7.4e-6 while its terms agree to 4.3e-9, the README's known "
     "limitation of method 2 on this integral",
     0.0},
};

// The callback's context for a single run. A fresh one per run starts both counters at zero, so
// costs do not add up across rows.
struct Counted {
  Function f;
  // Counts batches, whatever their size: one application of the transformed 15-point rule adds 1
  // here and 15 to evaluations.
  std::size_t calls = 0;
  std::size_t evaluations = 0;
};

// The library sees one batch callback, while the table holds functions of a single x; this bridges
// the two and measures the cost on the way. The counters are plain integers, so batches of one run
// must not overlap in time.
void evaluate_counted(void *context, std::size_t n, const double *x, double *y) {
  // The cast relies on run, which sets the context to the address of its Counted.
  auto *counted = static_cast<Counted *>(context);
  ++counted->calls;
  counted->evaluations += n;
  // Each y[i] belongs to x[i], and all n are written, whether or not the value is finite. Judging
  // an infinity or NaN is left to the library under test.
  for (std::size_t i = 0; i < n; ++i) y[i] = counted->f(x[i]);
}

}  // namespace

// The views below cover constant tables with static storage, so pointers to their elements stay
// valid for the whole program and may be kept in rows.
std::span<const Reference> references() { return kReferences; }
std::span<const Reference> divergent() { return kDivergent; }
std::span<const Integrand> integrands() { return kIntegrands; }
std::span<const Configuration> configurations() { return kConfigurations; }

// The accuracy test compares addresses of these elements with the pointers
// find_known_underestimate returns. That works because both walk this one array; a copy of the
// table would break it.
std::span<const KnownUnderestimate> known_underestimates() { return kKnownUnderestimates; }

// Names are compared by content, as the same name is written separately in each table and need not
// share an address. The search is linear and returns the first match, so a second formula under
// one name would never run.
Function find_integrand(const char *name) {
  for (const Integrand &integrand : kIntegrands) {
    if (std::strcmp(integrand.name, name) == 0) return integrand.f;
  }
  // Null tells the caller that the name has no formula. run_battery tests for it before calling
  // run.
  return nullptr;
}

// Decides by the range alone. A function on [0, 1] goes to all nine configurations, while one on
// [0, inf) goes to two, methods 2 and 3.
bool applies(const Configuration &configuration, const Reference &reference) {
  const bool finite = std::isfinite(reference.a) && std::isfinite(reference.b);
  // Method 3 passes on every range, so each divergent integral gets a method 3 row at each
  // tolerance. The accuracy test counts on this when it expects divergent().size() times the
  // number of tolerances.
  return finite || configuration.method == KESTRUM_METHOD_EXTRAPOLATING ||
         configuration.method == KESTRUM_METHOD_AUTOMATIC;
}

// Makes one library call and measures it against the reference. The reference's name must have an
// integrand, because the callback calls the function pointer without testing it.
Row run(const Reference &reference, const Configuration &configuration, double epsrel) {
  Counted counted{find_integrand(reference.name)};
  // Holds the address of a local, which is enough because the library needs it only until
  // kestrum_integrate returns.
  const kestrum_integrand integrand = {evaluate_counted, &counted};
  const kestrum_options options = {configuration.method, 0.0, epsrel, configuration.rule_points,
                                   kIntervalLimit};
  // The row keeps the addresses of both arguments, so they must outlive it; table entries do, a
  // temporary would not. The zeros are placeholders until the call and the lines after it fill
  // them in.
  Row row{&reference, &configuration, epsrel, 0, 0.0, 0.0, 0.0, 0, 0};
  row.value = kestrum_integrate(&integrand, reference.a, reference.b, &options, &row.status,
                                &row.abserr, 0, nullptr);
  // The order matters. Near the reference, value - hi is exact, and lo then supplies the digits hi
  // cannot hold. Adding hi and lo first would round lo away: with hi = 1, lo = 3e-17 and value = 1
  // this form gives 3e-17, the other gives 0. A divergent reference yields NaN.
  row.true_error = std::fabs((row.value - reference.hi) - reference.lo);
  // The counters are final only now that the integration has returned.
  row.calls = counted.calls;
  row.evaluations = counted.evaluations;
  return row;
}

// Rows come out grouped by configuration, then by integral with the convergent ones first, then by
// tolerance. Each call repeats every integration, so a caller with several uses should keep the
// result.
std::vector<Row> run_battery() {
  std::vector<Row> rows;
  for (const Configuration &configuration : kConfigurations) {
    // The list holds two views, so no table is copied. Rows of both sets end up in one vector, and
    // a reader tells them apart through the reference.
    for (std::span<const Reference> set : {references(), divergent()}) {
      for (const Reference &reference : set) {
        // A combination that cannot run leaves no row instead of a failed one. A missing formula
        // therefore goes unnoticed here; the test that matches references with integrands is what
        // reports it.
        if (!applies(configuration, reference) || find_integrand(reference.name) == nullptr) {
          continue;
        }
        // The tolerance is the innermost loop, so rows of one integral and configuration stand
        // next to each other.
        for (double epsrel : kTolerances) rows.push_back(run(reference, configuration, epsrel));
      }
    }
  }
  return rows;
}

// Tells whether rounding alone can account for the row's true error. The library's own estimate
// plays no part in it.
bool at_rounding_level(const Row &row) {
  // A reference of 0 offers no relative scale. Using 1.0 turns the bound into an absolute one;
  // with a scale of 0 and no listed level, only an exactly zero error would pass.
  const double scale = row.reference->hi != 0 ? std::fabs(row.reference->hi) : 1.0;
  const KnownUnderestimate *known = find_known_underestimate(row);
  // An unlisted row has no entry to read, so it gets no extra allowance and the general bound
  // stands alone.
  const double explained = known != nullptr ? known->rounding_level : 0.0;
  // The larger bound counts, not the sum. For peak_k6 the listed level is 3.5e-4, while the
  // general bound is about 7e-10 for each unit of kRoundingUlps, since the integral is about
  // 3.1e6.
  return row.true_error <= std::fmax(kRoundingUlps * 0x1p-52 * scale, explained);
}

// Looks up whether an underestimate in this row is expected. It matches on name and configuration
// only, not on tolerance or on the size of the error, so an entry covers its integral at every
// epsrel.
const KnownUnderestimate *find_known_underestimate(const Row &row) {
  for (const KnownUnderestimate &known : known_underestimates()) {
    // The null test has to come first, because strcmp may not be given a null pointer. The
    // comparison is by content and picks out the entries that stand for a group of methods instead
    // of one label.
    const bool every_but_automatic =
        known.configuration != nullptr && std::strcmp(known.configuration, kMethodsZeroToTwo) == 0;
    // The name must match, and then one of three rules decides. For peak_k4 the null configuration
    // accepts any row; for exp_to_1e5 the group accepts any method but 3; for root_kink only the
    // label "method 1 (61)" will do. A method 3 row of exp_to_1e5 thus finds nothing here and gets
    // no excuse.
    if (std::strcmp(known.name, row.reference->name) == 0 &&
        (known.configuration == nullptr ||
         (every_but_automatic ? row.configuration->method != KESTRUM_METHOD_AUTOMATIC
                              : std::strcmp(known.configuration, row.configuration->label) == 0))) {
      // Returns the table's own element, not a copy, so that callers can collect the pointers and
      // later check which entries were used.
      return &known;
    }
  }
  // Null means that nothing excuses the row; the accuracy test reports an underestimate there as a
  // failure.
  return nullptr;
}

// The strings are literals, so the pointer stays valid and needs no release.
const char *status_name(int32_t status) {
  switch (status) {
    case KESTRUM_OK:
      return "OK";
    case KESTRUM_FAILED:
      return "FAILED";
    case KESTRUM_BAD_ARGUMENT:
      return "BAD_ARGUMENT";
    case KESTRUM_NO_MEMORY:
      return "NO_MEMORY";
    case KESTRUM_LIMIT_REACHED:
      return "LIMIT_REACHED";
    case KESTRUM_UNRELIABLE:
      return "UNRELIABLE";
    case KESTRUM_NOT_FINITE:
      return "NOT_FINITE";
    case KESTRUM_DIVERGENT:
      return "DIVERGENT";
    case KESTRUM_OVERFLOW:
      return "OVERFLOW";
    default:
      // An unknown status still yields a printable string, which a %s conversion needs.
      return "?";
  }
}

// Writes the range as an interval, with a round bracket at an infinite end and a square one at a
// finite end: limits 0 and kInf give "[0, ∞)".
std::string range_text(const Reference &reference) {
  // The explicit return type makes the literals and the local buffer all come back as std::string.
  // It also copies the buffer's text before the buffer goes out of scope.
  const auto limit = [](double x) -> std::string {
    // Infinity is handled first, since %g would print it as "inf".
    if (std::isinf(x)) return x > 0 ? "∞" : "−∞";
    // Exact equality is enough for a limit formed from the same double, as doubling kPi is exact.
    // A limit that differs in the last bit falls through and prints as 6.28319.
    if (x == 2 * kPi) return "2π";
    if (std::fabs(x) == kPi) return x > 0 ? "π" : "−π";
    char text[32];
    // %g keeps six significant digits and shortens large limits, so 1e6 prints as 1e+06. Its
    // longest output, such as -1.23457e-308, is 13 characters and fits the buffer easily.
    std::snprintf(text, sizeof text, "%g", x);
    return text;
  };
  const bool open_left = std::isinf(reference.a), open_right = std::isinf(reference.b);
  // The first operand must be a std::string, as two plain character pointers cannot be joined with
  // +.
  return std::string(open_left ? "(" : "[") + limit(reference.a) + ", " + limit(reference.b) +
         (open_right ? ")" : "]");
}

}  // namespace kestrum::accuracy

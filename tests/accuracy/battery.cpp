#include "battery.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "kestrum.h"

namespace kestrum::accuracy {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr Reference kReferences[] = {
#include "references.inc"
};

constexpr double kOneThird = 1.0 / 3.0;

// Each definition uses exactly the parameters that tools/accuracy_references.py integrates.
constexpr Integrand kIntegrands[] = {
    {"square", [](double x) { return x * x; }},
    {"poly_deg7", [](double x) { return x * x * x * (x * x * x * x - 3) + 2; }},
    {"poly_deg30", [](double x) { return std::pow(x, 30); }},
    {"odd_cubic", [](double x) { return (x - 0.5) * (x - 0.5) * (x - 0.5); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"log1p", [](double x) { return std::log1p(x); }},
    {"cos10", [](double x) { return std::cos(10 * x); }},
    {"gauss3", [](double x) { return std::exp(-x * x); }},
    {"runge", [](double x) { return 1 / (1 + 25 * x * x); }},
    {"peak_centre", [](double x) { return 1 / (x * x + 1e-4); }},
    {"peak_offset", [](double x) { return 1 / ((x - 0.3) * (x - 0.3) + 1e-6); }},
    {"sech2", [](double x) { return 1 / (std::cosh(10 * x) * std::cosh(10 * x)); }},
    {"lorentz_wide", [](double x) { return 1 / (1 + x * x); }},
    {"tiny_scale", [](double x) { return 1e-300 * std::exp(x); }},
    {"huge_scale", [](double x) { return 1e300 * std::exp(x); }},
    {"pow_m09", [](double x) { return std::pow(x, -0.9); }},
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
    {"cos_over_sqrt", [](double x) { return std::cos(x) / std::sqrt(x); }},
    {"x_sin30", [](double x) { return x * std::sin(30 * x); }},
    {"cos_wide", [](double x) { return std::cos(x); }},
    {"sin_of_inverse", [](double x) { return std::sin(1 / x); }},
    {"exp_decay", [](double x) { return std::exp(-x); }},
    {"x2_exp_decay", [](double x) { return x * x * std::exp(-x); }},
    {"exp_left", [](double x) { return std::exp(x); }},
    {"inverse_square_tail", [](double x) { return 1 / (x * x); }},
    {"lorentz_half", [](double x) { return 1 / (1 + x * x); }},
    {"lorentz_line", [](double x) { return 1 / (1 + x * x); }},
    {"gauss_line", [](double x) { return std::exp(-x * x); }},
    {"laplace_line", [](double x) { return std::exp(-std::fabs(x)); }},
    {"quartic_half", [](double x) { return 1 / (1 + x * x * x * x); }},
    {"exp_over_sqrt", [](double x) { return std::exp(-x) / std::sqrt(x); }},
    {"cauchy_sqrt", [](double x) { return 1 / ((1 + x) * std::sqrt(x)); }},
    {"damped_cos", [](double x) { return std::exp(-x) * std::cos(x); }},
    {"sinc_half", [](double x) { return x == 0 ? 1.0 : std::sin(x) / x; }},
};

constexpr Configuration kConfigurations[] = {
    {KESTRUM_METHOD_NONADAPTIVE, 0, "method 0"},    {KESTRUM_METHOD_ADAPTIVE, 15, "method 1 (15)"},
    {KESTRUM_METHOD_ADAPTIVE, 21, "method 1 (21)"}, {KESTRUM_METHOD_ADAPTIVE, 31, "method 1 (31)"},
    {KESTRUM_METHOD_ADAPTIVE, 41, "method 1 (41)"}, {KESTRUM_METHOD_ADAPTIVE, 51, "method 1 (51)"},
    {KESTRUM_METHOD_ADAPTIVE, 61, "method 1 (61)"}, {KESTRUM_METHOD_EXTRAPOLATING, 0, "method 2"},
};

// Subintervals for method 1, half the slots for method 2.
constexpr std::size_t kIntervalLimit = 1000;

constexpr KnownUnderestimate kKnownUnderestimates[] = {
    {"tiny_scale", nullptr,
     "|f| is about 1e-300, so resabs is below tiny/(50 eps) and the error estimate skips its "
     "floor of 50 eps * resabs; it then reports the Kronrod-Gauss difference, which is rounding "
     "noise far below the result's own rounding error (the true error is about 1e-16 of the "
     "result)"},
    {"cauchy_sqrt", "method 2",
     "1/((1 + x) sqrt(x)) decays like x^(-3/2); the transformed 15-point rule misjudges such a "
     "non-integer algebraic tail by about the same factor on every tail piece, so the "
     "extrapolation of the tail leaf [15, inf) trusts a consistently wrong sequence (reported "
     "1.2e-4, true 4.6e-2 at epsrel 1e-3); see the README's known limitations of method 2"},
    {"quartic_half", "method 2",
     "at epsrel 1e-12 the tail leaf [8191, inf) keeps its own 15-point estimate: mapped onto "
     "(0, 1], 1/(1 + x^4) there peaks at t of about 1/8191, below the rule's smallest node "
     "(4.3e-3), so the Kronrod-Gauss difference sees too little of it (reported 2.6e-13, true "
     "4.7e-13)"},
};

struct Counted {
  Function f;
  std::size_t calls = 0;
};

void evaluate_counted(void *context, std::size_t n, const double *x, double *y) {
  auto *counted = static_cast<Counted *>(context);
  ++counted->calls;
  for (std::size_t i = 0; i < n; ++i) y[i] = counted->f(x[i]);
}

}  // namespace

std::span<const Reference> references() { return kReferences; }
std::span<const Integrand> integrands() { return kIntegrands; }
std::span<const Configuration> configurations() { return kConfigurations; }

std::span<const KnownUnderestimate> known_underestimates() { return kKnownUnderestimates; }

Function find_integrand(const char *name) {
  for (const Integrand &integrand : kIntegrands) {
    if (std::strcmp(integrand.name, name) == 0) return integrand.f;
  }
  return nullptr;
}

bool applies(const Configuration &configuration, const Reference &reference) {
  const bool finite = std::isfinite(reference.a) && std::isfinite(reference.b);
  return finite || configuration.method == KESTRUM_METHOD_EXTRAPOLATING;
}

Row run(const Reference &reference, const Configuration &configuration, double epsrel) {
  Counted counted{find_integrand(reference.name)};
  const kestrum_integrand integrand = {evaluate_counted, &counted};
  const kestrum_options options = {configuration.method, 0.0, epsrel, configuration.rule_points,
                                   kIntervalLimit};
  Row row{&reference, &configuration, epsrel, 0, 0.0, 0.0, 0.0, 0};
  row.value = kestrum_integrate(&integrand, reference.a, reference.b, &options, &row.status,
                                &row.abserr, 0, nullptr);
  row.true_error = std::fabs((row.value - reference.hi) - reference.lo);
  row.calls = counted.calls;
  return row;
}

std::vector<Row> run_battery() {
  std::vector<Row> rows;
  for (const Configuration &configuration : kConfigurations) {
    for (const Reference &reference : kReferences) {
      if (!applies(configuration, reference) || find_integrand(reference.name) == nullptr) continue;
      for (double epsrel : kTolerances) rows.push_back(run(reference, configuration, epsrel));
    }
  }
  return rows;
}

const KnownUnderestimate *find_known_underestimate(const Row &row) {
  for (const KnownUnderestimate &known : known_underestimates()) {
    if (std::strcmp(known.name, row.reference->name) == 0 &&
        (known.configuration == nullptr ||
         std::strcmp(known.configuration, row.configuration->label) == 0)) {
      return &known;
    }
  }
  return nullptr;
}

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
    default:
      return "?";
  }
}

std::string range_text(const Reference &reference) {
  const auto limit = [](double x) -> std::string {
    if (std::isinf(x)) return x > 0 ? "∞" : "−∞";
    if (x == 2 * std::numbers::pi) return "2π";
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
  };
  const bool open_left = std::isinf(reference.a), open_right = std::isinf(reference.b);
  return std::string(open_left ? "(" : "[") + limit(reference.a) + ", " + limit(reference.b) +
         (open_right ? ")" : "]");
}

}  // namespace kestrum::accuracy

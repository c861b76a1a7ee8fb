// Prints one hash over a fixed set of kestrum_integrate calls, with the library's own work area
// and with a caller's: every abscissa the library hands to the callback, every batch size, and
// each call's value, error estimate and status, bit for bit. Built with g++ and with clang++,
// the two programs must print the same line (see compare_compilers.sh): the library's sums run
// in a fixed order without contraction, so nothing may depend on the compiler. With --each it
// prints every call and the hash of its batches and outputs, so that two builds' outputs can be
// compared line by line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "kestrum.h"
#include "oscillatory/oscillatory.h"

namespace {

// 64-bit FNV-1a over the bytes of every value fed to it. Every NaN counts as the same value:
// which operand's NaN an operation passes on, and so its sign and payload, is the compiler's
// choice of operand order (and IEEE 754 leaves it open), not a result.
// (As a double, a compiler may fold the replacement of one NaN by another away: the bits are set
// as an integer.)
constexpr std::uint64_t kNaNBits = 0x7ff8000000000000;

class Hash {
 public:
  void add(double value) {
    std::uint64_t bits = kNaNBits;
    if (!std::isnan(value)) std::memcpy(&bits, &value, sizeof bits);
    add_bytes(bits);
  }
  template <class T>
  requires std::is_integral_v<T>
  void add(T value) { add_bytes(value); }
  std::uint64_t value() const { return state_; }

 private:
  template <class T>
  void add_bytes(const T &value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (unsigned char byte : bytes) state_ = (state_ ^ byte) * kPrime;
  }

  static constexpr std::uint64_t kPrime = 0x100000001b3;
  std::uint64_t state_ = 0xcbf29ce484222325;
};

// A double as %a, every NaN as "nan".
std::string hex(double value) {
  if (std::isnan(value)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

using Function = double (*)(double);

struct Context {
  Function f;
  Hash *hash;
  std::size_t lanes = 1;  // with several components: the doubles per abscissa
  std::uint64_t evaluations = 0;
};

void evaluate(void *context, std::size_t n, const double *x, double *y);

// The extended entry's callback: the same, without the distances.
void evaluate_extended(void *context, std::size_t n, const double *x, const double *,
                       const double *, double *y) {
  evaluate(context, n, x, y);
}

// Two components, real or complex (the lanes in the callback's layout, one row of n per lane):
// lane l at x is (1 + l) f(x + l / 8).
void evaluate_lanes(void *context, std::size_t n, const double *x, const double *, const double *,
                    double *y);

void evaluate(void *context, std::size_t n, const double *x, double *y) {
  auto *traced = static_cast<Context *>(context);
  traced->evaluations += n;
  traced->hash->add(n);
  for (std::size_t i = 0; i < n; ++i) {
    traced->hash->add(x[i]);
    y[i] = traced->f(x[i]);
  }
}

void evaluate_lanes(void *context, std::size_t n, const double *x, const double *, const double *,
                    double *y) {
  const auto *traced = static_cast<const Context *>(context);
  traced->hash->add(n);
  // Two rows of n (real) or two rows of n pairs (complex): 2n or 4n doubles, lane by lane.
  const bool complex_values = traced->lanes == 4;
  for (std::size_t i = 0; i < n; ++i) {
    traced->hash->add(x[i]);
    for (std::size_t l = 0; l < traced->lanes; ++l) {
      const double value =
          static_cast<double>(1 + l) * traced->f(x[i] + static_cast<double>(l) / 8);
      const std::size_t k = complex_values ? l / 2 : l;
      y[complex_values ? 2 * (k * n + i) + l % 2 : k * n + i] = value;
    }
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Smooth, singular, peaked, oscillating and decaying integrands, and two that break off.
constexpr Function kIntegrands[] = {
    [](double x) { return std::exp(x) * std::cos(3 * x); },
    [](double x) { return 1 / std::sqrt(std::fabs(x)); },
    [](double x) { return std::log(std::fabs(x)) * x; },
    [](double x) { return 1 / ((x - 0.3) * (x - 0.3) + 1e-6); },
    [](double x) { return std::sin(50 * x); },
    [](double x) { return std::exp(-x * x); },
    [](double x) { return 1 / (1 + x * x); },
    [](double x) { return std::pow(1 + std::fabs(x), -1.5); },
    [](double x) { return x > 0.5 ? kNaN : x; },
    [](double x) { return x < -0.25 ? kInf : 1.0; },
};

struct Range {
  double a, b;
};

// Finite, reversed, half-line, real-line and empty ranges.
constexpr Range kRanges[] = {{0.0, 1.0},   {1.0, 0.0},    {-1.0, 2.0},   {0.0, kInf},
                             {-kInf, 0.5}, {-kInf, kInf}, {kInf, -kInf}, {2.0, 2.0}};

struct Setting {
  std::int32_t method;
  std::int64_t rule_points;
};

constexpr Setting kSettings[] = {
    {KESTRUM_METHOD_NONADAPTIVE, 0},   {KESTRUM_METHOD_ADAPTIVE, 15},
    {KESTRUM_METHOD_ADAPTIVE, 21},     {KESTRUM_METHOD_ADAPTIVE, 61},
    {KESTRUM_METHOD_EXTRAPOLATING, 0}, {KESTRUM_METHOD_AUTOMATIC, 0},
};

struct Tolerance {
  double epsabs, epsrel;
};

constexpr Tolerance kTolerances[] = {{0.0, 1e-4}, {0.0, 1e-10}, {1e-8, 0.0}};

constexpr std::size_t kIntervalLimit = 200;

// Every call runs with the library's own work area and again with a caller's, zero-filled.
constexpr std::size_t kAreaSizes[] = {0, 32768};

// The oscillatory integrals' problems: every integrand above on both half-lines from these ends,
// with either factor at these frequencies.
constexpr double kOscillatoryLimits[] = {0.0, 1.5, -2.0};
constexpr double kFrequencies[] = {1.0, 30.0};

}  // namespace

int main(int argc, char **argv) {
  const bool each = argc > 1 && std::strcmp(argv[1], "--each") == 0;
  Hash hash;
  std::size_t calls = 0;
  for (const Setting &setting : kSettings) {
    for (const Function &f : kIntegrands) {
      for (const Range &range : kRanges) {
        for (const Tolerance &tolerance : kTolerances) {
          for (const std::size_t area_size : kAreaSizes) {
            std::vector<double> area(area_size / sizeof(double));
            Hash own;
            Context context{f, &own};
            const kestrum_integrand integrand = {evaluate, &context};
            const kestrum_options options = {setting.method, tolerance.epsabs, tolerance.epsrel,
                                             setting.rule_points, kIntervalLimit};
            std::int32_t status = 0;
            double abserr = 0.0;
            const double value =
                kestrum_integrate(&integrand, range.a, range.b, &options, &status, &abserr,
                                  area_size, area_size != 0 ? area.data() : nullptr);
            own.add(value);
            own.add(abserr);
            own.add(status);
            hash.add(own.value());
            if (each) {
              std::printf(
                  "method %d (%lld), integrand %td, [%g, %g], epsabs %g, epsrel %g, area %zu: %s "
                  "+- %s, status %d, hash %016llx\n",
                  setting.method, static_cast<long long>(setting.rule_points), &f - kIntegrands,
                  range.a, range.b, tolerance.epsabs, tolerance.epsrel, area_size,
                  hex(value).c_str(), hex(abserr).c_str(), status,
                  static_cast<unsigned long long>(own.value()));
            }
            ++calls;
          }
        }
      }
    }
  }
  for (const Function &f : kIntegrands) {
    for (const double limit : kOscillatoryLimits) {
      for (const auto side : {kestrum::HalfLine::kUpper, kestrum::HalfLine::kLower}) {
        for (const auto factor :
             {kestrum::OscillatingFactor::kSin, kestrum::OscillatingFactor::kCos}) {
          for (const double frequency : kFrequencies) {
            Hash own;
            Context context{f, &own};
            const kestrum_integrand integrand = {evaluate, &context};
            const kestrum::OscillatoryProblem problem{
                &integrand, limit, side, factor, frequency, 0.0, 1e-10, kIntervalLimit, 0, nullptr};
            const kestrum::OscillatoryResult out = kestrum::integrate_oscillatory(problem);
            own.add(out.value);
            own.add(out.estimate);
            own.add(out.status);
            own.add(context.evaluations);
            hash.add(own.value());
            if (each) {
              std::printf(
                  "oscillatory, integrand %td, limit %g, side %d, factor %d, frequency %g: "
                  "%s +- %s, status %d, hash %016llx\n",
                  &f - kIntegrands, limit, static_cast<int>(side), static_cast<int>(factor),
                  frequency, hex(out.value).c_str(), hex(out.estimate).c_str(), out.status,
                  static_cast<unsigned long long>(own.value()));
            }
            ++calls;
          }
        }
      }
    }
  }
  // The factor multiplied into method 3's batches on finite ranges, through the extended entry.
  for (const Function &f : kIntegrands) {
    for (const Range &range : {kRanges[0], kRanges[1], kRanges[2]}) {
      for (const std::int32_t factor : {KESTRUM_OSCILLATION_SIN, KESTRUM_OSCILLATION_COS}) {
        for (const double frequency : kFrequencies) {
          Hash own;
          Context context{f, &own};
          kestrum_problem problem{};
          problem.size = sizeof problem;
          problem.evaluate = evaluate_extended;
          problem.context = &context;
          problem.a = range.a;
          problem.b = range.b;
          problem.components = 1;
          problem.oscillation = factor;
          problem.frequency = frequency;
          const kestrum_options options = {KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, kIntervalLimit};
          double value = 0.0, abserr = 0.0;
          const std::int32_t status =
              kestrum_integrate_extended(&problem, &options, &value, &abserr, nullptr, 0, nullptr);
          own.add(value);
          own.add(abserr);
          own.add(status);
          hash.add(own.value());
          if (each) {
            std::printf(
                "factor %d, integrand %td, [%g, %g], frequency %g: %s +- %s, status %d, "
                "hash %016llx\n",
                factor, &f - kIntegrands, range.a, range.b, frequency, hex(value).c_str(),
                hex(abserr).c_str(), status, static_cast<unsigned long long>(own.value()));
          }
          ++calls;
        }
      }
    }
  }
  std::printf("%zu calls, hash %016llx\n", calls, static_cast<unsigned long long>(hash.value()));
  // Several components, real and complex, in each norm, through the extended entry, and with the
  // oscillating factor on half-lines: lane l of every abscissa is (1 + l) f(x + l / 8). A hash of
  // their own, so that the one above stays that of the single real value.
  Hash vectors;
  std::size_t vector_calls = 0;
  // One call of two components; returns its own hash and prints its line after label.
  const auto vector_call = [&](const Function &f, const Range &range, std::int32_t complex_values,
                               std::int32_t norm, std::int32_t factor, const char *label) {
    Hash own;
    const std::size_t lanes = complex_values != 0 ? 4u : 2u;
    Context context{f, &own, lanes};
    kestrum_problem problem = kestrum_problem_for(evaluate_lanes, &context, range.a, range.b);
    problem.components = 2;
    problem.complex_values = complex_values;
    problem.norm = norm;
    if (factor != KESTRUM_OSCILLATION_NONE) {
      problem.oscillation = factor;
      problem.frequency = kFrequencies[1];
    }
    const kestrum_options options = {KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, kIntervalLimit};
    double values[4] = {}, errors[2] = {};
    const std::int32_t status =
        kestrum_integrate_extended(&problem, &options, values, errors, nullptr, 0, nullptr);
    for (std::size_t l = 0; l < lanes; ++l) own.add(values[l]);
    own.add(errors[0]);
    own.add(errors[1]);
    own.add(status);
    vectors.add(own.value());
    if (each) {
      std::printf("%s, integrand %td, [%g, %g], complex %d, norm %d: status %d, hash %016llx\n",
                  label, &f - kIntegrands, range.a, range.b, complex_values, norm, status,
                  static_cast<unsigned long long>(own.value()));
    }
    ++vector_calls;
  };
  for (const Function &f : kIntegrands) {
    for (const Range &range : kRanges) {
      for (const std::int32_t complex_values : {0, 1}) {
        for (const std::int32_t norm : {KESTRUM_NORM_MAX, KESTRUM_NORM_L2, KESTRUM_NORM_EACH}) {
          vector_call(f, range, complex_values, norm, KESTRUM_OSCILLATION_NONE, "vector");
        }
      }
    }
  }
  for (const Function &f : kIntegrands) {
    for (const double limit : kOscillatoryLimits) {
      for (const Range &range : {Range{limit, kInf}, Range{-kInf, limit}}) {
        for (const std::int32_t complex_values : {0, 1}) {
          vector_call(f, range, complex_values, KESTRUM_NORM_MAX, KESTRUM_OSCILLATION_SIN,
                      "vector sin");
          vector_call(f, range, complex_values, KESTRUM_NORM_MAX, KESTRUM_OSCILLATION_COS,
                      "vector cos");
        }
      }
    }
  }
  std::printf("%zu vector calls, hash %016llx\n", vector_calls,
              static_cast<unsigned long long>(vectors.value()));
  return 0;
}

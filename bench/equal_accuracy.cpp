// Evaluations at equal achieved accuracy: for every integrand of the accuracy battery, each of
// methods 1 (21 points), 2 and 3 runs at epsrel 1e-2, 1e-3, ..., 1e-13 (epsabs 0,
// interval_limit 1000). For a target true error T, a method's cost is that of its cheapest run
// whose true error is at most T, whatever its status. Methods are compared where both reach T;
// the figure per family is the geometric mean of the cost ratios over its integrands and the
// targets T = 1e-3, 1e-6, 1e-9 and 1e-12 times |I| (times 1 for an integral equal to 0).
// Evaluation counts are deterministic; with --time each chosen run is also timed.
// bench/results/equal_accuracy.md is its output.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "battery.h"
#include "kestrum.h"

namespace {

using kestrum::accuracy::Configuration;
using kestrum::accuracy::Reference;
using kestrum::accuracy::Row;

constexpr double kSweep[] = {1e-2, 1e-3, 1e-4,  1e-5,  1e-6,  1e-7,
                             1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13};
constexpr double kTargets[] = {1e-3, 1e-6, 1e-9, 1e-12};

// The compared configurations, by their battery labels; the last is the one measured.
constexpr const char *kLabels[] = {"method 1 (21)", "method 2", "method 3"};
constexpr std::size_t kMethods = std::size(kLabels);
constexpr std::size_t kAutomatic = kMethods - 1;

// The families that each target of method 3 covers, and the largest geometric mean of its
// evaluations over method 2's that meets it.
struct TargetClass {
  const char *name;
  std::vector<std::string> families;
  double bound;
};
const TargetClass kClasses[] = {
    {"endpoint singularities", {"power", "power-log", "endpoint"}, 0.35},
    {"infinite ranges", {"algebraic-tail", "exponential-tail", "real-line"}, 0.6},
    {"smooth, peaked and oscillatory finite ranges", {"smooth", "peak", "oscillatory"}, 1.0},
};

const Configuration *configuration(const char *label) {
  for (const Configuration &c : kestrum::accuracy::configurations()) {
    if (std::strcmp(c.label, label) == 0) return &c;
  }
  return nullptr;
}

// Seconds per call of one run, timed over repeated calls for at least a millisecond.
double seconds_per_call(const Row &row) {
  using Clock = std::chrono::steady_clock;
  constexpr double kMinimumSeconds = 1e-3;
  std::size_t calls = 1;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i) {
      kestrum::accuracy::run(*row.reference, *row.configuration, row.epsrel);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds >= kMinimumSeconds) return seconds / static_cast<double>(calls);
    calls *= 2;
  }
}

// A method's cheapest run that reaches a target.
struct Cost {
  std::size_t evaluations;
  double seconds;
};

// A run that refused the call (a method not built, an argument it does not take) integrated
// nothing, whatever its value.
bool integrated(const Row &row) {
  return row.status != KESTRUM_FAILED && row.status != KESTRUM_BAD_ARGUMENT && row.evaluations > 0;
}

std::optional<Cost> cheapest(const std::vector<Row> &runs, double target, bool timed) {
  const Row *best = nullptr;
  for (const Row &row : runs) {
    if (integrated(row) && row.true_error <= target &&
        (best == nullptr || row.evaluations < best->evaluations)) {
      best = &row;
    }
  }
  if (best == nullptr) return std::nullopt;
  return Cost{best->evaluations, timed ? seconds_per_call(*best) : 0.0};
}

// Log-sums of cost ratios of method 3 over another method.
struct Ratios {
  double log_evaluations = 0, log_seconds = 0;
  int pairs = 0, only_automatic = 0, only_other = 0;

  void add(const std::optional<Cost> &automatic, const std::optional<Cost> &other) {
    if (automatic && other) {
      log_evaluations += std::log(double(automatic->evaluations) / double(other->evaluations));
      log_seconds += std::log(automatic->seconds / other->seconds);
      ++pairs;
    } else if (automatic) {
      ++only_automatic;
    } else if (other) {
      ++only_other;
    }
  }
  void add(const Ratios &more) {
    log_evaluations += more.log_evaluations;
    log_seconds += more.log_seconds;
    pairs += more.pairs;
    only_automatic += more.only_automatic;
    only_other += more.only_other;
  }
  double evaluations() const { return pairs ? std::exp(log_evaluations / pairs) : NAN; }
  double seconds() const { return pairs ? std::exp(log_seconds / pairs) : NAN; }
};

struct Family {
  std::string name;
  int integrands = 0;
  Ratios against[kMethods - 1];  // method 3 over method 1, over method 2
};

std::string figure(double x) {
  if (std::isnan(x)) return "—";
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

std::string reach(const Ratios &r) {
  return std::to_string(r.pairs) + " / " + std::to_string(r.only_automatic) + " / " +
         std::to_string(r.only_other);
}

void print_table(const std::vector<Family> &families, bool timed) {
  std::printf("| family | integrands | 3 vs 1: compared / only 3 / only 1 | evaluations 3 / 1 |");
  if (timed) std::printf(" time 3 / 1 |");
  std::printf(" 3 vs 2: compared / only 3 / only 2 | evaluations 3 / 2 |");
  if (timed) std::printf(" time 3 / 2 |");
  std::printf("\n|---|---:|---:|---:|%s---:|---:|%s\n", timed ? "---:|" : "", timed ? "---:|" : "");
  for (const Family &family : families) {
    std::printf("| %s | %d |", family.name.c_str(), family.integrands);
    for (const Ratios &r : family.against) {
      std::printf(" %s | %s |", reach(r).c_str(), figure(r.evaluations()).c_str());
      if (timed) std::printf(" %s |", figure(r.seconds()).c_str());
    }
    std::printf("\n");
  }
}

void print_classes(const std::vector<Family> &families, bool timed) {
  std::printf(
      "| target class | families | compared | evaluations 3 / 2 | target | met |%s\n"
      "|---|---|---:|---:|---:|---|%s\n",
      timed ? " time 3 / 2 |" : "", timed ? "---:|" : "");
  for (const TargetClass &target : kClasses) {
    Ratios total;
    std::string names;
    for (const std::string &name : target.families) {
      names += (names.empty() ? "" : ", ") + name;
      for (const Family &family : families) {
        if (family.name == name) total.add(family.against[1]);
      }
    }
    const double ratio = total.evaluations();
    std::printf("| %s | %s | %d | %s | ≤ %.2f | %s |", target.name, names.c_str(), total.pairs,
                figure(ratio).c_str(), target.bound,
                std::isnan(ratio)       ? "not measured"
                : ratio <= target.bound ? "yes"
                                        : "**no**");
    if (timed) std::printf(" %s |", figure(total.seconds()).c_str());
    std::printf("\n");
  }
}

// A callback that counts batches and notes the first that returned a value that is not finite.
struct Watched {
  double (*f)(double);
  std::size_t batches = 0;
  std::size_t first_not_finite = 0;  // 1-based; 0 when none
};

void evaluate_watched(void *context, std::size_t n, const double *x, double *y) {
  auto *watched = static_cast<Watched *>(context);
  ++watched->batches;
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = watched->f(x[i]);
    if (!std::isfinite(y[i]) && watched->first_not_finite == 0) {
      watched->first_not_finite = watched->batches;
    }
  }
}

// Method 3 on integrals equal to 0 with epsabs 0 (it should end OK within 3 batches), and on
// integrands that return a NaN or an infinity (the call should end with that batch).
void print_checks() {
  struct Check {
    const char *integrand;
    double (*f)(double);
    double a, b;
  };
  constexpr double kPi = 3.141592653589793;
  const Check checks[] = {
      {"x", [](double x) { return x; }, -1.0, 1.0},
      {"sin x", [](double x) { return std::sin(x); }, -kPi, kPi},
      {"NaN above x = 0.5", [](double x) { return x > 0.5 ? NAN : x; }, 0.0, 1.0},
      {"+∞ below x = 0.25", [](double x) { return x < 0.25 ? INFINITY : x; }, 0.0, 1.0},
      {"NaN beyond x = 40", [](double x) { return x > 40 ? NAN : std::exp(-x); }, 0.0, INFINITY},
  };
  std::printf(
      "| integrand | range | status | value | estimate | batches | first batch with a NaN or "
      "an infinity |\n|---|---|---|---|---|---:|---:|\n");
  for (const Check &check : checks) {
    Watched watched{check.f};
    const kestrum_integrand integrand{evaluate_watched, &watched};
    const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.0, 1e-10, 0, 1000};
    int32_t status = 0;
    double abserr = 0.0;
    const double value =
        kestrum_integrate(&integrand, check.a, check.b, &options, &status, &abserr, 0, nullptr);
    std::printf("| %s | [%g, %g] | %s | %.3g | %.3g | %zu | %s |\n", check.integrand, check.a,
                check.b, kestrum::accuracy::status_name(status), value, abserr, watched.batches,
                watched.first_not_finite ? std::to_string(watched.first_not_finite).c_str() : "—");
  }
}

}  // namespace

int main(int argc, char **argv) {
  const bool timed = argc > 1 && std::strcmp(argv[1], "--time") == 0;
  const Configuration *compared[kMethods];
  for (std::size_t m = 0; m < kMethods; ++m) {
    compared[m] = configuration(kLabels[m]);
    if (compared[m] == nullptr) {
      std::fprintf(stderr, "no configuration %s in the battery\n", kLabels[m]);
      return 1;
    }
  }

  std::vector<Family> families;
  std::vector<Row> false_successes;  // method 3's OK runs with a true error above the estimate
  for (const Reference &reference : kestrum::accuracy::references()) {
    if (families.empty() || families.back().name != reference.family) {
      families.push_back({reference.family, 0, {}});
    }
    Family &family = families.back();
    ++family.integrands;
    std::vector<Row> runs[kMethods];
    for (std::size_t m = 0; m < kMethods; ++m) {
      if (!kestrum::accuracy::applies(*compared[m], reference)) continue;
      for (double epsrel : kSweep) {
        runs[m].push_back(kestrum::accuracy::run(reference, *compared[m], epsrel));
        if (m == kAutomatic && kestrum::accuracy::underestimated(runs[m].back())) {
          false_successes.push_back(runs[m].back());
        }
      }
    }
    const double scale = reference.hi != 0 ? std::fabs(reference.hi) : 1.0;
    for (double target : kTargets) {
      const auto automatic = cheapest(runs[kAutomatic], target * scale, timed);
      for (std::size_t m = 0; m < kAutomatic; ++m) {
        if (runs[m].empty()) continue;
        family.against[m].add(automatic, cheapest(runs[m], target * scale, timed));
      }
    }
  }

  std::printf(
      "# Method 3 at equal achieved accuracy\n\n"
      "Generated by `kestrum-equal-accuracy%s` (bench/equal_accuracy.cpp). For each integrand "
      "of the accuracy battery and each target true error T = 1e-3, 1e-6, 1e-9 and 1e-12 times "
      "|I| (times 1 where I = 0), a method's cost is that of its cheapest run, among epsrel = "
      "1e-2, 1e-3, ..., 1e-13 (epsabs 0, interval_limit 1000), whose true error is at most T, "
      "whatever its status (a run that refused the call counts as none). Where both methods reach "
      "T, the ratio of method 3's evaluations "
      "(function values) to the other's is taken; a family's figure is the geometric mean of "
      "its ratios. \"compared / only 3 / only 1\" counts the (integrand, T) pairs that both "
      "methods reach, that only method 3 reaches, and that only the other reaches. Method 1 "
      "takes finite ranges only.%s\n\n",
      timed ? " --time" : "",
      timed ? " Time is that of the same cheapest runs, each timed over repeated calls for at "
              "least 1 ms, with the library's own work area as in the battery: method 2's "
              "times include its allocation (not cleared) of 152 KB per call."
            : "");
  print_table(families, timed);
  std::printf("\n## Against the targets (method 3 over method 2)\n\n");
  print_classes(families, timed);
  std::printf(
      "\n## Method 3's checks\n\nepsabs 0, epsrel 1e-10, interval_limit 1000: integrals equal "
      "to 0 should end `OK` within 3 batches, and a NaN or an infinity should end the call with "
      "the batch that returned it.\n\n");
  print_checks();
  std::printf(
      "\n## Method 3's OK runs in the sweep with a true error above the estimate\n\n"
      "\"rounding\" marks a true error within the battery's rounding level (100 units of 2^-52 "
      "of the value, or a known entry's own bound).\n\n");
  if (false_successes.empty()) std::printf("None.\n");
  for (const Row &row : false_successes) {
    std::printf("- %s, epsrel %.0e: estimate %.3g, true error %.3g%s\n", row.reference->name,
                row.epsrel, row.abserr, row.true_error,
                kestrum::accuracy::at_rounding_level(row) ? " (rounding)" : "");
  }
  return 0;
}

// Prints the accuracy battery as Markdown: a summary per configuration, one per family for
// methods 1 (21 points), 2 and 3, the statuses on the divergent integrals, and for every
// configuration, integrand and tolerance the status, the true error, the reported error
// estimate and the callback calls. docs/accuracy.md is its output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "battery.h"
#include "components.h"
#include "extended.h"
#include "oscillatory.h"

namespace {

using kestrum::accuracy::Row;

// Three significant digits in scientific form, so 0.000123456 becomes "1.23e-04". The longest
// finite result, such as "-1.23e-308", takes 10 characters and leaves the 32 bytes ample room.
std::string number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", x);
  return text;
}

// Three outcomes that exclude one another, so their sum is the number of rows counted.
// print_families relies on this when it writes "n of m".
struct Tally {
  int ok = 0, underestimated = 0, other = 0;
};

// Puts a row in exactly one class. The status is tested first: a row that did not end with status
// 0 is `other` however large its error, since only a success promises that the estimate holds.
void count(Tally &tally, const Row &row) {
  if (row.status != 0) {
    ++tally.other;
  } else if (kestrum::accuracy::underestimated(row)) {
    ++tally.underestimated;
  } else {
    ++tally.ok;
  }
}

// Keys in the order of their first appearance.
template <class Key>
void remember(std::vector<Key> &order, const Key &key) {
  // A linear search keeps the vector free of duplicates as long as it is filled only through this
  // function. Adding B, A, B leaves B, A, whereas the keys of a std::map would come out sorted as
  // A, B.
  for (const Key &seen : order) {
    if (seen == key) return;
  }
  order.push_back(key);
}

// One pass fills the counts, a second prints them. The map finds a label's tally and `order` fixes
// the sequence of the lines, so the table follows the rows and not the alphabet.
void print_summary(const std::vector<Row> &rows) {
  std::map<std::string, Tally> tallies;
  std::vector<std::string> order;
  for (const Row &row : rows) {
    // A divergent integral has no exact value to measure an error against, so its rows fit none of
    // the three classes. print_divergent takes exactly the rows skipped here.
    if (!row.reference->exists()) continue;
    remember(order, std::string(row.configuration->label));
    // The first row of a label creates its Tally with all counts at zero. Each label in `order`
    // therefore has an entry when the second loop looks it up.
    count(tallies[row.configuration->label], row);
  }
  std::printf(
      "| configuration | OK, error within estimate | OK, error above estimate | "
      "other status |\n|---|---|---|---|\n");
  for (const std::string &label : order) {
    const Tally &tally = tallies[label];
    std::printf("| %s | %d | %d | %d |\n", label.c_str(), tally.ok, tally.underestimated,
                tally.other);
  }
}

// The configurations the family summaries compare.
constexpr const char *kCompared[] = {"method 1 (21)", "method 2", "method 3"};

// Compares the text of the labels, not their addresses. An entry of kCompared must match a
// configuration's label to the letter, or its column in the family table shows only dashes.
bool compared(const Row &row) {
  for (const char *label : kCompared) {
    if (std::strcmp(label, row.configuration->label) == 0) return true;
  }
  return false;
}

// Counts by family and then by configuration, and prints one line per family with a cell for each
// entry of kCompared.
void print_families(const std::vector<Row> &rows) {
  std::map<std::string, std::map<std::string, Tally>> tallies;
  std::vector<std::string> families;
  for (const Row &row : rows) {
    if (!row.reference->exists() || !compared(row)) continue;
    // Reached only after the filter above, so a family that has only divergent integrals, or no
    // row from a compared configuration, gets no line.
    remember(families, std::string(row.reference->family));
    count(tallies[row.reference->family][row.configuration->label], row);
  }
  std::printf("| family |");
  for (const char *label : kCompared) std::printf(" %s |", label);
  std::printf("\n|---|");
  // One separator for each configuration, after the one already printed for the family. Markdown
  // needs as many as the header has columns: 1 + 3 = 4 here.
  for (std::size_t i = 0; i < std::size(kCompared); ++i) std::printf("---|");
  std::printf("\n");
  for (const std::string &family : families) {
    std::printf("| %s |", family.c_str());
    for (const char *label : kCompared) {
      // Uses find and not operator[], which would insert an empty tally for a missing pair and
      // print "0 of 0 OK" where a dash belongs.
      const auto found = tallies[family].find(label);
      if (found == tallies[family].end()) {
        std::printf(" — |");
        continue;
      }
      const Tally &tally = found->second;
      // "OK" counts every row that ended with status 0, whether or not its estimate held. With ok
      // = 10, underestimated = 2 and other = 4 the cell reads "12 of 16 OK, **2 above estimate**".
      std::printf(" %d of %d OK", tally.ok + tally.underestimated,
                  tally.ok + tally.underestimated + tally.other);
      if (tally.underestimated > 0) std::printf(", **%d above estimate**", tally.underestimated);
      std::printf(" |");
    }
    std::printf("\n");
  }
}

// Every configuration's statuses on each divergent integral, one per tolerance.
void print_divergent(const std::vector<Row> &rows) {
  // Labels become the columns and names the lines, both in the order of first appearance. The maps
  // below serve only for lookup.
  std::vector<std::string> labels;
  std::vector<std::string> names;
  // Integral, then configuration, then the statuses in the order of the rows. No tolerance is
  // stored with a status, so only its position in the list tells which one it belongs to.
  std::map<std::string, std::map<std::string, std::vector<int32_t>>> statuses;
  std::map<std::string, std::string> ranges;
  for (const Row &row : rows) {
    if (row.reference->exists()) continue;
    remember(labels, std::string(row.configuration->label));
    remember(names, std::string(row.reference->name));
    ranges[row.reference->name] = kestrum::accuracy::range_text(*row.reference);
    statuses[row.reference->name][row.configuration->label].push_back(row.status);
  }
  // Builds one cell. Four equal statuses shrink to "4 × " and the name; a mixed list is written
  // out in order, separated by commas. The list must not be empty because front() is read, which
  // holds since an entry of `statuses` is created only together with its first push_back.
  const auto text = [](const std::vector<int32_t> &list) {
    // Status 0 is set in bold because success on an integral without a value is the result a
    // reader must notice.
    const auto name = [](int32_t status) {
      return status == 0 ? std::string("**OK**") : kestrum::accuracy::status_name(status);
    };
    bool same = true;
    for (int32_t status : list) same = same && status == list.front();
    if (same) return std::to_string(list.size()) + " × " + name(list.front());
    std::string joined;
    for (int32_t status : list) joined += (joined.empty() ? "" : ", ") + name(status);
    return joined;
  };
  std::printf("| integral | range |");
  for (const std::string &label : labels) std::printf(" %s |", label.c_str());
  std::printf("\n|---|---|");
  for (std::size_t i = 0; i < labels.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (const std::string &name : names) {
    std::printf("| %s | %s |", name.c_str(), ranges[name].c_str());
    for (const std::string &label : labels) {
      // A configuration without a row for this integral gets a dash, so the line keeps its number
      // of columns.
      const auto found = statuses[name].find(label);
      // The string that text() returns is a temporary. It lives until the end of the whole printf
      // statement, so the pointer from c_str() stays valid for the call.
      std::printf(" %s |", found == statuses[name].end() ? "—" : text(found->second).c_str());
    }
    std::printf("\n");
  }
}

// The known cases, those that share a reason on one line.
void print_known() {
  const auto known = kestrum::accuracy::known_underestimates();
  if (known.empty()) std::printf("None.\n");
  for (std::size_t i = 0; i < known.size(); ++i) {
    bool printed = false;
    // Looks back for an earlier entry with the same reason. With reasons R, S, R the first pass
    // prints entries 0 and 2 together, the second prints entry 1, and the third finds R already
    // done and skips it. The members are pointers, so entries form a group when they share one
    // string.
    for (std::size_t j = 0; j < i; ++j) printed = printed || known[j].reason == known[i].reason;
    if (printed) continue;
    std::string names;
    // Starting at i is enough: the search above has shown that no earlier entry has this reason.
    // Entry i always matches itself, so `names` is never empty.
    for (std::size_t j = i; j < known.size(); ++j) {
      if (known[j].reason != known[i].reason) continue;
      names += (names.empty() ? "`" : ", `") + std::string(known[j].name) + "`";
    }
    // The configuration shown is that of the group's first entry; a null pointer there means the
    // case holds for every configuration.
    std::printf("- %s (%s): %s.\n", names.c_str(),
                known[i].configuration != nullptr ? known[i].configuration : "every configuration",
                known[i].reason);
  }
}

// Writes one section per configuration, with a new heading and table whenever the label changes.
// The rows of a configuration must therefore stand together, or its heading would appear again.
void print_rows(const std::vector<Row> &rows) {
  const char *current = nullptr;
  for (const Row &row : rows) {
    // Compares pointers, not text: rows of one configuration carry the same label pointer. The
    // null start value makes the first row open a section.
    if (row.configuration->label != current) {
      current = row.configuration->label;
      std::printf("\n## %s\n\n", current);
      std::printf(
          "| integrand | family | range | epsrel | status | true error | reported error | calls "
          "|\n|---|---|---|---|---|---|---|---|\n");
    }
    const std::string mark = kestrum::accuracy::underestimated(row) ? " **(above estimate)**" : "";
    // Without an exact value there is no true error, so a divergent integral shows a dash here,
    // while its reported error and call count are still printed.
    const std::string error = row.reference->exists() ? number(row.true_error) : "—";
    std::printf("| %s | %s | %s | %.0e | %s | %s%s | %s | %zu |\n", row.reference->name,
                row.reference->family, kestrum::accuracy::range_text(*row.reference).c_str(),
                row.epsrel, kestrum::accuracy::status_name(row.status), error.c_str(), mark.c_str(),
                number(row.abserr).c_str(), row.calls);
  }
}

// The extended battery: one row per integral and tolerance, method 3 through the extended entry.
void print_extended() {
  std::printf(
      "\n## Extended problems: breakpoints and distances\n\n"
      "Method 3 through `kestrum_integrate_extended`, each integral of "
      "`tests/accuracy/extended.cpp` with its breakpoints (never sampled, each a segment's end) "
      "and, in the family `distance` and the rows `cancel_dist_*`, written with the distances "
      "`xa` and `xb` to the ends of its segment; in the family `cancelling` the segments' values "
      "cancel in the sum. Exact values from `tools/extended_references.py`. The test "
      "`ExtendedAccuracy.EveryEstimateBoundsItsTrueError` checks every row, whatever its "
      "status.\n\n"
      "| integrand | family | range | breakpoints | epsrel | status | true error | reported error "
      "| evaluations |\n|---|---|---|---|---|---|---|---|---|\n");
  for (const kestrum::accuracy::ExtendedRow &row : kestrum::accuracy::run_extended_battery()) {
    const kestrum::accuracy::ExtendedReference &r = *row.reference;
    // The breakpoints joined by commas, in the order the reference stores them. The string stays
    // empty when there are none, and the cell then shows a dash.
    std::string points;
    for (uint64_t i = 0; i < r.breakpoint_count; ++i) {
      points += (i == 0 ? "" : ", ") + number(r.breakpoints[i]);
    }
    // The count is cast because %llu needs exactly unsigned long long, and uint64_t is a different
    // type on some platforms.
    std::printf("| %s | %s | [%s, %s] | %s | %.0e | %s | %s | %s | %llu |\n", r.name, r.family,
                number(r.a).c_str(), number(r.b).c_str(), points.empty() ? "—" : points.c_str(),
                row.epsrel, kestrum::accuracy::status_name(row.status),
                number(row.true_error).c_str(), number(row.abserr).c_str(),
                static_cast<unsigned long long>(row.evaluations));
  }
}

// The component battery: one row per problem and tolerance, the errors in the problem's norm.
void print_components() {
  std::printf(
      "\n## Components: vectors and complex values\n\n"
      "Method 3 through `kestrum_integrate_extended`, each problem of "
      "`tests/accuracy/components.cpp` with its components on one set of abscissae, real or "
      "complex (a complex component's error is the modulus of its error), in its norm; exact "
      "values from `tools/component_references.py`. The true error and the reported error are "
      "in the problem's norm (`max` and `each`: the largest component's; `l2`: the Euclidean "
      "norm); `above` counts the components whose true error exceeds their own estimate. A "
      "problem named `…_sin_w` or `…_cos_w` has the oscillating factor sin(wx) or cos(wx) "
      "multiplied into every component by the library. The "
      "test `ComponentAccuracy.SuccessMeansEveryComponentIsWithinItsEstimate` checks every `OK` "
      "row.\n\n"
      "| problem | family | range | breakpoint | distances | components | norm | epsrel | status "
      "| true error | reported error | above | evaluations |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  // Indexed by the reference's `norm`, so the order must follow its numeric values: 0 is "max", 1
  // is "l2" and 2 is "each".
  constexpr const char *kNorms[] = {"max", "l2", "each"};
  for (const kestrum::accuracy::ComponentRow &row : kestrum::accuracy::run_component_battery()) {
    const kestrum::accuracy::ComponentReference &r = *row.reference;
    std::size_t above = 0;
    // Written as a negated <= so that a NaN on either side counts as above the estimate; a plain >
    // would be false for NaN and leave the component out.
    for (std::size_t k = 0; k < row.errors.size(); ++k)
      above += !(row.true_errors[k] <= row.errors[k]);
    std::printf(
        "| %s | %s | [%s, %s] | %s | %s | %zu %s | %s | %.0e | %s | %s | %s | %zu | %llu |\n",
        r.name, r.family, number(r.a).c_str(), number(r.b).c_str(),
        r.breakpoint_count == 0 ? "—" : number(r.breakpoint).c_str(), r.distances ? "yes" : "no",
        r.count, r.complex_values ? "complex" : "real", kNorms[r.norm], row.epsrel,
        kestrum::accuracy::status_name(row.status), number(row.true_error_norm).c_str(),
        number(row.error_norm).c_str(), above, static_cast<unsigned long long>(row.evaluations));
  }
}

// The targets that breakpoints, distances, several components and complex values are measured
// against, each from a call of its own.
void print_targets() {
  using kestrum::accuracy::ComponentReference;
  using kestrum::accuracy::ExtendedReference;
  std::printf(
      "\n### Targets\n\n"
      "Each integral of the extended battery below at `epsrel` 2e-14 (the relative error the "
      "target asks for is 1e-14, 150 evaluations at most), the resolvent at `epsrel` 1e-12 "
      "(relative error 1e-12), and the 1,000 powers at `epsrel` 1e-10 against the most "
      "evaluations that one of them takes alone (at most 1.3 times; its relative error is the "
      "largest component's).\n\n"
      "| problem | status | evaluations | relative error | target met |\n|---|---|---|---|---|\n");
  // The table follows this order, not that of the references. Each name is looked up by its text,
  // and one that matches no reference prints no line.
  constexpr const char *kSegmented[] = {"dist_sqrt_pole_03", "bp_kink_third", "bp_floor_3x",
                                        "bp_ramp_06",        "bp_step_055",   "dist_chebyshev",
                                        "dist_pow_08"};
  for (const char *name : kSegmented) {
    for (const ExtendedReference &r : kestrum::accuracy::extended_references()) {
      if (std::strcmp(r.name, name) != 0) continue;
      const kestrum::accuracy::ExtendedRow row = kestrum::accuracy::run_extended(r, 2e-14);
      // Measured from the true error and the exact value, not from the library's own estimate.
      // Were the exact value zero, the quotient would be infinite or NaN, and the comparison below
      // would then be false.
      const double relative = row.true_error / std::fabs(r.hi);
      // All three conditions must hold: an accurate result with another status fails, and so does
      // one that takes 151 evaluations.
      const bool met = row.status == 0 && relative <= 1e-14 && row.evaluations <= 150;
      std::printf("| %s | %s | %llu | %s | %s |\n", name,
                  kestrum::accuracy::status_name(row.status),
                  static_cast<unsigned long long>(row.evaluations), number(relative).c_str(),
                  met ? "yes" : "**no**");
    }
  }
  for (const ComponentReference &r : kestrum::accuracy::component_references()) {
    if (std::strcmp(r.name, "resolvent_1e-08") == 0) {
      const kestrum::accuracy::ComponentRow row = kestrum::accuracy::run_components(r, 1e-12);
      // Only component 0 is judged here. std::abs gives the modulus if the value is complex, so
      // the quotient is a real relative error.
      const double relative = row.true_errors[0] / std::abs(row.values[0]);
      std::printf("| %s | %s | %llu | %s | %s |\n", r.name,
                  kestrum::accuracy::status_name(row.status),
                  static_cast<unsigned long long>(row.evaluations), number(relative).c_str(),
                  relative <= 1e-12 ? "yes" : "**no**");
    }
    if (std::strcmp(r.name, "powers_each") == 0) {
      const kestrum::accuracy::ComponentRow row = kestrum::accuracy::run_components(r, 1e-10);
      // Takes a measurement of its own at the same tolerance, which gives the joint run a
      // yardstick. If the hardest component needs 1000 evaluations alone, the joint run may use up
      // to 1300.
      const uint64_t hardest = kestrum::accuracy::hardest_component_evaluations(r, 1e-10);
      // Both counts are converted before dividing; an integer division would turn 1.3 into 1 and
      // hide an overrun.
      const double ratio = static_cast<double>(row.evaluations) / static_cast<double>(hardest);
      double relative = 0.0;  // the largest component's
      // Each error is divided by the size of its own component before the maximum is taken, so a
      // small component with a poor relative error is not hidden by a large one.
      for (std::size_t k = 0; k < row.values.size(); ++k) {
        relative = std::fmax(relative, row.true_errors[k] / std::abs(row.values[k]));
      }
      std::printf("| %s | %s | %llu, %.3f times the hardest alone (%llu) | %s | %s |\n", r.name,
                  kestrum::accuracy::status_name(row.status),
                  static_cast<unsigned long long>(row.evaluations), ratio,
                  static_cast<unsigned long long>(hardest), number(relative).c_str(),
                  row.status == 0 && ratio <= 1.3 ? "yes" : "**no**");
    }
  }
}

// The oscillatory battery: a summary per family, then one row per integral and tolerance, the
// factor given beside method 3 on the product.
void print_oscillatory() {
  using kestrum::accuracy::Attempt;
  using kestrum::accuracy::OscillatoryRow;
  // The battery runs once and both tables read these rows. The summary below keeps pointers into
  // this vector, so it must not change size while they are in use; being const, it cannot.
  const std::vector<OscillatoryRow> rows = kestrum::accuracy::run_oscillatory_battery();
  std::printf(
      "\n## Oscillatory integrals on [0, ∞)\n\n"
      "f(x)·sin(ωx) and f(x)·cos(ωx) over [0, ∞) for ω = 1, 10, 100 and 1000, with the factor "
      "given to `kestrum_integrate_extended` (the callback returns f alone), beside method 3 "
      "through `kestrum_integrate` on the product written out, sin(ωx) or cos(ωx) computed by "
      "the integrand; exact values from `tools/oscillatory_battery_references.py`. The test "
      "`OscillatoryAccuracy.SuccessMeansTheErrorIsWithinTheEstimate` checks every `OK` row of "
      "both.\n\n"
      "| f | with the factor: OK | above estimate | evaluations (median, most) | method 3 on the "
      "product: OK | above estimate | evaluations (median, most) "
      "|\n|---|---|---|---|---|---|---|\n");
  std::vector<std::string> families;
  for (const OscillatoryRow &row : rows) remember(families, std::string(row.reference->f));
  for (const std::string &family : families) {
    // Two parallel lists over the same rows: the runs with the factor given and the runs on the
    // product.
    std::vector<const Attempt *> with, without;
    for (const OscillatoryRow &row : rows) {
      if (family != row.reference->f) continue;
      with.push_back(&row.factor);
      without.push_back(&row.product);
    }
    // Fills three columns for one list of attempts. The list must not be empty, as the median and
    // the maximum are read from it; each family name was taken from a row, so at least one attempt
    // is present.
    const auto cells = [](std::vector<const Attempt *> attempts) {
      int ok = 0, above = 0;
      std::vector<uint64_t> counts;
      for (const Attempt *a : attempts) {
        ok += a->status == 0;
        // An attempt counted here is also counted in `ok`. The negated <= makes a NaN error count
        // as above the estimate.
        above += a->status == 0 && !(a->true_error <= a->abserr);
        counts.push_back(a->evaluations);
      }
      // After sorting, the median is at index size / 2 and the most at the end. For an even number
      // this is the upper of the two middle counts: 30, 50, 70, 90 gives 70 and 90.
      std::sort(counts.begin(), counts.end());
      char text[128];
      std::snprintf(text, sizeof text, "%d of %zu | %d | %llu, %llu", ok, attempts.size(), above,
                    static_cast<unsigned long long>(counts[counts.size() / 2]),
                    static_cast<unsigned long long>(counts.back()));
      return std::string(text);
    };
    std::printf("| %s | %s | %s |\n", kestrum::accuracy::oscillatory_label(family.c_str()),
                cells(with).c_str(), cells(without).c_str());
  }
  std::printf(
      "\n| f | factor | ω | epsrel | status | true error | reported error | evaluations | method 3 "
      "on the product | true error | reported error | evaluations |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const OscillatoryRow &row : rows) {
    const auto &r = *row.reference;
    // Fills four columns for one attempt. Called twice per line, after the four cells that
    // identify the integral, it gives the 4 + 4 + 4 = 12 columns of the header.
    const auto cells = [](const Attempt &a) {
      // The same test as in the summary, so the marks in a family's lines add up to its "above
      // estimate" counts.
      const std::string mark =
          a.status == 0 && !(a.true_error <= a.abserr) ? " **(above estimate)**" : "";
      return std::string(kestrum::accuracy::status_name(a.status)) + " | " + number(a.true_error) +
             mark + " | " + number(a.abserr) + " | " + std::to_string(a.evaluations);
    };
    std::printf("| %s | %s | %g | %.0e | %s | %s |\n", kestrum::accuracy::oscillatory_label(r.f),
                r.oscillation == 1 ? "sin" : "cos", r.frequency, row.epsrel,
                cells(row.factor).c_str(), cells(row.product).c_str());
  }
}

}  // namespace

// Writes the whole document to standard output, section by section, so the order of the calls is
// the order of the text. The main battery runs once and four printers share its rows; the later
// sections run batteries of their own. The exit code is 0 whatever the results are, so a poor row
// shows only in the text.
int main() {
  const std::vector<Row> rows = kestrum::accuracy::run_battery();
  std::printf(
      "# Accuracy battery\n\n"
      "Every integrand of `tests/accuracy/battery.cpp` integrated by every method (every rule of "
      "method 1) with `epsabs` = 0 and `epsrel` = 1e-3, 1e-6, 1e-9 and 1e-12, and `interval_limit` "
      "= 1000 with the library's own work area. The true error is measured against the exact "
      "values of `tests/accuracy/references.inc`, which `tools/accuracy_references.py` computes "
      "from closed forms at 40 digits. Methods 0 and 1 take finite ranges only. The divergent "
      "integrals have no value; they are counted apart. Generated by `kestrum-accuracy-table`; "
      "the test `Accuracy.SuccessMeansTheErrorIsWithinTheEstimate` checks every `OK` row, and "
      "`Accuracy.Method3CallsDivergentExactlyTheDivergentIntegrals` method 3's statuses on the "
      "divergent and convergent rows.\n\n");
  print_summary(rows);
  std::printf("\n### By family: method 1 (21 points), method 2 and method 3\n\n");
  print_families(rows);
  std::printf(
      "\n### Divergent integrals\n\nThe statuses at epsrel 1e-3, 1e-6, 1e-9 and 1e-12. Methods 0 "
      "to 2 have no status for an integral that does not exist, so their `OK` here is a known "
      "failure, recorded and not tested; method 3 must never report `OK`.\n\n");
  print_divergent(rows);
  std::printf("\n### Known cases of an error above the estimate\n\n");
  print_known();
  print_rows(rows);
  print_extended();
  print_components();
  // Prints a third-level heading, so the targets become a subsection of the section written just
  // before them; moving the call would move them under another one.
  print_targets();
  print_oscillatory();
  return 0;
}

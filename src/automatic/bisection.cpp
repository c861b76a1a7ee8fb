// Bisection on t. Each piece is one 21-point application to g(t) = f(x(t)) x'(t); the piece with
// the largest error is halved. A set of pieces is never trusted below its disagreement with the
// coarser application it refines: the initial pieces with the last level's sum, two halves with
// their parent. So a narrow peak that the coarser application saw cannot vanish into an OK.
#include "bisection.h"

#include <cmath>
#include <limits>

#include "rules/kronrod.h"

namespace kestrum::automatic {
namespace {

using Rule = rules::GaussKronrod<21>;

constexpr double kPieceLength = 1.0;  // of the first pieces, in t

// The integrand in t that the rule sees: maps each t to x, calls f once for the batch, notes
// values that are not finite and multiplies by x'(t).
struct InT {
  const kestrum_integrand *f;
  const Transform *transform;
  bool not_finite = false;

  static void evaluate(void *context, std::size_t n, const double *t, double *y) {
    auto *self = static_cast<InT *>(context);
    double x[2 * Rule::n + 1] = {}, weight[2 * Rule::n + 1] = {};
    for (std::size_t i = 0; i < n; ++i) self->transform->map(t[i], x[i], weight[i]);
    if (!evaluate_batch(self->f, n, x, y)) self->not_finite = true;
    for (std::size_t i = 0; i < n; ++i) y[i] *= weight[i];
  }
};

// Raises the errors of a set of pieces so that they add up to at least the set's disagreement
// with the coarser application, in proportion to their own errors.
void trust_no_less_than(subinterval *set, uint64_t count, double disagreement) {
  double total = 0.0;
  for (uint64_t i = 0; i < count; ++i) total += set[i].error;
  if (!(disagreement > total)) return;
  for (uint64_t i = 0; i < count; ++i) {
    set[i].error = total > 0.0 ? set[i].error * (disagreement / total)
                               : disagreement / static_cast<double>(count);
  }
}

void totals(const subinterval *pieces, uint64_t count, double &result, double &error) {
  result = 0.0;
  error = 0.0;
  for (uint64_t i = 0; i < count; ++i) {
    result += pieces[i].result;
    error += pieces[i].error;
  }
}

}  // namespace

int initial_pieces(const LevelsOutcome &levels) {
  return static_cast<int>(std::ceil(levels.t_to / kPieceLength) +
                          std::ceil(-levels.t_from / kPieceLength));
}

BisectionOutcome run_bisection(const kestrum_integrand *integrand, const Transform &transform,
                               const Tolerance &tolerance, const LevelsOutcome &levels,
                               subinterval *pieces, uint64_t capacity) {
  InT in_t{integrand, &transform};
  const kestrum_integrand g = {InT::evaluate, &in_t};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto apply = [&](double from, double to) {
    const rules::Application piece = rules::apply_rule<Rule>(&g, from, to);
    return subinterval{from, to, piece.result, piece.abserr};
  };

  // The unit pieces of the kept range, the outermost ones shortened to its ends.
  uint64_t count = 0;
  for (double from = levels.t_from; from < levels.t_to; ++count) {
    const double next = (std::floor(from / kPieceLength) + 1.0) * kPieceLength;
    const double to = next < levels.t_to ? next : levels.t_to;
    pieces[count] = apply(from, to);
    if (in_t.not_finite) return {KESTRUM_NOT_FINITE, nan, nan};
    from = to;
  }
  double area, error;
  totals(pieces, count, area, error);
  trust_no_less_than(pieces, count, std::fabs(area - levels.sum));
  for (uint64_t i = 1; i < count; ++i) {
    const subinterval piece = pieces[i];
    push_subinterval(pieces, i, piece);
  }
  totals(pieces, count, area, error);

  const double scale = transform.scale();
  const double abs = levels.abs_sum * scale;
  // The result is summed afresh from the pieces, in storage order.
  const auto end = [&](int32_t status, double estimate) {
    double result, unused;
    totals(pieces, count, result, unused);
    return BisectionOutcome{status, result, estimate};
  };
  for (;;) {
    const double estimate = error + levels.truncation;
    if (meets(tolerance, estimate * scale, area * scale, abs)) return end(KESTRUM_OK, estimate);
    if (count >= capacity) return end(KESTRUM_LIMIT_REACHED, estimate);
    const subinterval worst = pieces[0];
    const double mid = (worst.a + worst.b) * 0.5;
    if (!(worst.a < mid && mid < worst.b)) return end(KESTRUM_UNRELIABLE, estimate);
    pop_subinterval(pieces, count);

    subinterval halves[2] = {apply(worst.a, mid), apply(mid, worst.b)};
    if (in_t.not_finite) return {KESTRUM_NOT_FINITE, nan, nan};
    trust_no_less_than(halves, 2, std::fabs(halves[0].result + halves[1].result - worst.result));
    push_subinterval(pieces, count - 1, halves[0]);
    push_subinterval(pieces, count, halves[1]);
    ++count;
    area += halves[0].result + halves[1].result - worst.result;
    error += halves[0].error + halves[1].error - worst.error;
    // Cancellation can leave the running error below zero; the pieces are the answer.
    if (error < 0.0) totals(pieces, count, area, error);
  }
}

}  // namespace kestrum::automatic

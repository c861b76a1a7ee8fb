// Bisection. Each piece is one 21-point application, to f in x or to g(t) = f(x(t)) x'(t) in t;
// the piece with the largest error is halved. A set of pieces is never trusted below its
// disagreement with the coarser application it refines: the first pieces with the last level's
// sum, two halves with their parent. That holds for one generation; for all of them, the largest
// value the coarser application saw is a witness: a piece that contains its abscissa and has not
// seen half of it is not trusted below that half times its length. So a narrow peak that the
// coarser application saw cannot vanish into an OK when the pieces that border it sample
// elsewhere: the pieces around it are halved until they see it.
#include "bisection.h"

#include <cmath>
#include <limits>

#include "batch.h"
#include "honest_totals.h"
#include "rules/kronrod.h"

namespace kestrum::automatic {
namespace {

// The first pieces end at the integers of t up to this far from 0; beyond, one piece takes each
// side's tail, where the transformed integrand decays double-exponentially.
constexpr double kInnerReach = 1.0;

// The end of the first piece that starts at from.
double first_piece_end(double from, double t_to) {
  double next = std::floor(from) + 1.0;
  if (next < -kInnerReach) next = -kInnerReach;
  if (next > kInnerReach) next = t_to;
  return next < t_to ? next : t_to;
}

// The integrand the rule sees. In t: maps each t to x, calls f once for the batch and multiplies
// by x'(t); in x (no transform): f itself. Notes values that are not finite either way.
// Also keeps the largest magnitude of the last batch's values, for the witness.
struct Mapped {
  const kestrum_integrand *f;
  const Transform *transform;
  bool not_finite = false;
  double largest = 0.0;

  static void evaluate(void *context, std::size_t n, const double *t, double *y) {
    auto *self = static_cast<Mapped *>(context);
    if (self->transform == nullptr) {
      if (!evaluate_batch(self->f, n, t, y)) self->not_finite = true;
    } else {
      double x[2 * Rule::n + 1] = {}, weight[2 * Rule::n + 1] = {};
      for (std::size_t i = 0; i < n; ++i) self->transform->map(t[i], x[i], weight[i]);
      if (!evaluate_batch(self->f, n, x, y)) self->not_finite = true;
      for (std::size_t i = 0; i < n; ++i) y[i] *= weight[i];
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(y[i]));
    self->largest = largest;
  }
};

// One application, held to the witness: a piece that contains the witness's abscissa but saw
// less than half of its value is not trusted below half its value times the piece's length.
subinterval apply(Mapped &mapped, double from, double to, const Witness &witness) {
  const kestrum_integrand g = {Mapped::evaluate, &mapped};
  const rules::Application applied = rules::apply_rule<Rule>(&g, from, to);
  subinterval piece{.a = from, .b = to, .result = applied.result, .error = applied.abserr};
  const double half = 0.5 * witness.magnitude;
  if (from <= witness.at && witness.at <= to && mapped.largest < half) {
    piece.error = std::fmax(piece.error, half * (to - from));
  }
  return piece;
}

// Raises the errors of a set of pieces so that they add up to at least the set's disagreement
// with the coarser application, in proportion to their own errors. Each piece's share (at most 1)
// multiplies the disagreement, so no quotient of a large disagreement by small errors overflows.
void trust_no_less_than(subinterval *set, uint64_t count, double disagreement) {
  double total = 0.0;
  for (uint64_t i = 0; i < count; ++i) total += set[i].error;
  if (!(disagreement > total)) return;
  for (uint64_t i = 0; i < count; ++i) {
    set[i].error = total > 0.0 ? set[i].error / total * disagreement
                               : disagreement / static_cast<double>(count);
  }
}

// The pieces' shares of the totals, for the shared re-summing.
auto estimates_of(const subinterval *pieces) {
  return [pieces](uint64_t i) { return Estimate{pieces[i].result, pieces[i].error}; };
}

// The sum of the pieces' |result|: what the pieces themselves show of the integral of |f|.
double magnitude_of(const subinterval *pieces, uint64_t count) {
  double total = 0.0;
  for (uint64_t i = 0; i < count; ++i) total += std::fabs(pieces[i].result);
  return total;
}

}  // namespace

uint64_t pieces_in_t(const LevelsOutcome &levels) {
  uint64_t count = 0;
  for (double from = levels.t_from; from < levels.t_to; from = first_piece_end(from, levels.t_to)) {
    ++count;
  }
  return count;
}

bool apply_pieces_in_t(const kestrum_integrand *integrand, const Transform &transform,
                       const LevelsOutcome &levels, const Witness &witness, subinterval *pieces) {
  Mapped mapped{integrand, &transform};
  uint64_t count = 0;
  for (double from = levels.t_from; from < levels.t_to; ++count) {
    const double to = first_piece_end(from, levels.t_to);
    pieces[count] = apply(mapped, from, to, witness);
    if (mapped.not_finite) return false;
    from = to;
  }
  return true;
}

BisectionOutcome run_bisection(const kestrum_integrand *integrand, const Transform *transform,
                               const Tolerance &tolerance, const Seed &seed, subinterval *pieces,
                               uint64_t count, uint64_t capacity) {
  Mapped mapped{integrand, transform};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double area, error;
  sum_totals(count, estimates_of(pieces), area, error);
  trust_no_less_than(pieces, count, std::fabs(area - seed.coarse));
  for (uint64_t i = 1; i < count; ++i) {
    const subinterval piece = pieces[i];
    push_subinterval(pieces, i, piece);
  }
  sum_totals(count, estimates_of(pieces), area, error);

  const double scale = seed.scale;
  // The rounding floor comes from the coarser application's integral of |f|, or, where one
  // sample on a narrow peak made that far too large, from the sum of the pieces' |results|.
  double magnitude = magnitude_of(pieces, count);
  const auto floor_base = [&] {
    return (seed.floor_from_pieces ? std::fmin(seed.abs_integral, magnitude) : seed.abs_integral);
  };
  // The result is summed afresh from the pieces, in storage order.
  const auto end = [&](int32_t status, double estimate) {
    double result, unused;
    sum_totals(count, estimates_of(pieces), result, unused);
    return BisectionOutcome{
        .status = status, .result = result, .estimate = estimate, .abs_integral = floor_base()};
  };
  for (;;) {
    const double estimate = error + seed.truncation;
    if (meets(tolerance, estimate * scale, area * scale, floor_base() * scale)) {
      return end(KESTRUM_OK, estimate);
    }
    if (count >= capacity) return end(KESTRUM_LIMIT_REACHED, estimate);
    const subinterval worst = pieces[0];
    const double mid = rules::centre_of(worst.a, worst.b);
    // Halves whose abscissae would round onto their ends are too small to halve.
    if (!rule_fits(worst.a, mid) || !rule_fits(mid, worst.b)) {
      return end(KESTRUM_UNRELIABLE, estimate);
    }
    pop_subinterval(pieces, count);

    // Each half is looked at before the next is evaluated: after a value that is not finite,
    // nothing further is called.
    subinterval halves[2];
    halves[0] = apply(mapped, worst.a, mid, seed.witness);
    if (mapped.not_finite)
      return {.status = KESTRUM_NOT_FINITE, .result = nan, .estimate = nan, .abs_integral = nan};
    halves[1] = apply(mapped, mid, worst.b, seed.witness);
    if (mapped.not_finite)
      return {.status = KESTRUM_NOT_FINITE, .result = nan, .estimate = nan, .abs_integral = nan};
    trust_no_less_than(halves, 2, std::fabs(halves[0].result + halves[1].result - worst.result));
    push_subinterval(pieces, count - 1, halves[0]);
    push_subinterval(pieces, count, halves[1]);
    ++count;
    area += halves[0].result + halves[1].result - worst.result;
    error += halves[0].error + halves[1].error - worst.error;
    magnitude +=
        std::fabs(halves[0].result) + std::fabs(halves[1].result) - std::fabs(worst.result);
    if (!(magnitude >= 0.0)) magnitude = magnitude_of(pieces, count);
    keep_totals_honest(count, estimates_of(pieces), area, error);
  }
}

}  // namespace kestrum::automatic

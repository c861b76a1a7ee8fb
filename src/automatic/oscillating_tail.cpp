// The oscillating tail: sampling outward for sign changes, refining them, the pieces between
// them, and the accelerated sum of the pieces.
#include "oscillating_tail.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "de_tables.h"
#include "extrapolating/epsilon.h"
#include "rule.h"
#include "rules/interval.h"
#include "rules/kronrod.h"

namespace kestrum::automatic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Samples per batch of the search, and the width the first batch spans: narrow, so that a fast
// oscillation is not aliased into a slow one; the width grows while the sign changes are few.
constexpr std::size_t kSamples = 64;
constexpr double kFirstWidth = 0.125;
// A batch with more sign changes than this samples the oscillation too coarsely to locate them:
// it is sampled again over a quarter of its width. One with fewer than kFewChanges doubles the
// width of the next, one with none quadruples it.
constexpr std::size_t kMostChanges = kSamples / 4;
constexpr std::size_t kFewChanges = 4;
constexpr int kMostSearchBatches = 48;
// Batches in a row without a sign change after which the search gives up: the width has grown
// 4^8-fold by then.
constexpr int kMostQuietBatches = 8;
// The sign changes wanted, and the fewest that make a tail: the pieces between them feed two
// epsilon tables of kTerms partial sums each, the second two pieces shorter.
constexpr std::size_t kWantedChanges = 40;
// Rounds of the search: where the pieces so far do not yet shrink (an amplitude that still grows,
// as log(x)/sqrt(x) up to e^2), they are summed as they are and the search goes on beyond them.
constexpr int kRounds = 4;
constexpr int kTerms = 19;
constexpr std::size_t kFewestPieces = kTerms + 2;
// A step between samples below this share of |x| cannot resolve the oscillation in doubles.
constexpr double kFinestStep = 0x1p-40;
// False-position refinement of all the sign changes at once, one batch per round, until each
// bracket is this narrow relative to its position (or the rounds run out).
constexpr int kMostRefinements = 16;
constexpr double kBracketWidth = 0x1p-44;
// Pieces per batch of the rule (21 abscissae each, within the largest batch).
constexpr std::size_t kPiecesPerBatch = kLargestBatch / (2 * Rule::n + 1);
// Each piece is to be smaller than the one before by at least this share, and over the pieces
// summed their size is to fall at least like this power of |x|: a tail that merely repeats itself
// (sin(x) alone), or whose amplitude tends to a constant ((1 + 1/x) sin(x)), has partial sums that
// do not converge, which the accelerator would still carry to a value.
constexpr double kShrink = 1e-6;
constexpr double kSlowestDecay = 0.2;
// A change of the pieces' decay exponent below this is rounding: that of an exact power of |x|
// moves by about 1e-8 from one stretch to the next where the pieces span 1e-3 of |x| (from
// 10^5 on), by less nearer 0.
constexpr double kExponentNoise = 1e-6;

// A bracket [lo, hi] in s of one sign change of f, with the values at its ends.
struct Bracket {
  double lo, hi, y_lo, y_hi;
  int kept;  // which end the last two rounds kept (+1 lo twice, -1 hi twice), for Illinois
};

// Up to kWantedChanges brackets, and how many are held.
struct Brackets {
  Bracket at[kWantedChanges];
  std::size_t count = 0;
};

class TailSampler {
 public:
  TailSampler(const Integrand &integrand, double origin, double direction)
      : integrand_(integrand), origin_(origin), direction_(direction) {}

  // f(origin + direction * s[i]) for n values of s, in one batch; false on a NaN or an infinity.
  bool evaluate(std::size_t n, const double *s, double *y) const {
    for (std::size_t i = 0; i < n; ++i) x_[i] = x_at(s[i]);
    return evaluate_batch(integrand_, n, x_, nullptr, nullptr, y);
  }
  double x_at(double s) const { return origin_ + direction_ * s; }

 private:
  const Integrand &integrand_;
  double origin_, direction_;
  mutable double x_[kLargestBatch];
};

bool negative(double y) { return std::signbit(y); }

// Where the search goes on: the start and width of its next batch, and the last sample before it.
struct SearchPosition {
  double base = 0.0, width = kFirstWidth;
  double s_before = 0.0, y_before = 0.0;
  bool have_before = false;
};

// Samples outward from at until kWantedChanges sign changes are bracketed, the batches run out,
// the abscissae stop being finite or distinct, or kMostQuietBatches show no sign change; at then
// holds the last sample taken into account, so that a later search misses no sign change. False
// on a value that is not finite.
bool search(const TailSampler &sampler, SearchPosition &at, Brackets &found) {
  int quiet = 0;
  double s[kSamples], y[kSamples];
  for (int batch = 0; batch < kMostSearchBatches && found.count < kWantedChanges; ++batch) {
    const double step = at.width / static_cast<double>(kSamples);
    const double far = sampler.x_at(at.base + at.width);
    if (!std::isfinite(far) || step < kFinestStep * std::fabs(far)) return true;
    for (std::size_t i = 0; i < kSamples; ++i) {
      s[i] = at.base + step * static_cast<double>(i + 1);
    }
    if (!sampler.evaluate(kSamples, s, y)) return false;
    std::size_t changes = 0;
    for (std::size_t i = 0; i < kSamples; ++i) {
      const bool has_left = i > 0 || at.have_before;
      const double left_y = i > 0 ? y[i - 1] : at.y_before;
      changes += has_left && negative(left_y) != negative(y[i]);
    }
    if (changes > kMostChanges) {
      at.width *= 0.25;
      continue;
    }
    std::size_t taken = kSamples - 1;  // the last sample accounted for
    for (std::size_t i = 0; i < kSamples; ++i) {
      const bool has_left = i > 0 || at.have_before;
      const double left_s = i > 0 ? s[i - 1] : at.s_before;
      const double left_y = i > 0 ? y[i - 1] : at.y_before;
      if (has_left && negative(left_y) != negative(y[i])) {
        found.at[found.count++] = {
            .lo = left_s, .hi = s[i], .y_lo = left_y, .y_hi = y[i], .kept = 0};
        if (found.count == kWantedChanges) {
          taken = i;
          break;
        }
      }
    }
    at.base = at.s_before = s[taken];
    at.y_before = y[taken];
    at.have_before = true;
    if (changes < kFewChanges) at.width *= changes == 0 ? 4.0 : 2.0;
    quiet = changes == 0 ? quiet + 1 : 0;
    if (quiet == kMostQuietBatches) return true;
  }
  return true;
}

// The false-position point of a bracket: where the chord through its ends crosses 0, or its
// middle where the chord's arithmetic leaves the bracket (values whose product or difference
// overflows).
double chord_zero(const Bracket &b) {
  if (b.y_lo == b.y_hi) return b.lo;  // both exactly 0: a zero found exactly
  const double z = b.hi - b.y_hi * (b.hi - b.lo) / (b.y_hi - b.y_lo);
  return z >= b.lo && z <= b.hi ? z : rules::centre_of(b.lo, b.hi);
}

bool narrow(const Bracket &b) {
  return b.y_lo == 0.0 || b.y_hi == 0.0 || b.hi - b.lo <= kBracketWidth * std::fabs(b.hi);
}

// Narrows every bracket by the Illinois variant of false position, all of them in one batch per
// round. False on a value that is not finite.
bool refine(const TailSampler &sampler, Brackets &brackets) {
  double s[kWantedChanges], y[kWantedChanges];
  std::size_t which[kWantedChanges];
  for (int round = 0; round < kMostRefinements; ++round) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < brackets.count; ++i) {
      const Bracket &b = brackets.at[i];
      if (narrow(b)) continue;
      const double z = chord_zero(b);
      // A chord point on an end is the middle instead.
      s[n] = z > b.lo && z < b.hi ? z : rules::centre_of(b.lo, b.hi);
      which[n++] = i;
    }
    if (n == 0) return true;
    if (!sampler.evaluate(n, s, y)) return false;
    for (std::size_t k = 0; k < n; ++k) {
      Bracket &b = brackets.at[which[k]];
      if (negative(y[k]) == negative(b.y_hi)) {
        b.hi = s[k];
        b.y_hi = y[k];
        if (b.kept > 0) b.y_lo *= 0.5;  // lo kept twice: halve its value to move the chord
        b.kept = b.kept > 0 ? 2 : 1;
      } else {
        b.lo = s[k];
        b.y_lo = y[k];
        if (b.kept < 0) b.y_hi *= 0.5;
        b.kept = b.kept < 0 ? -2 : -1;
      }
    }
  }
  return true;
}

// The pieces' partial sums, and what the rule said about them.
struct Pieces {
  double value[kWantedChanges];
  double partial[kWantedChanges];  // partial[k]: the pieces 0 to k, summed in order
  std::size_t count = 0;
  double abserr = 0.0;  // the pieces' rule estimates, summed
  double resabs = 0.0;  // the rule on |f|, summed
};

// The 21-point rule on each piece between consecutive zeros, kPiecesPerBatch pieces per batch.
bool integrate_pieces(const TailSampler &sampler, const double *zeros, std::size_t n_zeros,
                      Pieces &pieces) {
  constexpr std::size_t kPoints = 2 * Rule::n + 1;
  double s[kPiecesPerBatch * kPoints], y[kPiecesPerBatch * kPoints];
  pieces.count = n_zeros - 1;
  double partial = 0.0;
  for (std::size_t first = 0; first < pieces.count; first += kPiecesPerBatch) {
    const std::size_t n =
        pieces.count - first < kPiecesPerBatch ? pieces.count - first : kPiecesPerBatch;
    for (std::size_t k = 0; k < n; ++k) {
      const double from = zeros[first + k], to = zeros[first + k + 1];
      rules::fill_abscissae<Rule>(rules::centre_of(from, to), rules::half_length_of(from, to),
                                  s + k * kPoints);
    }
    if (!sampler.evaluate(n * kPoints, s, y)) return false;
    for (std::size_t k = 0; k < n; ++k) {
      const double from = zeros[first + k], to = zeros[first + k + 1];
      const rules::Application a = rules::scale_sums(
          rules::sum_rule<Rule>(y + k * kPoints, nullptr), rules::half_length_of(from, to));
      pieces.value[first + k] = a.result;
      partial += a.result;
      pieces.partial[first + k] = partial;
      pieces.abserr += a.abserr;
      pieces.resabs += a.resabs;
    }
  }
  return true;
}

// Whether the last kFewestPieces pieces alternate in sign, the last no larger than the first of
// them: partial integrals that stay bounded, as far as they show.
bool alternate_and_stay_bounded(const Pieces &pieces) {
  const std::size_t first = pieces.count - kFewestPieces;
  for (std::size_t k = first + 1; k < pieces.count; ++k) {
    if (negative(pieces.value[k - 1]) == negative(pieces.value[k])) return false;
  }
  return std::fabs(pieces.value[pieces.count - 1]) <= std::fabs(pieces.value[first]);
}

// Whether the last kFewestPieces pieces alternate in sign, each smaller than the one before, and
// fall at least like |x|^-kSlowestDecay from the first of them to the last; mid holds the x of
// each piece's centre.
bool alternate_and_shrink(const Pieces &pieces, const double *mid) {
  const std::size_t first = pieces.count - kFewestPieces, last = pieces.count - 1;
  for (std::size_t k = first + 1; k <= last; ++k) {
    const double before = pieces.value[k - 1], now = pieces.value[k];
    if (negative(before) == negative(now) || now == 0.0) return false;
    if (!(std::fabs(now) < (1.0 - kShrink) * std::fabs(before))) return false;
  }
  const double reach = std::fabs(mid[last]) / std::fabs(mid[first]);
  return reach > 1.0 && std::fabs(pieces.value[first]) >=
                            std::pow(reach, kSlowestDecay) * std::fabs(pieces.value[last]);
}

// log|piece| at log|x| = at, by the parabola through the three pieces around it; t and size
// hold log|x| and log|piece| of n pieces, t increasing, at within them.
double log_size_at(const double *t, const double *size, std::size_t n, double at) {
  std::size_t k = 1;
  while (k + 2 < n && t[k + 1] <= at) ++k;  // the parabola through k - 1, k and k + 1
  const double a = t[k - 1], b = t[k], c = t[k + 1];
  return size[k - 1] * ((at - b) * (at - c) / ((a - b) * (a - c))) +
         size[k] * ((at - a) * (at - c) / ((b - a) * (b - c))) +
         size[k + 1] * ((at - a) * (at - b) / ((c - a) * (c - b)));
}

// Whether the pieces are headed for 0, not for a constant size. Those of (1/x + c) sin(x) first
// shrink like those of sin(x)/x, but the exponent with which they fall, -d log|piece| / d log|x|,
// sinks toward 0, and by more the further out; a convergent tail's exponent stays put (sin(x)/x),
// grows (e^-x sin(x), log(x) sin(x)/sqrt(x)) or settles at a positive value (sin(x)/(x - 5)). The
// span of the last kFewestPieces pieces in log|x| is cut into three equal stretches, the exponent
// taken over each (from the sizes of neighbouring pieces together, so that pieces of alternately
// larger and smaller size, as those of cos(x)/(x + sin(x)), do not make it jitter), and its falls
// from one stretch to the next extrapolated as a geometric series: the tail is summed where the
// exponent does not fall (beyond rounding) or its extrapolated limit is at least kSlowestDecay;
// falls that grow, or a limit below that, leave it unsummed.
bool headed_for_zero(const Pieces &pieces, const double *mid) {
  constexpr std::size_t kPairs = kFewestPieces - 1;
  const std::size_t first = pieces.count - kFewestPieces;
  double t[kPairs], size[kPairs];  // log|x| and log|piece| of each two neighbouring pieces
  for (std::size_t k = 0; k < kPairs; ++k) {
    const std::size_t i = first + k;
    t[k] = std::log(0.5 * (std::fabs(mid[i]) + std::fabs(mid[i + 1])));
    size[k] = std::log(std::fabs(pieces.value[i]) + std::fabs(pieces.value[i + 1]));
    if (!std::isfinite(t[k]) || (k > 0 && !(t[k] > t[k - 1]))) return false;
  }
  const double step = (t[kPairs - 1] - t[0]) / 3.0;
  double at_cut[4];
  for (std::size_t j = 0; j < 4; ++j) {
    const double cut = j == 3 ? t[kPairs - 1] : t[0] + step * static_cast<double>(j);
    at_cut[j] = log_size_at(t, size, kPairs, cut);
  }
  double exponent[3];
  for (std::size_t j = 0; j < 3; ++j) exponent[j] = (at_cut[j] - at_cut[j + 1]) / step;
  const double fall = exponent[0] - exponent[1], next_fall = exponent[1] - exponent[2];
  if (!(next_fall > kExponentNoise)) return true;
  const double slowing = fall - next_fall;
  if (!(slowing > -kExponentNoise)) return false;
  // The falls still to come, next_fall^2 / slowing, kept finite where the falls agree within
  // rounding.
  const double to_come = next_fall * next_fall / (std::fmax(slowing, 0.0) + kExponentNoise);
  return exponent[2] - to_come >= kSlowestDecay;
}

// The limit of the partial sums ending at index last: the epsilon algorithm over the longest run
// of them, up to kTerms, whose table does not run into rounding (a table that has converged
// before its last column does), or, where even three do, the last partial sum itself with the
// last piece as its bound (the pieces alternate and shrink).
Extrapolated limit_of(const Pieces &pieces, std::size_t last) {
  Extrapolated out;
  for (int count = kTerms; count >= kMinTerms; count -= 2) {
    if (epsilonLimit(pieces.partial + last + 1 - count, count, out)) return out;
  }
  return {.value = pieces.partial[last], .error = std::fabs(pieces.value[last])};
}

}  // namespace

OscillatingTail sum_oscillating_tail(const Integrand &integrand, double origin, double direction) {
  OscillatingTail tail{.found = false,
                       .finite = true,
                       .oscillates = false,
                       .start = origin,
                       .sum = 0.0,
                       .estimate = kInf,
                       .abs_sum = 0.0};
  const TailSampler sampler(integrand, origin, direction);
  SearchPosition at;
  double zeros[kWantedChanges + 1];
  double carried = 0.0, carried_error = 0.0, carried_abs = 0.0;  // the pieces of earlier rounds
  for (int round = 0; round < kRounds; ++round) {
    Brackets brackets;
    // The search looks for a tail that may not be there: a value that is not finite (a
    // singularity that the range holds) leaves the call as it was.
    const std::size_t earlier = round == 0 ? 0 : 1;  // a later round starts at the last zero
    if (!search(sampler, at, brackets) || brackets.count + earlier < kFewestPieces + 1) {
      return tail;
    }
    if (!refine(sampler, brackets)) return tail.finite = false, tail;
    for (std::size_t i = 0; i < brackets.count; ++i) {
      zeros[earlier + i] = chord_zero(brackets.at[i]);
    }
    const std::size_t n_zeros = earlier + brackets.count;
    if (round == 0) tail.start = sampler.x_at(zeros[0]);

    Pieces pieces;
    if (!integrate_pieces(sampler, zeros, n_zeros, pieces)) return tail.finite = false, tail;
    double mid[kWantedChanges];
    for (std::size_t k = 0; k < pieces.count; ++k) {
      mid[k] = sampler.x_at(rules::centre_of(zeros[k], zeros[k + 1]));
    }
    tail.oscillates = alternate_and_stay_bounded(pieces);
    if (alternate_and_shrink(pieces, mid) && headed_for_zero(pieces, mid)) {
      // Two limits, the second from partial sums two pieces shorter: their disagreement joins
      // the estimate, with the accelerator's last differences and the pieces' own estimates.
      const Extrapolated last = limit_of(pieces, pieces.count - 1);
      const Extrapolated before = limit_of(pieces, pieces.count - 3);
      tail.found = true;
      tail.sum = carried + last.value;
      tail.estimate =
          last.error + std::fabs(last.value - before.value) + pieces.abserr + carried_error;
      tail.abs_sum = carried_abs + pieces.resabs;
      return tail;
    }
    carried += pieces.partial[pieces.count - 1];
    carried_error += pieces.abserr;
    carried_abs += pieces.resabs;
    zeros[0] = zeros[n_zeros - 1];
  }
  return tail;
}

}  // namespace kestrum::automatic

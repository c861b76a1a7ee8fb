// Tanh-sinh on a finite range, exp-sinh on a half-line, sinh-sinh on the real line.
#include "transform.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace kestrum::automatic {
namespace {

constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr int last_of(const TableEntry *table) {
  return table == kTanhSinh ? static_cast<int>(sizeof kTanhSinh / sizeof(TableEntry)) - 1
                            : static_cast<int>(kMaxIndex);
}

}  // namespace

Transform::Transform(double lo, double hi, bool distances)
    : lo_(lo), hi_(hi), distances_(distances) {
  const bool lower_open = lo == -kInf, upper_open = hi == kInf;
  if (lower_open && upper_open) {
    range_ = Range::kLine;
    table_[0] = table_[1] = kSinhSinh;
  } else if (upper_open || lower_open) {
    range_ = upper_open ? Range::kUpper : Range::kLower;
    table_[0] = upper_open ? kExpSinhNear : kExpSinhFar;
    table_[1] = upper_open ? kExpSinhFar : kExpSinhNear;
    // Distances in units of the end's magnitude (at least 1), so that points near an end far
    // from 0 stay distinct from it down to its rounding level; an end beyond half the largest
    // double that the range runs away from takes the room left up to the largest double
    // instead, so that t = 0 stays a finite abscissa.
    scale_ = kestrum_automatic_scale(lo, hi);
  } else {
    range_ = Range::kFinite;
    table_[0] = table_[1] = kTanhSinh;
    // The half-length, formed from the halved ends only where the difference overflows: halving
    // subnormal ends first would round away the whole range.
    scale_ = kestrum_automatic_scale(lo, hi);
  }
  for (int side = 0; side < 2; ++side) {
    const bool from_hi = range_ == Range::kLower || (range_ == Range::kFinite && side == 1);
    if (range_ == Range::kLine) {
      end_[side] = side == 1 ? 0.0 : -0.0;
      sign_[side] = side == 1 ? 1.0 : -1.0;
    } else {
      end_[side] = from_hi ? hi_ : lo_;
      sign_[side] = from_hi ? -1.0 : 1.0;
    }
  }
  // Inside for small indices, outside beyond some index: find the last inside by bisection.
  for (int side = 0; side < 2; ++side) {
    int good = -1, bad = last_of(table_[side]) + 1;
    if (usable(side, 0, distances)) good = 0;
    // (Sides toward infinity, or toward a limit at 0, are usable to the table's end.)
    if (good == 0 && usable(side, bad - 1, distances)) good = bad - 1;
    if (good == 0) {
      while (bad - good > 1) {
        const int probe = good + (bad - good) / 2;
        (usable(side, probe, distances) ? good : bad) = probe;
      }
    }
    last_[side] = good;
  }
}

bool Transform::inside(double x) const { return lo_ < x && x < hi_; }

// Whether a table point is sampled: its abscissa lies strictly inside the range, or, with
// distances toward a finite end, its distance to that end is positive and some double lies
// strictly inside the range, for the abscissa to be clamped to.
bool Transform::usable(int side, int index, bool distances) const {
  if (distances && !toward_infinity(side)) {
    return scale_ * table_[side][index].distance > 0.0 && inside(std::nextafter(lo_, kInf));
  }
  return inside(unclamped(side, index));
}

double Transform::nearest_inside(double x) const {
  return x > lo_ ? std::nextafter(hi_, -kInf) : std::nextafter(lo_, kInf);
}

// The distances of x, formed as an end plus or minus offset: offset is the distance to that end
// (lo on the positive half-line, hi on the negative one, the side's own end on a finite range),
// the other is formed from x, where it is large.
void Transform::split(int side, double offset, double x, double &xa, double &xb) const {
  switch (range_) {
    case Range::kFinite:
      xa = side == 1 ? x - lo_ : offset;
      xb = side == 1 ? offset : hi_ - x;
      break;
    case Range::kUpper:
      xa = offset;
      xb = kInf;
      break;
    case Range::kLower:
      xa = kInf;
      xb = offset;
      break;
    default:
      xa = xb = kInf;
  }
}

void Transform::distances(int side, int index, double &xa, double &xb) const {
  split(side, scale_ * table_[side][index].distance, abscissa(side, index), xa, xb);
}

double Transform::x_at(double t) const { return kestrum_automatic_x(lo_, hi_, t); }

void Transform::map(double t, double &x, double &weight) const {
  double offset;
  map(t, x, weight, offset);
}

void Transform::map(double t, double &x, double &weight, double &xa, double &xb) const {
  double offset;
  map(t, x, weight, offset);
  split(t >= 0.0 ? 1 : 0, offset, x, xa, xb);
}

bool Transform::takes_rule_in_x(double from, double to, double &x_from, double &x_to) const {
  // Only near t = 0. A tail piece whose image is narrow still keeps the rule on g(t): in x the
  // 21-point rule there missed a narrow peak and underestimated e^-x cos(81.5 x) on [0, inf).
  if (!(-1.0 <= from && to <= 1.0)) return false;
  x_from = x_at(from);
  x_to = x_at(to);
  const double width = x_to - x_from;
  return width <= x_from - lo_ && width <= hi_ - x_to;
}

void Transform::image_distances(double from, double to, double &below, double &above) const {
  double x, weight, unused;
  map(from, x, weight, below, unused);
  map(to, x, weight, unused, above);
}

void Transform::map(double t, double &x, double &weight, double &offset) const {
  const double e = std::exp(std::fabs(t));
  map_exp(e, 1.0 / e, t >= 0.0, x, weight, offset);
}

const NodeExponentials::Factors &NodeExponentials::of(double h, const double *nodes,
                                                      std::size_t n) {
  for (const Factors &held : held_) {
    if (held.h == h) return held;
  }
  Factors &fresh = held_[older_];
  older_ ^= 1;
  fresh.h = h;
  for (std::size_t i = 0; i < n; ++i) {
    fresh.e[i] = std::exp(h * nodes[i]);
    fresh.inverse[i] = 1.0 / fresh.e[i];
  }
  return fresh;
}

void Transform::map_rule(double mid, double h, const double *nodes, std::size_t n,
                         NodeExponentials &exponentials, double *x, double *weight, double *xa,
                         double *xb) const {
  const NodeExponentials::Factors &factors = exponentials.of(h, nodes, n);
  switch (range_) {
    case Range::kFinite:
      return map_rule_as<Range::kFinite>(mid, factors, n, x, weight, xa, xb);
    case Range::kUpper:
      return map_rule_as<Range::kUpper>(mid, factors, n, x, weight, xa, xb);
    case Range::kLower:
      return map_rule_as<Range::kLower>(mid, factors, n, x, weight, xa, xb);
    default:
      return map_rule_as<Range::kLine>(mid, factors, n, x, weight, xa, xb);
  }
}

// One range kind's map_rule, so that the loop runs over its formulas alone.
template <Range kRange>
void Transform::map_rule_as(double mid, const NodeExponentials::Factors &nodes, std::size_t n,
                            double *x, double *weight, double *xa, double *xb) const {
  // |t| = |mid| + h * node on the side away from 0 and |mid| - h * node toward it.
  const bool upper_side = mid >= 0.0;
  const int side = upper_side ? 1 : 0;
  const double e_mid = std::exp(std::fabs(mid)), inverse_mid = 1.0 / e_mid;
  double offset;
  const auto at = [&](double e, double inverse, std::size_t k) {
    map_exp_as<kRange>(e, inverse, upper_side, x[k], weight[k], offset);
    if (xa != nullptr) split(side, offset, x[k], xa[k], xb[k]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const double e_node = nodes.e[i], inverse_node = nodes.inverse[i];
    const double outward = e_mid * e_node, inward = e_mid * inverse_node;
    const double inverse_outward = inverse_mid * inverse_node,
                 inverse_inward = inverse_mid * e_node;
    // The batch lists mid + h * node first: outward on the upper side, inward on the lower.
    at(outward, inverse_outward, upper_side ? i : n + i);
    at(inward, inverse_inward, upper_side ? n + i : i);
  }
  at(e_mid, inverse_mid, 2 * n);
}

void Transform::map_exp(double e, double inverse, bool upper_side, double &x, double &weight,
                        double &offset) const {
  switch (range_) {
    case Range::kFinite:
      return map_exp_as<Range::kFinite>(e, inverse, upper_side, x, weight, offset);
    case Range::kUpper:
      return map_exp_as<Range::kUpper>(e, inverse, upper_side, x, weight, offset);
    case Range::kLower:
      return map_exp_as<Range::kLower>(e, inverse, upper_side, x, weight, offset);
    default:
      return map_exp_as<Range::kLine>(e, inverse, upper_side, x, weight, offset);
  }
}

// From exp|t| and its inverse: sinh and cosh of t without further calls (accurate to an ulp or
// two of cosh t, which is all the tails need: there |t| >= 1), then one exponential of
// pi/2 sinh |t|.
template <Range kRange>
void Transform::map_exp_as(double e, double inverse, bool upper_side, double &x, double &weight,
                           double &offset) const {
  const double cosh_t = (e + inverse) * 0.5;
  const double u = kHalfPi * ((e - inverse) * 0.5);  // pi/2 sinh |t|
  if constexpr (kRange == Range::kFinite) {
    const double q = std::exp(-2.0 * u);
    const double d = 2.0 * q / (1.0 + q);
    weight = 2.0 * std::numbers::pi * cosh_t * q / ((1.0 + q) * (1.0 + q));
    offset = scale_ * d;
    x = upper_side ? hi_ - offset : lo_ + offset;
  } else if constexpr (kRange == Range::kUpper || kRange == Range::kLower) {
    const bool far = (kRange == Range::kUpper) == upper_side;
    const double d = std::exp(far ? u : -u);
    weight = kHalfPi * cosh_t * d;
    offset = scale_ * d;
    x = kRange == Range::kUpper ? lo_ + offset : hi_ - offset;
  } else {
    const double eu = std::exp(u), inverse_eu = 1.0 / eu;
    const double d = (eu - inverse_eu) * 0.5;
    weight = kHalfPi * cosh_t * ((eu + inverse_eu) * 0.5);
    offset = d;
    x = upper_side ? d : -d;
  }
  // The formulas agree with the tables to a few ulps; never let that put a point on a limit.
  if (!(x > lo_)) x = lo_ == -kInf ? -kMax : std::nextafter(lo_, kInf);
  if (!(x < hi_)) x = hi_ == kInf ? kMax : std::nextafter(hi_, -kInf);
  if (!(weight <= kMax)) weight = kMax;
}

}  // namespace kestrum::automatic

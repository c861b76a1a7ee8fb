// The double-exponential change of variable x = x(t) of one range, at table points and anywhere.
//
// The t line has two sides: side 0 (t < 0) runs toward the lower limit, side 1 (t >= 0, index 0
// included) toward the upper one. A table index i on a side stands for |t| = i / 2^kTableLevels.
// Abscissae are formed as end +- scale * distance, so points near a limit are exact, and every
// abscissa lies strictly inside the range: each side stops at its last index whose abscissa does
// not round onto the limit or overflow. With distances (the integrand takes each abscissa's
// distances to the ends), a side toward a finite end goes on while the distance is positive: an
// abscissa that rounds onto the end is then the nearest double inside it, and the distance is
// the exact one.
#pragma once

#include <cstddef>

#include "de_tables.h"
#include "kestrum.h"

namespace kestrum::automatic {

enum class Range { kFinite, kUpper, kLower, kLine };  // [lo, hi], [lo, inf), (-inf, hi], R

inline constexpr int kOne = 1 << kTableLevels;  // table indices per unit of t
inline constexpr std::size_t kMaxIndex = 435;   // the longest table's last index
static_assert(sizeof kExpSinhFar / sizeof(TableEntry) == kMaxIndex + 1);

// exp(h * node) and its inverse at a rule's nodes for the half-lengths h last seen: the same for
// every piece of one length (both halves of a split, and pieces of one depth), so that a piece of
// a length seen shortly before is mapped without them, and with the very values it would compute.
class NodeExponentials {
 public:
  static constexpr std::size_t kMaxNodes = 10;
  struct Factors {
    double h = -1.0;  // no half-length: none held yet
    double e[kMaxNodes], inverse[kMaxNodes];
  };
  // Those of h, from the nodes (n <= kMaxNodes), formed anew unless held.
  const Factors &of(double h, const double *nodes, std::size_t n);

 private:
  Factors held_[2];
  std::size_t older_ = 0;  // the entry replaced next
};

class Transform {
 public:
  // lo < hi, both not NaN; an infinite end selects the half-line or real-line change.
  Transform(double lo, double hi, bool distances = false);

  Range range() const { return range_; }
  double lo() const { return lo_; }
  double hi() const { return hi_; }
  // The factor the t integral is multiplied by: the half-length of a finite range, the end's
  // magnitude (at least 1) on a half-line, 1 on the real line.
  double scale() const { return scale_; }
  // The last index of a side whose abscissa lies strictly inside the range.
  int last(int side) const { return last_[side]; }

  // Inline, as the levels form every abscissa of theirs here.
  double abscissa(int side, int index) const {
    const double x = unclamped(side, index);
    // Only a point sampled for its distance rounds onto an end: it takes the nearest double
    // inside.
    return x > lo_ && x < hi_ ? x : nearest_inside(x);
  }
  // abscissa() at the side's points first, first + step, ..., up to last (at most last(side)),
  // into x; returns how many. Without distances every such point lies inside: no clamp.
  std::size_t abscissae(int side, int first, int step, int last, double *x) const {
    std::size_t n = 0;
    if (distances_) {
      for (int i = first; i <= last; i += step) x[n++] = abscissa(side, i);
      return n;
    }
    const double end = end_[side], sign = sign_[side], scale = scale_;
    const TableEntry *table = table_[side];
    for (int i = first; i <= last; i += step) x[n++] = end + sign * (scale * table[i].distance);
    return n;
  }
  // The abscissa's distances to the lower and the upper end (+inf toward an infinite one).
  void distances(int side, int index, double &xa, double &xb) const;
  double weight(int side, int index) const { return table_[side][index].weight; }
  // The table's distance of the point to the end its side runs toward, in units of scale (on a
  // side toward infinity, its distance from the finite end or from 0).
  double distance(int side, int index) const { return table_[side][index].distance; }
  // On a finite range, the distance from the limit its side runs toward that the integrand sees:
  // that of the sampled abscissa, a double, exact near the limit, where it can differ much from
  // scale * distance; with distances, the one passed, scale * distance itself.
  double gap(int side, int index) const {
    if (distances_) return scale_ * table_[side][index].distance;
    const double x = abscissa(side, index);
    return side == 1 ? hi_ - x : x - lo_;
  }
  // Whether the side runs toward an infinite limit.
  bool toward_infinity(int side) const {
    return range_ == Range::kLine || (range_ == Range::kUpper && side == 1) ||
           (range_ == Range::kLower && side == 0);
  }

  // x(t) at any t, as kestrum.h states it for callers: the ends of pieces.
  double x_at(double t) const;
  // Whether the piece [from, to] of t takes the rule in x on its image [x_from, x_to] (written
  // when it does): within |t| <= 1 only, where the image is no wider than its distance from each
  // finite limit (an end singularity would spoil the rule; the real line's images lie within 3.1
  // of 0). The tails keep the rule on g(t), whose nodes the map spreads over a wide image.
  bool takes_rule_in_x(double from, double to, double &x_from, double &x_to) const;
  // The distances from lo and from hi of the ends of the image of [from, to], x(from) and x(to),
  // each exact to rounding where it is small (toward an infinite end, +inf).
  void image_distances(double from, double to, double &below, double &above) const;
  // x(t) and x'(t) at any t of the tabulated range, clamped strictly inside the range: the
  // abscissae of a piece whose rule is applied in t.
  void map(double t, double &x, double &weight) const;
  // The same, with the distances of x to the lower and the upper end.
  void map(double t, double &x, double &weight, double &xa, double &xb) const;
  // The same as map at the abscissae of a rule on the piece mid +- h of t, which lies on one side
  // of 0, in batch order (mid + h * node for the n nodes, mid - h * node, mid): the abscissae of
  // a piece whose rule is applied in t, with exp|mid| once and exp(h * node) from those that
  // pieces of one length share.
  // With xa and xb, also each abscissa's distances to the lower and the upper end.
  void map_rule(double mid, double h, const double *nodes, std::size_t n,
                NodeExponentials &exponentials, double *x, double *weight, double *xa = nullptr,
                double *xb = nullptr) const;

 private:
  bool inside(double x) const;
  bool usable(int side, int index, bool distances) const;
  // end +- scale * distance, as formed: hi - scale * d is hi + (-(scale * d)) bit for bit, and the
  // real line's ends are the zeros of the sides' signs, so that side 0 at t = 0 stays -0.
  double unclamped(int side, int index) const {
    return end_[side] + sign_[side] * (scale_ * table_[side][index].distance);
  }
  double nearest_inside(double x) const;  // for x on or beyond an end
  // x(t), x'(t), and the distance that x is formed from its end with.
  void map(double t, double &x, double &weight, double &offset) const;
  void map_exp(double e, double inverse, bool upper_side, double &x, double &weight,
               double &offset) const;
  template <Range kRange>
  void map_exp_as(double e, double inverse, bool upper_side, double &x, double &weight,
                  double &offset) const;
  template <Range kRange>
  void map_rule_as(double mid, const NodeExponentials::Factors &nodes, std::size_t n, double *x,
                   double *weight, double *xa, double *xb) const;
  void split(int side, double offset, double x, double &xa, double &xb) const;

  Range range_;
  double lo_, hi_;
  double scale_ = 1.0;
  bool distances_;
  const TableEntry *table_[2];
  double end_[2], sign_[2];  // what a side's abscissae are formed from, and toward which way
  int last_[2];
};

}  // namespace kestrum::automatic

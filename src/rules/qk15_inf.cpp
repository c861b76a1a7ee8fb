// The 15-point Gauss-Kronrod rule over a whole semi-infinite range. The substitution
// x = bound +- (1 - t) / t maps t in (0, 1] onto the range, and the rule is applied to f(x) / t^2
// on the t-interval [0, 1]. No node reaches t = 0, so f is only ever evaluated at finite points.
#include "qk15_inf.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace kestrum::rules {
namespace {

using Rule = GaussKronrod<15>;
constexpr std::size_t kPoints = 2 * Rule::n + 1;

// The rule's nodes on [0, 1] in batch order, with 1 - t and t * t, each rounded once.
struct TransformedNodes {
  std::array<double, kPoints> t, one_minus_t, t_squared;
};

constexpr TransformedNodes make_transformed_nodes() {
  TransformedNodes nodes{};
  for (std::size_t i = 0; i < Rule::n; ++i) {
    const double offset = 0.5 * Rule::nodes[i];  // exact
    nodes.t[i] = 0.5 + offset;
    nodes.t[Rule::n + i] = 0.5 - offset;
  }
  nodes.t[2 * Rule::n] = 0.5;
  for (std::size_t i = 0; i < kPoints; ++i) {
    nodes.one_minus_t[i] = 1.0 - nodes.t[i];
    nodes.t_squared[i] = nodes.t[i] * nodes.t[i];
  }
  return nodes;
}

constexpr TransformedNodes kTransformed = make_transformed_nodes();

}  // namespace

Application integrate_qk15_inf(const kestrum_integrand *integrand, int32_t direction,
                               double bound) {
  const double sign = direction > 0 ? 1.0 : -1.0;
  double x[kPoints];
  double y[kPoints];
  for (std::size_t i = 0; i < kPoints; ++i) {
    x[i] = bound + (sign * kTransformed.one_minus_t[i]) / kTransformed.t[i];
  }
  integrand->evaluate(integrand->context, kPoints, x, y);

  // dx = dt / t^2: one division by the rounded square.
  for (std::size_t i = 0; i < kPoints; ++i) y[i] = y[i] / kTransformed.t_squared[i];

  constexpr double kHalfLength = 0.5;  // of the t-interval [0, 1]
  return scale_sums(sum_rule<Rule>(y, nullptr), kHalfLength);
}

}  // namespace kestrum::rules

// The closed forms behind a power-law end's part beyond its anchor: the incomplete Gamma function
// on both of its branches (the continued fraction from 2 on, the series below), and the law's
// integral against integrals of c d^alpha |log d|^beta done by hand.
#include "automatic/power_end.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrum::automatic {
namespace {

TEST(PowerEnd, IncompleteGammaOnBothBranches) {
  struct Case {
    double a, z, log_gamma;  // log Gamma(a, z), from mpmath's gammainc at 30 digits
  };
  const Case cases[] = {
      {1.0, 0.5, -0.5},                     // e^-z
      {0.0, 1e-3, 1.8455433920788305344},   // E1(z): the series' log(2 / z) term
      {-1.0, 0.3, 0.44706594629938778468},  // a negative integer
      {-2.5, 1.5, -3.992438014471943683},
      {0.5, 2.0, -2.5176722101973865523},  // on the split
      {3.0, 1.0, 0.6094379124341003746},
      {4.5, 7.0, 0.35266459323700454652},
      {-3.0, 40.0, -54.848840677964317788},
      {1.5, 350.0, -347.0696079000020676},  // e^-z underflows nowhere in the logarithm
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(log_upper_gamma(c.a, c.z), c.log_gamma,
                1e-14 * std::fmax(1.0, std::fabs(c.log_gamma)))
        << "a = " << c.a << ", z = " << c.z;
  }
  EXPECT_TRUE(std::isnan(log_upper_gamma(1.0, 0.0)));
  EXPECT_TRUE(std::isnan(log_upper_gamma(20.0, 1.0)));
}

// f = c d^alpha |log d|^beta as the law's record: a = log c.
PowerLaw law(double c, double alpha, double beta) {
  return {.sign = c > 0 ? 1.0 : -1.0, .a = std::log(std::fabs(c)), .alpha = alpha, .beta = beta};
}

TEST(PowerEnd, IntegralBeyondTheAnchor) {
  // The anchor's distance d0 in x, and the integral over the distances beyond it.
  const auto d0_of = [](const EndAnchor &anchor) {
    double log_d, log_w;
    log_distance_and_weight(anchor.kind, anchor.t, log_d, log_w);
    return std::exp(anchor.log_scale + log_d);
  };
  struct Case {
    const char *name;
    PowerLaw law;
    EndAnchor anchor;
    double (*integral)(double d0);  // times the scale
  };
  const Case cases[] = {
      {"1/sqrt(d) at a finite end",
       law(1.0, -0.5, 0.0),
       {.t = 2.5, .log_scale = 0.0, .kind = EndKind::kTanhSinh},
       [](double d0) { return 2.0 * std::sqrt(d0); }},
      {"-3 d^-0.99 on a half-line's finite end, scale 4",
       law(-3.0, -0.99, 0.0),
       {.t = 3.0, .log_scale = std::log(4.0), .kind = EndKind::kExpSinhNear},
       [](double d0) { return -3.0 * std::pow(d0, 0.01) / 0.01; }},
      {"d^-0.75 |log d| at a finite end",
       law(1.0, -0.75, 1.0),
       {.t = 2.0, .log_scale = 0.0, .kind = EndKind::kTanhSinh},
       [](double d0) { return std::pow(d0, 0.25) / 0.25 * (-std::log(d0) + 1.0 / 0.25); }},
      {"x^-1.01 on a tail",
       law(1.0, -1.01, 0.0),
       {.t = 3.0, .log_scale = 0.0, .kind = EndKind::kExpSinhFar},
       [](double x0) { return std::pow(x0, -0.01) / 0.01; }},
      {"x^-2 log x on the real line's tail",
       law(1.0, -2.0, 1.0),
       {.t = 2.0, .log_scale = 0.0, .kind = EndKind::kSinhSinh},
       [](double x0) { return (std::log(x0) + 1.0) / x0; }},
  };
  for (const Case &c : cases) {
    const double expected = c.integral(d0_of(c.anchor)) / std::exp(c.anchor.log_scale);
    EXPECT_NEAR(power_law_integral(c.law, c.anchor), expected, 1e-13 * std::fabs(expected))
        << c.name;
  }
  // A law that does not decay beyond the anchor has no integral there.
  EXPECT_TRUE(std::isnan(power_law_integral(
      law(1.0, -1.5, 0.0), {.t = 2.5, .log_scale = 0.0, .kind = EndKind::kTanhSinh})));
}

TEST(PowerEnd, TrapezoidalSumsApproachTheIntegral) {
  // With the anchor's term halved, the sum on a fine grid is the integral's trapezoidal rule.
  const PowerLaw laws[2] = {law(1.0, -0.5, 0.0), law(2.0, -0.9, 0.5)};
  const EndAnchor anchor{.t = 2.2, .log_scale = 0.0, .kind = EndKind::kTanhSinh};
  constexpr double h = 1.0 / 256;
  double sums[2];
  EndNodes nodes(anchor, h);
  power_law_sums(laws, nodes, sums);
  double log_d, log_w;
  log_distance_and_weight(anchor.kind, anchor.t, log_d, log_w);
  for (int i = 0; i < 2; ++i) {
    const double at_anchor =
        std::exp(laws[i].a + laws[i].alpha * log_d + laws[i].beta * std::log(-log_d) + log_w);
    const double integral = power_law_integral(laws[i], anchor);
    EXPECT_NEAR(sums[i] + 0.5 * h * at_anchor, integral, 1e-4 * integral) << i;
  }
}

TEST(PowerEnd, ALawWithAConstantThroughFourSamples) {
  struct Case {
    double c, alpha, beta, c0;
  };
  const Case cases[] = {{1.0, -0.5, 0.0, 1.0},
                        {-2.0, -0.75, 1.0, 0.5},
                        {3.0, -0.3, 0.0, -4.0},
                        {1.0, -0.9, -0.5, 0.0}};
  for (const Case &c : cases) {
    const PowerLaw truth = {.sign = c.c > 0 ? 1.0 : -1.0,
                            .a = std::log(std::fabs(c.c)),
                            .alpha = c.alpha,
                            .beta = c.beta,
                            .c0 = c.c0};
    EndSample samples[4];
    const double ls[4] = {-8.0, -12.0, -18.0, -27.0};  // innermost first
    for (int i = 0; i < 4; ++i) samples[i] = {ls[i], power_part(truth, ls[i]) + c.c0};
    PowerLaw fitted;
    ASSERT_TRUE(fit_power_law_with_constant(samples, fitted)) << c.alpha;
    EXPECT_NEAR(fitted.alpha, c.alpha, 1e-9) << c.alpha;
    EXPECT_NEAR(fitted.beta, c.beta, 1e-8) << c.alpha;
    EXPECT_NEAR(fitted.c0, c.c0, 1e-9 * std::fabs(c.c)) << c.alpha;
  }
  // Beside a power part that vanishes at the end (a smooth end, f = c0 + c d^alpha, alpha > 0),
  // the values' steps shrink toward it: no law with a constant is fitted there.
  for (const double alpha : {0.5, 1.0, 2.0}) {
    const PowerLaw smooth = {.sign = 1.0, .a = 0.0, .alpha = alpha, .beta = 0.0, .c0 = 1.0};
    EndSample samples[4];
    const double ls[4] = {-8.0, -12.0, -18.0, -27.0};
    for (int i = 0; i < 4; ++i) samples[i] = {ls[i], power_part(smooth, ls[i]) + 1.0};
    PowerLaw fitted;
    EXPECT_FALSE(fit_power_law_with_constant(samples, fitted)) << alpha;
  }
  // The constant adds c0 d0 to the integral beyond the anchor at a finite end, and makes a tail's
  // integral undefined.
  const EndAnchor end{.t = 2.5, .log_scale = 0.0, .kind = EndKind::kTanhSinh};
  const PowerLaw plain = law(1.0, -0.5, 0.0);
  PowerLaw with_constant = plain;
  with_constant.c0 = 3.0;
  double log_d, log_w;
  log_distance_and_weight(end.kind, end.t, log_d, log_w);
  EXPECT_NEAR(power_law_integral(with_constant, end) - power_law_integral(plain, end),
              3.0 * std::exp(log_d), 1e-15);
  EXPECT_TRUE(std::isnan(power_law_integral(
      with_constant, {.t = 3.0, .log_scale = 0.0, .kind = EndKind::kExpSinhFar})));
}

}  // namespace
}  // namespace kestrum::automatic

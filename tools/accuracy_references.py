#!/usr/bin/env python3
"""Generate tests/accuracy/references.inc: exact values of the accuracy battery's integrals.

Every value is a closed form evaluated with mpmath at 60 digits, using plain arithmetic and
special functions only (erf, gamma, Bessel's J0, Ci, the Fresnel integral C); no numerical integration is used.
Each integrand's parameters are the doubles that its C++ definition in
tests/accuracy/battery.cpp uses, taken exactly (mpf of a Python float is exact), so the
reference is the integral of the function that the battery really evaluates, up to the
rounding of its evaluation.

Each entry carries the limits, the value to 40 significant digits and the value split into two
doubles hi + lo (hi the nearest double, lo the nearest double to the remainder), so that a
test can form the true error of a result without losing the last bits to the reference's own
rounding.
"""

import math
import sys

from mpmath import mp, mpf

from exact_values import d, digits, hi_lo, limit, write

mp.dps = 60
INF = math.inf


def one_third():
    return d(1.0 / 3.0)


def kink():
    k = one_third()
    return k * k / 2 + (1 - k) * (1 - k) / 2


def jump():
    k = d(0.4)
    return k + 2 * (1 - k)


def floor_steps():
    # floor(3x) on [0, 1.7]: the steps 1 to 4 are a third long each, the step 5 runs from 5/3.
    return mpf(10) / 3 + 5 * (d(1.7) - mpf(5) / 3)


def interior_sqrt_pole():
    k = one_third()
    return 2 * mp.sqrt(k) + 2 * mp.sqrt(1 - k)


def interior_log():
    k = one_third()
    return k * mp.log(k) - k + (1 - k) * mp.log(1 - k) - (1 - k)


def peak_centre():
    c = mp.sqrt(d(1e-4))
    return 2 / c * mp.atan(1 / c)


def peak_offset():
    s = d(0.3)
    c = mp.sqrt(d(1e-6))
    return (mp.atan((1 - s) / c) + mp.atan(s / c)) / c


def x_sin_30x():
    # The antiderivative of x sin(kx) is sin(kx)/k^2 - x cos(kx)/k.
    k = mpf(30)
    upper = d(2 * math.pi)
    return mp.sin(k * upper) / k**2 - upper * mp.cos(k * upper) / k


def cos_over_sqrt():
    # x = u^2 turns it into 2 * integral of cos(u^2) over [0, 1], a Fresnel integral.
    return 2 * mp.sqrt(mp.pi / 2) * mp.fresnelc(mp.sqrt(2 / mp.pi))


def sin_of_inverse():
    # x = 1/u gives the integral of sin(u)/u^2 over [1, inf) = sin(1) - Ci(1).
    return mp.sin(1) - mp.ci(1)


def peak(k):
    # 1/((x - c)^2 + e) with c = pi/4 and e = 10^(-2k), both the doubles the battery uses.
    c = d(math.pi) / 4
    s = mp.sqrt(d(10.0 ** (-2 * k)))
    return lambda: (mp.atan((1 - c) / s) + mp.atan(c / s)) / s


def bessel_wave(k):
    # The integral of cos(m sin x) over [0, pi] is pi J0(m). The battery's upper limit is the
    # double nearest pi, delta below it; near pi the integrand is cos(m sin t) with t = pi - x,
    # whose integral over [0, delta] is delta - m^2 delta^3 / 6 to far beyond 60 digits.
    m = mpf(2) ** k
    delta = mp.pi - d(math.pi)
    return lambda: mp.pi * mp.besselj(0, m) - (delta - m**2 * delta**3 / 6)


def exp_to(k):
    # e^-x on [0, 10^k]: 1 - e^(-10^k), the upper limit the double nearest 10^k.
    return lambda: 1 - mp.exp(-d(10.0**k))


def power_exp_to(n, upper):
    # x^n e^-x on [0, L] for an integer n: n! (1 - e^-L sum_{j <= n} L^j / j!).
    def value():
        big = d(upper)
        partial = sum(big**j / mp.factorial(j) for j in range(n + 1))
        return mp.factorial(n) * (1 - mp.exp(-big) * partial)
    return value


def layer(epsilon):
    # e^(-x/eps) on [0, 1]: eps (1 - e^(-1/eps)).
    e = d(epsilon)
    return lambda: e * (1 - mp.exp(-1 / e))


def gauss_between(lo, hi):
    # e^(-x^2) on [lo, hi].
    return lambda: mp.sqrt(mp.pi) / 2 * (mp.erf(d(hi)) - mp.erf(d(lo)))


def power_at_upper(alpha, with_log):
    # (1 - x)^alpha on [0, 1] is 1/(1 + alpha); with the factor log(1 - x), -1/(1 + alpha)^2.
    a = d(alpha)
    return (lambda: -1 / (1 + a) ** 2) if with_log else (lambda: 1 / (1 + a))


def interior_power(centre, alpha):
    # |x - c|^-alpha on [0, 1]: (c^(1 - alpha) + (1 - c)^(1 - alpha)) / (1 - alpha).
    c, a = d(centre), d(alpha)
    return lambda: (c ** (1 - a) + (1 - c) ** (1 - a)) / (1 - a)


def root_kink(centre):
    # sqrt|x - c| on [0, 1]: (2/3) (c^1.5 + (1 - c)^1.5).
    c = d(centre)
    return lambda: mpf(2) / 3 * (c ** mpf(1.5) + (1 - c) ** mpf(1.5))


# The families group the battery's tables and the benchmarks. Each entry is
# (name, a, b, value); the names are those of tests/accuracy/battery.cpp.
FAMILIES = [
    ("smooth", [
        ("square", 0.0, 1.0, lambda: mpf(1) / 3),
        ("poly_deg7", -1.0, 2.0, lambda: mpf(213) / 8),
        ("poly_deg30", 0.0, 1.0, lambda: mpf(1) / 31),
        ("exp", 0.0, 1.0, lambda: mp.e - 1),
        ("log1p", 0.0, 1.0, lambda: 2 * mp.log(2) - 1),
        ("cos10", -1.0, 1.0, lambda: mp.sin(10) / 5),
        ("gauss3", -3.0, 3.0, lambda: mp.sqrt(mp.pi) * mp.erf(3)),
        ("runge", -1.0, 1.0, lambda: 2 * mp.atan(5) / 5),
        ("sech2", -1.0, 1.0, lambda: mp.tanh(10) / 5),
        ("lorentz_wide", -1000.0, 1000.0, lambda: 2 * mp.atan(1000)),
        ("tiny_scale", 0.0, 1.0, lambda: d(1e-300) * (mp.e - 1)),
        ("huge_scale", 0.0, 1.0, lambda: d(1e300) * (mp.e - 1)),
    ]),
    ("peak", [
        ("peak_centre", -1.0, 1.0, peak_centre),
        ("peak_offset", 0.0, 1.0, peak_offset),
    ] + [(f"peak_k{k}", 0.0, 1.0, peak(k)) for k in range(1, 7)]),
    ("oscillatory", [
        ("sin100", 0.0, 1.0, lambda: (1 - mp.cos(100)) / 100),
        ("x_sin30", 0.0, 2 * math.pi, x_sin_30x),
        ("cos_wide", 0.0, 1000.0, lambda: mp.sin(1000)),
    ] + [(f"bessel_k{k}", 0.0, math.pi, bessel_wave(k)) for k in (1, 3, 5, 7)]),
    # x^alpha on [0, 1], alpha from -0.9 to 2.
    ("power", [
        (f"pow_{tag}", 0.0, 1.0, (lambda a: lambda: 1 / (1 + d(a)))(alpha))
        for tag, alpha in (("m09", -0.9), ("m07", -0.7), ("m05", -0.5), ("m03", -0.3),
                           ("p03", 0.3), ("p15", 1.5), ("p2", 2.0))
    ] + [("sqrt", 0.0, 1.0, lambda: mpf(2) / 3)]),
    # x^alpha log(1/x) on [0, 1] is 1/(1 + alpha)^2; log, log_over_sqrt and x_log_x carry the
    # opposite sign.
    ("power-log", [
        ("log", 0.0, 1.0, lambda: mpf(-1)),
        ("log_over_sqrt", 0.0, 1.0, lambda: mpf(-4)),
        ("x_log_x", 0.0, 1.0, lambda: mpf(-1) / 4),
    ] + [
        (f"powlog_{tag}", 0.0, 1.0, (lambda a: lambda: 1 / (1 + d(a)) ** 2)(alpha))
        for tag, alpha in (("m09", -0.9), ("m06", -0.6), ("p03", 0.3), ("p2", 2.0))
    ]),
    ("endpoint", [
        ("chebyshev_weight", -1.0, 1.0, lambda: mp.pi),
        ("cos_over_sqrt", 0.0, 1.0, cos_over_sqrt),
    ]),
    # Interior kinks, jumps and singularities.
    ("interior", [
        ("kink", 0.0, 1.0, kink),
        ("jump", 0.0, 1.0, jump),
        ("floor_steps", 0.0, 1.7, floor_steps),
        ("interior_sqrt_pole", 0.0, 1.0, interior_sqrt_pole),
        ("interior_log", 0.0, 1.0, interior_log),
        ("sin_of_inverse", 0.0, 1.0, sin_of_inverse),
    ]),
    # (1 + x)^(-p) on [0, inf) is 1/(p - 1); other tails that decay like a power of x.
    ("algebraic-tail", [
        (f"tail_{tag}", 0.0, INF, (lambda p: lambda: 1 / (d(p) - 1))(p))
        for tag, p in (("p11", 1.1), ("p13", 1.3), ("p15", 1.5), ("p2", 2.0), ("p25", 2.5),
                       ("p3", 3.0))
    ] + [
        ("inverse_square_tail", 1.0, INF, lambda: mpf(1)),
        ("lorentz_half", 0.0, INF, lambda: mp.pi / 2),
        ("quartic_half", 0.0, INF, lambda: mp.pi / (2 * mp.sqrt(2))),
        ("cauchy_sqrt", 0.0, INF, lambda: mp.pi),
    ]),
    # x^alpha e^(-x) on [0, inf) is Gamma(1 + alpha); other exponentially decaying tails.
    ("exponential-tail", [
        ("exp_decay", 0.0, INF, lambda: mpf(1)),
        ("x2_exp_decay", 0.0, INF, lambda: mpf(2)),
        ("exp_over_sqrt", 0.0, INF, lambda: mp.sqrt(mp.pi)),
    ] + [
        (f"gamma_{tag}", 0.0, INF, (lambda a: lambda: mp.gamma(1 + d(a)))(alpha))
        for tag, alpha in (("m09", -0.9), ("m03", -0.3), ("p05", 0.5), ("p37", 3.7))
    ] + [
        ("exp_left", -INF, 0.0, lambda: mpf(1)),
        ("damped_cos", 0.0, INF, lambda: mpf(1) / 2),
    ]),
    ("real-line", [
        ("lorentz_line", -INF, INF, lambda: mp.pi),
        ("gauss_line", -INF, INF, lambda: mp.sqrt(mp.pi)),
        ("gauss_shifted", -INF, INF, lambda: mp.sqrt(mp.pi)),
        ("gauss_far", -INF, INF, lambda: mp.sqrt(mp.pi)),
        ("gauss_wide", -INF, INF, lambda: mp.sqrt(mp.pi / d(0.01))),
        ("gauss_narrow", -INF, INF, lambda: mp.sqrt(mp.pi) / 10),
        ("laplace_line", -INF, INF, lambda: mpf(2)),
        ("quartic_line", -INF, INF, lambda: mp.pi / mp.sqrt(2)),
        ("sech_line", -INF, INF, lambda: mp.pi),
    ]),
    # Tails whose partial integrals converge only through cancellation.
    ("oscillating-tail", [
        ("sinc_half", 0.0, INF, lambda: mp.pi / 2),
        ("cos_over_one_plus", 0.0, INF,
         lambda: -mp.cos(1) * mp.ci(1) + mp.sin(1) * (mp.pi / 2 - mp.si(1))),
        ("cos_over_sqrt_from_1", 1.0, INF,
         lambda: mp.sqrt(2 * mp.pi) * (mpf(1) / 2 - mp.fresnelc(mp.sqrt(2 / mp.pi)))),
        ("chirp", 0.0, INF, lambda: mp.sqrt(mp.pi / 8)),
        ("x_sin_x3", 0.0, INF, lambda: mp.gamma(mpf(2) / 3) * mp.sin(mp.pi / 3) / 3),
        ("sinc_squared", 0.0, INF, lambda: mp.pi / 2),
    ]),
    # Ranges written as a large finite number for infinity: the first rule's values are all 0.
    ("large-range", [
        (f"exp_to_1e{k}", 0.0, 10.0**k, exp_to(k)) for k in (2, 5, 10, 30, 100, 300)
    ] + [
        (f"x{n}_exp_to_1e6", 0.0, 1e6, power_exp_to(n, 1e6)) for n in (1, 2, 5)
    ]),
    # e^(-x/eps) on [0, 1]: a layer at the lower end that the first rule may see only as 0.
    ("boundary-layer", [
        (f"layer_1e{k}", 0.0, 1.0, layer(10.0**k)) for k in (-2, -4, -6, -8)
    ]),
    # e^(-x^2) at the centre of [-W, W] and off-centre on [-W/3, W]: a peak of width 1 that only
    # the first rule's centre, or none of its nodes, sees.
    ("wide-gauss", [
        (f"gauss_centred_1e{k}", -(10.0**k), 10.0**k, gauss_between(-(10.0**k), 10.0**k))
        for k in (1, 2, 3, 4, 6)
    ] + [
        (f"gauss_offcentre_1e{k}", -(10.0**k) / 3, 10.0**k,
         gauss_between(-(10.0**k) / 3, 10.0**k))
        for k in (1, 2, 3, 4, 6)
    ]),
    # Power laws at either limit, near the divergent exponent -1.
    ("power-end", [
        (f"pow_{tag}", 0.0, 1.0, (lambda a: lambda: 1 / (1 + d(a)))(alpha))
        for tag, alpha in (("m0999", -0.999), ("m099", -0.99), ("m075", -0.75))
    ] + [
        (f"upper_pow_{tag}", 0.0, 1.0, power_at_upper(alpha, False))
        for tag, alpha in (("m0999", -0.999), ("m099", -0.99), ("m075", -0.75), ("m05", -0.5),
                           ("p05", 0.5), ("p2", 2.0))
    ] + [
        (f"upper_powlog_{tag}", 0.0, 1.0, power_at_upper(alpha, True))
        for tag, alpha in (("m099", -0.99), ("m075", -0.75), ("p05", 0.5))
    ] + [
        ("powlog_m099", 0.0, 1.0, lambda: 1 / (1 + d(-0.99)) ** 2),
    ]),
    # (1 + x)^-p on [0, inf) for p just above 1, and 1/(1 + x^p), whose integral is
    # (pi/p) / sin(pi/p).
    ("slow-tail", [
        (f"tail_{tag}", 0.0, INF, (lambda p: lambda: 1 / (d(p) - 1))(p))
        for tag, p in (("p1001", 1.001), ("p101", 1.01), ("p105", 1.05))
    ] + [
        ("sum_tail_p101", 0.0, INF, lambda: (mp.pi / d(1.01)) / mp.sin(mp.pi / d(1.01))),
    ]),
    # |x - c|^-alpha on [0, 1] and kinks inside.
    ("interior-power", [
        (f"interior_pow_{tag}", 0.0, 1.0, interior_power(c, a))
        for tag, c, a in (("03_05", 0.3, 0.5), ("03_075", 0.3, 0.75), ("0123_025", 0.123, 0.25))
    ] + [
        ("root_kink", 0.0, 1.0, root_kink(0.123)),
    ]),
    # exp(-x^2 / (2 sigma^2)) on the real line and on [0, inf).
    # (The battery divides by 2 sigma^2 as a double, c; the integrals are sqrt(pi c).)
    ("gauss-width", [
        (f"gauss_sigma_{tag}", -INF, INF, (lambda s: lambda: mp.sqrt(mp.pi * d(2 * s * s)))(s))
        for tag, s in (("1em3", 1e-3), ("1em1", 1e-1), ("sqrt10", math.sqrt(10.0)), ("1e1", 10.0),
                       ("sqrt1000", math.sqrt(1000.0)), ("1e3", 1e3))
    ] + [
        (f"half_gauss_sigma_{tag}", 0.0, INF,
         (lambda s: lambda: mp.sqrt(mp.pi * d(2 * s * s)) / 2)(s))
        for tag, s in (("1em3", 1e-3), ("1e1", 10.0), ("1e3", 1e3))
    ]),
    # Formulas that are not finite at a far abscissa: x/(e^x - 1) is inf where e^x - 1 rounds to
    # 0, x/sinh(x) NaN where sinh overflows.
    ("far-not-finite", [
        ("bose", 0.0, INF, lambda: mp.pi**2 / 6),
        ("x_over_sinh", 0.0, INF, lambda: mp.pi**2 / 4),
    ]),
    # Integrals equal to 0: odd integrands on symmetric ranges, and log(x)/(1 + x^2), which
    # x = 1/u maps onto its own negative.
    ("zero", [
        ("odd_cubic", 0.0, 1.0, lambda: mpf(0)),
        ("odd_line", -1.0, 1.0, lambda: mpf(0)),
        ("sin_period", -math.pi, math.pi, lambda: mpf(0)),
        ("log_cauchy", 0.0, INF, lambda: mpf(0)),
    ]),
]


def generate():
    lines = [
        "// Generated by tools/accuracy_references.py; do not edit.",
        "// {name, family, a, b, value to 40 digits, value = hi + lo}",
    ]
    names = set()
    for family, references in FAMILIES:
        for name, a, b, value in references:
            if name in names:
                sys.exit(f"duplicate name {name}")
            names.add(name)
            exact = value()
            lines.append(f'{{"{name}", "{family}", {limit(a)}, {limit(b)}, "{digits(exact)}", '
                         f"{hi_lo(exact)}}},")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    write(__doc__, "tests/accuracy/references.inc", generate)

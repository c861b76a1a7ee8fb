#!/usr/bin/env python3
"""Generate tests/accuracy/references.inc: exact values of the accuracy battery's integrals.

Every value is a closed form evaluated with mpmath at 60 digits, using plain arithmetic and
special functions only (erf, Ci, the Fresnel integral C); no numerical integration is used.
Each integrand's parameters are the doubles that its C++ definition in
tests/accuracy/battery.cpp uses, taken exactly (mpf of a Python float is exact), so the
reference is the integral of the function that the battery really evaluates, up to the
rounding of its evaluation.

Each entry carries the limits, the value to 40 significant digits and the value split into two
doubles hi + lo (hi the nearest double, lo the nearest double to the remainder), so that a
test can form the true error of a result without losing the last bits to the reference's own
rounding.
"""

import argparse
import math
import sys
from pathlib import Path

from mpmath import mp, mpf
from mpmath.libmp import to_float

mp.dps = 60
INF = math.inf


def d(value):
    """The double value exactly, as an mpf."""
    return mpf(float(value))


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


# (name, a, b, value). The names are those of tests/accuracy/battery.cpp.
REFERENCES = [
    # Polynomials.
    ("square", 0.0, 1.0, lambda: mpf(1) / 3),
    ("poly_deg7", -1.0, 2.0, lambda: mpf(213) / 8),
    ("poly_deg30", 0.0, 1.0, lambda: mpf(1) / 31),
    ("odd_cubic", 0.0, 1.0, lambda: mpf(0)),
    # Smooth and peaked.
    ("exp", 0.0, 1.0, lambda: mp.e - 1),
    ("log1p", 0.0, 1.0, lambda: 2 * mp.log(2) - 1),
    ("cos10", -1.0, 1.0, lambda: mp.sin(10) / 5),
    ("gauss3", -3.0, 3.0, lambda: mp.sqrt(mp.pi) * mp.erf(3)),
    ("runge", -1.0, 1.0, lambda: 2 * mp.atan(5) / 5),
    ("peak_centre", -1.0, 1.0, peak_centre),
    ("peak_offset", 0.0, 1.0, peak_offset),
    ("sech2", -1.0, 1.0, lambda: mp.tanh(10) / 5),
    ("lorentz_wide", -1000.0, 1000.0, lambda: 2 * mp.atan(1000)),
    ("tiny_scale", 0.0, 1.0, lambda: d(1e-300) * (mp.e - 1)),
    ("huge_scale", 0.0, 1.0, lambda: d(1e300) * (mp.e - 1)),
    # Endpoint singularities.
    ("pow_m09", 0.0, 1.0, lambda: 1 / (1 + d(-0.9))),
    ("log", 0.0, 1.0, lambda: mpf(-1)),
    ("sqrt", 0.0, 1.0, lambda: mpf(2) / 3),
    ("log_over_sqrt", 0.0, 1.0, lambda: mpf(-4)),
    ("x_log_x", 0.0, 1.0, lambda: mpf(-1) / 4),
    ("chebyshev_weight", -1.0, 1.0, lambda: mp.pi),
    # Interior kinks, jumps and singularities.
    ("kink", 0.0, 1.0, kink),
    ("jump", 0.0, 1.0, jump),
    ("floor_steps", 0.0, 1.7, floor_steps),
    ("interior_sqrt_pole", 0.0, 1.0, interior_sqrt_pole),
    ("interior_log", 0.0, 1.0, interior_log),
    # Oscillatory.
    ("sin100", 0.0, 1.0, lambda: (1 - mp.cos(100)) / 100),
    ("cos_over_sqrt", 0.0, 1.0, cos_over_sqrt),
    ("x_sin30", 0.0, 2 * math.pi, x_sin_30x),
    ("cos_wide", 0.0, 1000.0, lambda: mp.sin(1000)),
    ("sin_of_inverse", 0.0, 1.0, sin_of_inverse),
    # Semi-infinite and doubly infinite ranges.
    ("exp_decay", 0.0, INF, lambda: mpf(1)),
    ("x2_exp_decay", 0.0, INF, lambda: mpf(2)),
    ("exp_left", -INF, 0.0, lambda: mpf(1)),
    ("inverse_square_tail", 1.0, INF, lambda: mpf(1)),
    ("lorentz_half", 0.0, INF, lambda: mp.pi / 2),
    ("lorentz_line", -INF, INF, lambda: mp.pi),
    ("gauss_line", -INF, INF, lambda: mp.sqrt(mp.pi)),
    ("laplace_line", -INF, INF, lambda: mpf(2)),
    ("quartic_half", 0.0, INF, lambda: mp.pi / (2 * mp.sqrt(2))),
    ("exp_over_sqrt", 0.0, INF, lambda: mp.sqrt(mp.pi)),
    ("cauchy_sqrt", 0.0, INF, lambda: mp.pi),
    ("damped_cos", 0.0, INF, lambda: mpf(1) / 2),
    ("sinc_half", 0.0, INF, lambda: mp.pi / 2),
]


def limit(value):
    if value == INF:
        return "kInf"
    if value == -INF:
        return "-kInf"
    return repr(value)


def split(value):
    hi = to_float(value._mpf_, rnd="n")
    lo = to_float((value - mpf(hi))._mpf_, rnd="n")
    return hi, lo


def generate():
    lines = [
        "// Generated by tools/accuracy_references.py; do not edit.",
        "// {name, a, b, value to 40 digits, value = hi + lo}",
    ]
    names = set()
    for name, a, b, value in REFERENCES:
        if name in names:
            sys.exit(f"duplicate name {name}")
        names.add(name)
        exact = value()
        hi, lo = split(exact)
        digits = mp.nstr(exact, 40, min_fixed=0, max_fixed=0) if exact != 0 else "0"
        lines.append(f'{{"{name}", {limit(a)}, {limit(b)}, "{digits}", {hi.hex()}, {lo.hex()}}},')
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default = Path(__file__).resolve().parent.parent / "tests" / "accuracy" / "references.inc"
    parser.add_argument("--output", type=Path, default=default)
    args = parser.parse_args()
    args.output.write_text(generate())


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generate tests/accuracy/component_references.inc: exact values of the component battery.

The component battery integrates problems of several components on one set of abscissae, real or
complex. Closed forms, evaluated with mpmath at 60 digits from the doubles that
tests/accuracy/components.cpp uses (arithmetic and special functions only):

  int_0^1 x^alpha dx = 1 / (1 + alpha);
  int_0^inf x^k e^-x dx = k!;
  int_0^b e^(i w x) dx = (sin(w b) + i (1 - cos(w b))) / w, b the double nearest pi;
  int_-1^1 dx / (x - z) = log(1 - z) - log(-1 - z), z = c + i eps with eps > 0: x - z stays
  below the real axis along the path, where the principal logarithm is continuous;
  with the oscillating factor on [0, inf):
  int_0^inf sin(w x) / (k + x) dx = cos(w k) (pi/2 - Si(w k)) + sin(w k) Ci(w k),
  int_0^inf cos(w x) / (k + x) dx = sin(w k) (pi/2 - Si(w k)) - cos(w k) Ci(w k)
  (substitute y = x + k);
  int_0^inf x^k e^-x (cos, sin)(w x) dx = (Re, Im) k! / (1 - i w)^(k + 1);
  for (b + i x) / (b^2 + x^2): int_0^inf b sin(w x) / (b^2 + x^2) dx = (e^-wb Ei(wb) -
  e^wb Ei(-wb)) / 2, int_0^inf x cos(w x) / (b^2 + x^2) dx = -(e^-wb Ei(wb) + e^wb Ei(-wb)) / 2
  (the real and imaginary parts of int_0^inf e^(i w x) / (x - i b) dx = e^-wb E1(-wb) +
  2 pi i e^-wb, the path turned onto the positive imaginary axis past the pole), and the other
  two (pi / 2) e^-wb.

Each problem names its integrand, its range, its breakpoint (at most one), whether the integrand
takes the distances, whether its values are complex, its norm, its oscillating factor (none, sin
or cos, and its frequency), and its components: each with its
parameter (alpha, k, w or eps) and its value's real and imaginary parts as hi + lo.
"""

import math
import sys

from mpmath import mp, mpc, mpf

from exact_values import d, hi_lo, limit, write

mp.dps = 60
INF = math.inf
C = 0.3  # the resolvent's pole, and its breakpoint


def power(alpha):
    return 1 / (1 + d(alpha))


def moment(k):
    return mp.factorial(int(k))


def wave(w):
    b, w = d(math.pi), d(w)
    return mpc(mp.sin(w * b), 1 - mp.cos(w * b)) / w


def inverse_plus(kind, w):
    def value(k):
        wk = d(w) * d(k)
        if kind == "SIN":
            return mp.cos(wk) * (mp.pi / 2 - mp.si(wk)) + mp.sin(wk) * mp.ci(wk)
        return mp.sin(wk) * (mp.pi / 2 - mp.si(wk)) - mp.cos(wk) * mp.ci(wk)
    return value


def exp_moment(kind, w):
    def value(k):
        transform = mp.factorial(int(k)) / (1 - 1j * d(w)) ** (int(k) + 1)
        return transform.imag if kind == "SIN" else transform.real
    return value


def rational(kind, w):
    def value(b):
        wb = d(w) * d(b)
        both = mp.exp(-wb) * mp.ei(wb), mp.exp(wb) * mp.ei(-wb)
        decaying = mp.pi / 2 * mp.exp(-wb)
        if kind == "SIN":
            return mpc((both[0] - both[1]) / 2, decaying)
        return mpc(decaying, -(both[0] + both[1]) / 2)
    return value


def resolvent(eps):
    z = mpc(d(C), d(eps))
    return mp.log(1 - z) - mp.log(-1 - z)


ALPHAS = [10.0 * k / 999 for k in range(1000)]  # 1,000 exponents in [0, 10]
MOMENTS = [float(k) for k in range(16)]
FREQUENCIES = [1.0, 10.25, 100.5, 1001.0]  # w pi not a multiple of 2 pi: no value near 0
WIDTHS = [1e-2, 1e-4, 1e-6, 1e-8]

# (name, family, integrand, a, b, breakpoints, distances, complex, norm, value, parameters);
# the integrands are components.cpp's, under the same names.
PROBLEMS = [
    ("powers_each", "vector", "power", 0.0, 1.0, [], False, False, "EACH", power, ALPHAS),
] + [
    (f"moments_{norm.lower()}", "vector", "moment", 0.0, INF, [], False, False, norm, moment,
     MOMENTS)
    for norm in ("MAX", "L2", "EACH")
] + [
    (f"wave_{w:g}", "complex", "wave", 0.0, math.pi, [], False, True, "MAX", wave, [w])
    for w in FREQUENCIES
] + [
    ("waves_each", "complex", "wave", 0.0, math.pi, [], False, True, "EACH", wave, FREQUENCIES),
] + [
    (f"resolvent_{eps:.0e}", "complex", "resolvent", -1.0, 1.0, [C], True, True, "MAX", resolvent,
     [eps])
    for eps in WIDTHS
] + [
    ("resolvents_each", "complex", "resolvent", -1.0, 1.0, [C], True, True, "EACH", resolvent,
     WIDTHS),
    # The same pole with x - c formed from x: the doubles beside c are 5.6e-17 apart.
    ("resolvent_in_x_1e-08", "complex", "resolvent_in_x", -1.0, 1.0, [C], False, True, "MAX",
     resolvent, [1e-8]),
]
# With the oscillating factor on [0, inf): (..., factor, frequency) after the same fields.
OSCILLATING = [
    problem
    for kind in ("SIN", "COS")
    for w in (1.0, 10.0, 100.0)
    for problem in (
        (f"inverse_plus_{kind.lower()}_{w:g}", "vector", "inverse_plus", 0.0, INF, [], False,
         False, "MAX", inverse_plus(kind, w), [1.0, 2.0, 4.0, 8.0], kind, w),
        (f"exp_moments_{kind.lower()}_{w:g}", "vector", "exp_moment", 0.0, INF, [], False, False,
         "EACH", exp_moment(kind, w), [0.0, 1.0, 2.0, 3.0], kind, w),
        (f"rational_{kind.lower()}_{w:g}", "complex", "rational", 0.0, INF, [], False, True,
         "L2", rational(kind, w), [1.0, 2.0], kind, w),
    )
]


def generate():
    components = []
    problems = []
    names = set()
    for name, family, integrand, a, b, points, distances, complex_values, norm, value, \
            parameters, factor, frequency in [p + ("NONE", 0.0) for p in PROBLEMS] + OSCILLATING:
        if name in names or len(points) > 1:
            sys.exit(f"{name}: duplicate, or more than one breakpoint")
        names.add(name)
        problems.append(
            f'    {{"{name}", "{family}", "{integrand}", {limit(a)}, {limit(b)}, '
            f'{limit(points[0]) if points else "0.0"}, {len(points)}, '
            f'{"true" if distances else "false"}, {"true" if complex_values else "false"}, '
            f"KESTRUM_NORM_{norm}, {len(components)}, {len(parameters)}, "
            f"KESTRUM_OSCILLATION_{factor}, {limit(frequency)}}},")
        for p in parameters:
            exact = mpc(value(p))
            components.append(f"    {{{limit(p)}, {hi_lo(exact.real)}, {hi_lo(exact.imag)}}},")
    return "\n".join([
        "// Generated by tools/component_references.py; do not edit.",
        "// clang-format off",
        "// {parameter, real part hi, lo, imaginary part hi, lo}",
        "const ExactComponent kComponents[] = {",
        *components,
        "};",
        "// {name, family, integrand, a, b, breakpoint, breakpoints, distances, complex, norm, "
        "first component, components, oscillation, frequency}",
        "const ComponentReference kReferences[] = {",
        *problems,
        "};",
        "// clang-format on",
    ]) + "\n"


if __name__ == "__main__":
    write(__doc__, "tests/accuracy/component_references.inc", generate)

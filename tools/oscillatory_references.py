#!/usr/bin/env python3
"""Generate tests/oscillatory/references.inc: exact values of the oscillatory test integrals.

Closed forms, evaluated with mpmath at 50 digits (arithmetic and special functions only):

  int_0^inf x^(s-1) sin(w x) dx = Gamma(s) sin(pi s / 2) / w^s, and cos for cos; the derivative
  in s at s = 1/2 (through the digamma function) gives the log x / sqrt(x) integrals;
  int_0^inf sin(w x) / (1 + x) dx = cos(w) (pi/2 - Si(w)) + sin(w) Ci(w),
  int_0^inf cos(w x) / (1 + x) dx = sin(w) (pi/2 - Si(w)) - cos(w) Ci(w);
  int_0^inf x sin(w x) / (1 + x^2) dx = int_0^inf cos(w x) / (1 + x^2) dx = (pi/2) exp(-w);
  int_a^inf exp(-x) (cos, sin)(w x) dx = exp(-a) (cos(w a) - w sin(w a), sin(w a) + w cos(w a))
  / (1 + w^2);
  int_a^inf sin(w x) / x dx = pi/2 - Si(w a), int_a^inf cos(w x) / x dx = -Ci(w a) (a > 0);
  int_a^inf cos(w x) / sqrt(x) dx = sqrt(pi / (2 w)) (1 - 2 C(sqrt(2 w a / pi))), C the Fresnel
  integral int_0^z cos(pi t^2 / 2) dt (substitute x = pi t^2 / (2 w));
  int_0^inf min(1, 1/x) sin(x) dx = 1 - cos(1) + pi/2 - Si(1);
  int_0^inf cos(w x) / ((x - x0)^2 + d^2) dx, x0 > 0: with c = x0 + i d it is (1/d) Im of
  int_0^inf cos(w x) / (x - c) dx = (K(w) + K(-w)) / 2, K(w) = int_0^inf e^(i w x) / (x - c) dx;
  turning the path of K(w) onto the positive imaginary axis passes the pole c, so
  K(w) = e^(i w c) (E1(i w c) + 2 pi i) with the principal E1, K(-w) = e^(-i w c) E1(-i w c), and
  the pole's share of the integral is (pi / d) exp(-w d) cos(w x0);
  int_a^inf cos(x) / (1 + x^2) dx = Re (J(i) - J(-i)) / (2 i), J(c) = int_a^inf e^(i x) / (x - c)
  dx = e^(i c) E1(-i (a - c)) (the path from -i (a - c) down to -i inf passes no pole or cut);
  int_0^inf sin(w x) / (k + x) dx is the 1/(1 + x) integral at w k (substitute x = k t);
  int_a^inf sin(w x) / (1 + x) dx = cos(w) (pi/2 - Si(z)) + sin(w) Ci(z) and
  int_a^inf cos(w x) / (1 + x) dx = sin(w) (pi/2 - Si(z)) - cos(w) Ci(z), z = w (1 + a)
  (substitute t = 1 + x);
  int_0^inf x exp(-x) (cos, sin)(w x) dx = (Re, Im) 1 / (1 - i w)^2 = ((1 - w^2), 2 w) / (1 + w^2)^2;
  int_0^inf sin(w x) / (1 + x^2) dx = (e^-w Ei(w) - e^w Ei(-w)) / 2 and
  int_0^inf x cos(w x) / (1 + x^2) dx = -(e^-w Ei(w) + e^w Ei(-w)) / 2 (the real and imaginary
  parts of int_0^inf e^(i w x) / (x - i) dx = e^(-w) E1(-w) + 2 pi i e^(-w), by the path of K above);
  int_a^inf x exp(-x) e^(i w x) dx = e^(-(1 - i w) a) (a / (1 - i w) + 1 / (1 - i w)^2).

Each line of the output is `NAME, VALUE,` with VALUE the nearest double, written to 17 digits.
"""

from mpmath import mp, mpc, mpf

from exact_values import write


def mellin(s, w, kind):
    trig = mp.sin if kind == "sin" else mp.cos
    return mp.gamma(s) * trig(mp.pi * s / 2) / w**s


def log_over_sqrt(w, kind):
    # d/ds of Gamma(s) sin(pi s / 2) w^-s is the same times psi(s) + (pi/2) cot(pi s / 2) - log w
    # (cos: psi(s) - (pi/2) tan(pi s / 2) - log w); at s = 1/2, cot = tan = 1.
    half = mpf(1) / 2
    turn = mp.pi / 2 if kind == "sin" else -mp.pi / 2
    return mellin(half, w, kind) * (mp.digamma(half) + turn - mp.log(w))


def over_one_plus(w, kind):
    if kind == "sin":
        return mp.cos(w) * (mp.pi / 2 - mp.si(w)) + mp.sin(w) * mp.ci(w)
    return mp.sin(w) * (mp.pi / 2 - mp.si(w)) - mp.cos(w) * mp.ci(w)


def over_one_plus_from(a, w, kind):
    z = w * (1 + a)
    tail_sin, tail_cos = mp.pi / 2 - mp.si(z), -mp.ci(z)
    if kind == "sin":
        return mp.cos(w) * tail_sin - mp.sin(w) * tail_cos
    return mp.sin(w) * tail_sin + mp.cos(w) * tail_cos


def exp_from(a, w, kind):
    a, w = mpf(a), mpf(w)
    if kind == "cos":
        return mp.exp(-a) * (mp.cos(w * a) - w * mp.sin(w * a)) / (1 + w * w)
    return mp.exp(-a) * (mp.sin(w * a) + w * mp.cos(w * a)) / (1 + w * w)


def peak(x0, d, w):
    c = mpc(x0, d)
    k_plus = mp.exp(1j * w * c) * mp.e1(1j * w * c)
    k_minus = mp.exp(-1j * w * c) * mp.e1(-1j * w * c)
    pole = mp.pi / d * mp.exp(-w * d) * mp.cos(w * x0)
    return pole + ((k_plus + k_minus) / 2).imag / d


def cos_over_one_plus_x2_from(a):
    def j(c):
        return mp.exp(1j * c) * mp.e1(-1j * (a - c))

    return ((j(1j) - j(-1j)) / 2j).real


def references():
    rows = []
    for w in (1, 10, 100, 1000):
        wm = mpf(w)
        rows.append((f"kInvX_sin_{w}", mp.pi / 2))
        for kind in ("sin", "cos"):
            rows.append((f"kInvSqrt_{kind}_{w}", mellin(mpf(1) / 2, wm, kind)))
            rows.append((f"kInvOnePlus_{kind}_{w}", over_one_plus(wm, kind)))
            rows.append((f"kLogInvSqrt_{kind}_{w}", log_over_sqrt(wm, kind)))
    for w in (1, 10):
        rows.append((f"kXOverOnePlusX2_sin_{w}", mp.pi / 2 * mp.exp(-w)))
    rows.append(("kCos20OverOnePlusX2", mp.pi / 2 * mp.exp(-20)))
    for w in (1, 10, 100):
        rows.append((f"kExp_cos_{w}", exp_from(0, w, "cos")))
    rows.append(("kSinOverX_from_1", mp.pi / 2 - mp.si(1)))
    rows.append(("kSinOverX_from_1000", mp.pi / 2 - mp.si(1000)))
    # Far starts, where the doubles lie coarsely against the period.
    for a in ("1e12", "1e16"):
        rows.append((f"kSinOverX_from_{a}", mp.pi / 2 - mp.si(mpf(a))))
    rows.append(("kCos1000OverX_from_1e12", -mp.ci(1000 * mpf("1e12"))))
    w, a = mpf(3), mpf("1e15")
    rows.append(("kCos3OverSqrtX_from_1e15",
                 mp.sqrt(mp.pi / (2 * w)) * (1 - 2 * mp.fresnelc(mp.sqrt(2 * w * a / mp.pi)))))
    rows.append(("kCos10OverX_from_2", -mp.ci(20)))
    rows.append(("kCosOverOnePlusX2_from_1e6", cos_over_one_plus_x2_from(mpf(10) ** 6)))
    rows.append(("kExp_sin_3_from_minus_1_5", exp_from(mpf("-1.5"), 3, "sin")))
    rows.append(("kExp_cos_3_from_minus_0_5", exp_from(mpf("-0.5"), 3, "cos")))
    rows.append(("kExp_sin_2_from_0", exp_from(0, 2, "sin")))
    rows.append(("kMinOneInvX_sin_1", 1 - mp.cos(1) + mp.pi / 2 - mp.si(1)))
    rows.append(("kPeakAt30_cos_10", peak(30, mpf("0.1"), 10)))
    rows.append(("kPeakAt3_cos_1", peak(3, mpf("0.1"), 1)))
    # Several components: 1/(2 + x), x exp(-x), and the parts of (1 + i x) / (1 + x^2).
    for w in (1, 10):
        wm = mpf(w)
        rows.append((f"kExp_sin_{w}", exp_from(0, w, "sin")))
        for kind in ("sin", "cos"):
            rows.append((f"kInvTwoPlus_{kind}_{w}", over_one_plus(2 * wm, kind)))
        rows.append((f"kXExp_cos_{w}", (1 - wm * wm) / (1 + wm * wm) ** 2))
        rows.append((f"kXExp_sin_{w}", 2 * wm / (1 + wm * wm) ** 2))
        rows.append((f"kInvOnePlusX2_sin_{w}",
                     (mp.exp(-wm) * mp.ei(wm) - mp.exp(wm) * mp.ei(-wm)) / 2))
        rows.append((f"kXOverOnePlusX2_cos_{w}",
                     -(mp.exp(-wm) * mp.ei(wm) + mp.exp(wm) * mp.ei(-wm)) / 2))
        rows.append((f"kHalfPiExp_{w}", mp.pi / 2 * mp.exp(-wm)))
    # Ends other than 0, where the finite part before the first zero and the levels cancel.
    for a in (1, 2, 5, 50):
        for w in (1, 1000):
            for kind in ("sin", "cos"):
                rows.append((f"kInvOnePlus_{kind}_{w}_from_{a}",
                             over_one_plus_from(mpf(a), mpf(w), kind)))
    a, p = mpf("0.3"), 1 - 1j
    rows.append(("kExp_sin_1_from_0_3", exp_from(a, 1, "sin")))
    rows.append(("kXExp_sin_1_from_0_3", (mp.exp(-p * a) * (a / p + 1 / p**2)).imag))
    return rows


def render(rows):
    out = [
        "// Generated by tools/oscillatory_references.py from closed forms; do not edit by hand.",
        "// clang-format off",
    ]
    for name, value in rows:
        out.append(f"inline constexpr double {name} = {mp.nstr(value, 17, min_fixed=1, max_fixed=0)};")
    out += ["// clang-format on", ""]
    return "\n".join(out)


def generate():
    mp.dps = 50
    return render(references())


if __name__ == "__main__":
    write(__doc__, "tests/oscillatory/references.inc", generate)

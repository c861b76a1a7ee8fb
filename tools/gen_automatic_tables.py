#!/usr/bin/env python3
"""Generate src/automatic/de_tables.h: the double-exponential tables of the automatic method.

Three changes of variable x = phi(t) turn a range into the whole t line:

* tanh-sinh on a finite range c +- h:  x = c + h tanh(pi/2 sinh t);
* exp-sinh on a half-line from e:      x = e + exp(pi/2 sinh t)  (or e - ... toward -inf);
* sinh-sinh on the real line:          x = sinh(pi/2 sinh t).

For t = i / 2^LEVELS, i = 0, 1, ..., each table holds the distance of x(t) to the end that t
runs toward and the weight phi'(t), in units of the half-length h for tanh-sinh:

* tanh-sinh:  distance 1 - tanh(pi/2 sinh t) = 2 / (1 + exp(pi sinh t)), toward +h; by symmetry
  the same numbers serve t < 0 toward -h.  weight (pi/2 cosh t) / cosh^2(pi/2 sinh t).
* exp-sinh, far side (t >= 0, toward infinity): distance exp(pi/2 sinh t), weight
  (pi/2 cosh t) exp(pi/2 sinh t).  Near side (t <= 0, toward the finite end, indexed by |t|):
  distance exp(-pi/2 sinh |t|), weight (pi/2 cosh t) exp(-pi/2 sinh |t|).
* sinh-sinh:  distance from 0, sinh(pi/2 sinh t), weight (pi/2 cosh t) cosh(pi/2 sinh t); t < 0
  mirrors it.

Forming an abscissa as end +- h * distance keeps points near a limit exact.  Each table stops at
the last entry whose distance and weight are both normal, finite doubles, so no entry underflows
or overflows.  Values are computed with mpmath at high precision (arithmetic and elementary
functions only) and rounded once to the nearest double; before anything is written the tables
are checked: a second evaluation at twice the precision rounds to the same doubles, the
distances are monotone, and the trapezoidal sums of the unrounded tables reproduce three
integrals with closed forms.
"""

import argparse
import sys
from pathlib import Path

from mpmath import mp, mpf
from mpmath.libmp import to_float

LEVELS = 6  # finest step 2^-LEVELS
FIRST_BATCH_REACH = 5  # the first level's first batch reaches |t| <= 5
OUTPUT_PATH = Path(__file__).resolve().parent.parent / "src" / "automatic" / "de_tables.h"
DPS = 60
DBL_MIN = mpf(2) ** -1022
DBL_MAX = (2 - mpf(2) ** -52) * mpf(2) ** 1023


class CheckFailure(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailure(message)


def to_double(x):
    return to_float(x._mpf_, rnd="n")


def entry(kind, t):
    """(distance, weight) at t >= 0 for one table, at the current precision."""
    half_pi = mp.pi / 2
    u = half_pi * mp.sinh(t)
    c = half_pi * mp.cosh(t)
    if kind == "tanh_sinh":
        return 2 / (1 + mp.exp(2 * u)), c / mp.cosh(u) ** 2
    if kind == "exp_sinh_far":
        return mp.exp(u), c * mp.exp(u)
    if kind == "exp_sinh_near":
        return mp.exp(-u), c * mp.exp(-u)
    if kind == "sinh_sinh":
        return mp.sinh(u), c * mp.cosh(u)
    raise ValueError(kind)


def representable(x):
    return DBL_MIN <= x <= DBL_MAX


def table(kind):
    """All entries from t = 0 up to the last one whose distance and weight are normal doubles."""
    rows = []
    i = 0
    while True:
        d, w = entry(kind, mpf(i) / 2**LEVELS)
        # sinh-sinh's centre is exactly 0, its one distance that is not a normal double.
        if not ((representable(d) or (i == 0 and d == 0)) and representable(w)):
            break
        rows.append((d, w))
        i += 1
    return rows


KINDS = ("tanh_sinh", "exp_sinh_near", "exp_sinh_far", "sinh_sinh")


def check(tables):
    # Rounding: the doubles do not change at twice the precision.
    with mp.workdps(2 * DPS):
        for kind, rows in tables.items():
            for i in range(0, len(rows), 7):
                d, w = entry(kind, mpf(i) / 2**LEVELS)
                require(to_double(d) == to_double(rows[i][0]) and
                        to_double(w) == to_double(rows[i][1]), f"{kind}[{i}] rounds differently")
    # Monotone distances: toward the end they shrink (tanh-sinh, exp-sinh near) or grow.
    for kind, rows in tables.items():
        ds = [to_double(d) for d, _ in rows]
        shrinking = kind in ("tanh_sinh", "exp_sinh_near")
        pairs = zip(ds, ds[1:])
        require(all((b < a) if shrinking else (b > a) for a, b in pairs), f"{kind} not monotone")
    # Trapezoidal sums on the finest step reproduce closed forms.
    step = mpf(1) / 2**LEVELS

    def line_sum(near, far, f):
        return step * (sum(f(d) * w for d, w in near[1:]) + sum(f(d) * w for d, w in far))

    ts = tables["tanh_sinh"]
    total = step * (ts[0][1] + 2 * sum(w for _, w in ts[1:]))
    require(abs(total - 2) < mpf(10) ** -40, "tanh-sinh weights do not integrate 1 on [-1, 1]")
    es = line_sum(tables["exp_sinh_near"], tables["exp_sinh_far"], lambda x: mp.exp(-x))
    require(abs(es - 1) < mpf(10) ** -40, "exp-sinh does not integrate exp(-x) on [0, inf)")
    ss = tables["sinh_sinh"]
    lorentz = step * (ss[0][1] + 2 * sum(w / (1 + d * d) for d, w in ss[1:]))
    require(abs(lorentz - mp.pi) < mpf(10) ** -40, "sinh-sinh does not integrate 1/(1+x^2)")


NAMES = {
    "tanh_sinh": ("kTanhSinh", "tanh-sinh: distance to the end in half-lengths, weight"),
    "exp_sinh_near": ("kExpSinhNear", "exp-sinh toward the finite end (t <= 0, by |t|)"),
    "exp_sinh_far": ("kExpSinhFar", "exp-sinh toward infinity (t >= 0)"),
    "sinh_sinh": ("kSinhSinh", "sinh-sinh: distance from 0 (t >= 0; t < 0 mirrors it)"),
}


def odd_multiples(last, stride):
    """Indices i <= last that are odd multiples of stride."""
    return sum(1 for i in range(stride, last + 1, 2 * stride))


def largest_batch(tables):
    """The most abscissae any level's batch can hold, over every range kind."""
    pairs = {
        "finite": ("tanh_sinh", "tanh_sinh"),
        "half-line": ("exp_sinh_near", "exp_sinh_far"),
        "real line": ("sinh_sinh", "sinh_sinh"),
    }
    one = 2**LEVELS
    largest = 0
    for left, right in pairs.values():
        lasts = (len(tables[left]) - 1, len(tables[right]) - 1)
        first = 1 + sum(min(last, FIRST_BATCH_REACH * one) // one for last in lasts)
        rest = sum(max(0, last // one - FIRST_BATCH_REACH) for last in lasts)
        levels = [first, rest]
        for level in range(1, LEVELS + 1):
            levels.append(sum(odd_multiples(last, one >> level) for last in lasts))
        largest = max(largest, *levels)
    return largest


def render(tables):
    out = [
        "// Generated by tools/gen_automatic_tables.py from mathematics; do not edit by hand.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "",
        "namespace kestrum::automatic {",
        "",
        "// One table entry at t = index / 2^kTableLevels: the distance of x(t) to the end t runs",
        "// toward, and the weight x'(t).",
        "struct TableEntry {",
        "  double distance;",
        "  double weight;",
        "};",
        "",
        f"inline constexpr int kTableLevels = {LEVELS};",
        f"inline constexpr int kFirstBatchReach = {FIRST_BATCH_REACH};"
        "  // |t| of the first batch",
        f"inline constexpr std::size_t kLargestBatch = {largest_batch(tables)};",
        "",
        "// clang-format off",
    ]
    for kind in KINDS:
        name, comment = NAMES[kind]
        rows = tables[kind]
        out.append(f"// {comment}")
        out.append(f"inline constexpr TableEntry {name}[{len(rows)}] = {{")
        for d, w in rows:
            out.append(f"    {{{to_double(d)!r}, {to_double(w)!r}}},")
        out.append("};")
    out += ["// clang-format on", "", "}  // namespace kestrum::automatic", ""]
    return "\n".join(out)


def write_checked(script, output, tables, check, render):
    """Checks the tables and writes them rendered to output; the exit status."""
    try:
        check(tables)
    except CheckFailure as failure:
        print(f"{script}: check failed: {failure}", file=sys.stderr)
        return 1
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(render(tables), encoding="utf-8")
    print(f"wrote {output}")
    return 0


def parse_output(default):
    """The --output argument of a generator: where its header goes."""
    parser = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__.splitlines()[0])
    parser.add_argument("--output", type=Path, default=default)
    return parser.parse_args().output


def main():
    output = parse_output(OUTPUT_PATH)
    mp.dps = DPS
    tables = {kind: table(kind) for kind in KINDS}
    return write_checked("gen_automatic_tables.py", output, tables, check, render)


if __name__ == "__main__":
    sys.exit(main())

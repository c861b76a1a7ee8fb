#!/usr/bin/env python3
"""Generate src/oscillatory/fourier_tables.h: the double-exponential tables for Fourier integrals.

For I = integral over y in [0, inf) of g(y) sin(y) dy (or cos(y)), the change of variable

    y = M phi(t),   phi(t) = t / (1 - exp(-E(t))),
    E(t) = 2 t + alpha (1 - exp(-t)) + beta (exp(t) - 1),

maps [0, inf) onto the t line: toward t -> -inf, phi decays double-exponentially to 0 (through
exp(-alpha exp(-t))), so an end singularity of g at 0 is harmless; toward t -> +inf,
phi(t) - t = t / expm1(E(t)) decays double-exponentially (through exp(-beta exp(t))). With the
trapezoidal step h = pi / M, the points t = k h give y = M phi(k h) -> k pi, the zeros of sin(y),
so the terms die out double-exponentially far out although g itself may decay slowly; for cos(y)
the points t = (k - 1/2) h approach the zeros (k - 1/2) pi of cos. Then

    I ~ h sum_k g(M phi(t_k)) F(M phi(t_k)) M phi'(t_k) = sum_k g(d_k) w_k,
    d_k = M phi(t_k),  w_k = pi phi'(t_k) F(M phi(t_k)),  F = sin or cos.

beta = 1/4 and alpha = beta / sqrt(1 + M log(1 + M) / (4 pi)) keep the singularities of phi
far enough from the real t axis for the discretisation error to fall like exp(-c M). The step
halves from level to level, so M doubles: M = M0 2^level. The levels do not share points.

Each table lists its entries by increasing t (and distance), from the first entry whose distance
and weight are normal doubles toward 0 to the last whose weight is at least 2^-100 of the
largest toward infinity (the terms beyond are negligible for any bounded g). Values are computed
with mpmath at high precision (arithmetic and elementary functions only) and rounded once, a
weight to two doubles (its value and the rounding error of that). Before anything is written the
tables are checked: a second evaluation at twice the precision rounds to the same doubles, the
distances increase, and the trapezoidal sums of the unrounded tables reproduce closed forms
(sin y / y and cos y / sqrt(y)).
"""

import sys
from pathlib import Path

from mpmath import mp, mpf

from gen_automatic_tables import (
    DBL_MAX,
    DBL_MIN,
    parse_output,
    require,
    to_double,
    write_checked,
)

LEVELS = 6  # M = M0, 2 M0, ..., 2^(LEVELS-1) M0
M0 = 5
BETA = mpf(1) / 4
FAR_CUT = mpf(2) ** -100  # toward infinity, relative to the table's largest weight
OUTPUT_PATH = Path(__file__).resolve().parent.parent / "src" / "oscillatory" / "fourier_tables.h"
DPS = 100  # far out the factor is near its zero: the weights there lose ~35 digits
GRIDS = ("sine", "cosine")


def alpha(m):
    return BETA / mp.sqrt(1 + m * mp.log(1 + m) / (4 * mp.pi))


def phi(t, a):
    """phi(t) and phi'(t)."""
    e1 = 2 + a + BETA
    if t == 0:
        e2 = (BETA - a) / 2
        return 1 / e1, mpf(1) / 2 - e2 / e1**2
    e = 2 * t + a * (1 - mp.exp(-t)) + BETA * (mp.exp(t) - 1)
    de = 2 + a * mp.exp(-t) + BETA * mp.exp(t)
    q = mp.exp(-e)
    return t / (1 - q), (1 - q - t * de * q) / (1 - q) ** 2


def offset(grid):
    return mpf(0) if grid == "sine" else mpf(1) / 2


def entry(level, grid, k):
    """(t, distance, weight) of grid point k at the current precision."""
    m = M0 * 2**level
    h = mp.pi / m
    t = (k - offset(grid)) * h
    p, dp = phi(t, alpha(mpf(m)))
    y = m * p
    factor = mp.sin(y) if grid == "sine" else mp.cos(y)
    return t, y, mp.pi * dp * factor


def split(w):
    """w as two doubles: its rounding, and the rounding of what that leaves."""
    high = to_double(w)
    return high, to_double(w - mpf(high))


def normal(x):
    return DBL_MIN <= abs(x) <= DBL_MAX


def table(level, grid):
    """The entries (k, t, distance, weight) of one level and grid, by increasing t."""
    rows = []
    k = 0
    while True:  # toward 0: until the distance or the weight leaves the normal doubles
        t, d, w = entry(level, grid, k)
        if not (normal(d) and normal(w)):
            break
        rows.append((k, t, d, w))
        k -= 1
    rows.reverse()
    largest = max(abs(w) for _, _, _, w in rows)
    k = 1
    while True:  # toward infinity: until the weights are negligible
        t, d, w = entry(level, grid, k)
        largest = max(largest, abs(w))
        if not abs(w) >= FAR_CUT * largest:
            break
        rows.append((k, t, d, w))
        k += 1
    return rows


def check(tables):
    with mp.workdps(2 * DPS):
        for (level, grid), rows in tables.items():
            for k, _, d, w in rows[::11]:
                _, d2, w2 = entry(level, grid, k)
                require(to_double(d2) == to_double(d) and split(w2) == split(w),
                        f"level {level} {grid} point {k} rounds differently")
    for (level, grid), rows in tables.items():
        ds = [to_double(d) for _, _, d, _ in rows]
        require(all(b > a for a, b in zip(ds, ds[1:])), f"level {level} {grid}: not increasing")
    # sin(y)/y and cos(y)/sqrt(y) on [0, inf): pi/2 and sqrt(pi/2), from M = 40 on to 1e-14.
    for (level, grid), rows in tables.items():
        if M0 * 2**level < 40:
            continue
        if grid == "sine":
            value, exact = sum(w / d for _, _, d, w in rows), mp.pi / 2
        else:
            value, exact = sum(w / mp.sqrt(d) for _, _, d, w in rows), mp.sqrt(mp.pi / 2)
        require(abs(value / exact - 1) < mpf(10) ** -14, f"level {level} {grid}: {value}")


def lower_margin(level):
    """How much further toward t = -inf level + 1 may need to reach than level: alpha shrinks."""
    m = mpf(M0 * 2**level)
    return mp.log(alpha(m) / alpha(2 * m))


def render(tables):
    out = [
        "// Generated by tools/gen_oscillatory_tables.py from mathematics; do not edit by hand.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "",
        "namespace kestrum::oscillatory {",
        "",
        "// One point of a level: y = M phi(t) (the distance from the start, in units of",
        "// 1 / frequency) and w = pi phi'(t) F(M phi(t)), F the sine or cosine: the integral of",
        "// g(y) F(y) over [0, inf) is about the sum of g(distance) w. w is weight + weight_low, the",
        "// second the rounding error of the first: where the integral is far below the sum of the",
        "// |terms|, the weights' own rounding would otherwise dominate its error.",
        "struct FourierEntry {",
        "  double distance;",
        "  double weight;",
        "  double weight_low;",
        "};",
        "",
        "// One level's grid: its entries by increasing t, t = first_t + index * step.",
        "struct FourierGrid {",
        "  const FourierEntry *entries;",
        "  int size;",
        "  double first_t;",
        "};",
        "",
        f"inline constexpr int kLevels = {LEVELS};",
        "",
        "// clang-format off",
    ]
    largest = 0
    for (level, grid), rows in tables.items():
        largest = max(largest, len(rows))
        m = M0 * 2**level
        out.append(f"// M = {m}, {grid} grid")
        out.append(f"inline constexpr FourierEntry k{grid.capitalize()}{level}[{len(rows)}] = {{")
        for _, _, d, w in rows:
            high, low = split(w)
            out.append(f"    {{{to_double(d)!r}, {high!r}, {low!r}}},")
        out.append("};")
    out.append("")
    out.append(f"inline constexpr std::size_t kLargestGrid = {largest};")
    out.append("")
    out.append("// Per level: the step h = pi / M, and how much further toward t = -inf the next")
    out.append("// level may need to reach (its alpha is smaller).")
    steps = ", ".join(repr(to_double(mp.pi / (M0 * 2**level))) for level in range(LEVELS))
    out.append(f"inline constexpr double kStep[kLevels] = {{{steps}}};")
    margins = ", ".join(repr(float(mp.nstr(lower_margin(level), 6))) for level in range(LEVELS))
    out.append(f"inline constexpr double kLowerMargin[kLevels] = {{{margins}}};")
    for grid in GRIDS:
        name = grid.capitalize()
        out.append(f"inline constexpr FourierGrid k{name}Grids[kLevels] = {{")
        for level in range(LEVELS):
            rows = tables[(level, grid)]
            first_t = to_double(rows[0][1])
            out.append(f"    {{k{name}{level}, {len(rows)}, {first_t!r}}},")
        out.append("};")
    out += ["// clang-format on", "", "}  // namespace kestrum::oscillatory", ""]
    return "\n".join(out)


def main():
    output = parse_output(OUTPUT_PATH)
    mp.dps = DPS
    tables = {(level, grid): table(level, grid) for grid in GRIDS for level in range(LEVELS)}
    return write_checked("gen_oscillatory_tables.py", output, tables, check, render)


if __name__ == "__main__":
    sys.exit(main())

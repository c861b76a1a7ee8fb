"""What the reference generators share: exact doubles, the two-part form of an exact value, its
C++ spelling, and the command line that writes a generated file.

Every generator evaluates closed forms with mpmath (arithmetic and special functions only) from
the doubles that the C++ integrands use, taken exactly; a value is written as its 40 significant
digits and as hi + lo (hi the nearest double, lo the nearest double to the remainder), so that a
test forms a true error without losing the last bits to the reference's own rounding.
"""

import argparse
import math
from pathlib import Path

from mpmath import mp, mpf
from mpmath.libmp import to_float

ROOT = Path(__file__).resolve().parent.parent
INF = math.inf


def d(value):
    """The double value exactly, as an mpf."""
    return mpf(float(value))


def limit(value):
    """A double as a C++ literal, the infinities as the battery's kInf."""
    if value == INF:
        return "kInf"
    if value == -INF:
        return "-kInf"
    return repr(value)


def split(value):
    """A real value as the two doubles hi + lo."""
    hi = to_float(value._mpf_, rnd="n")
    lo = to_float((value - mpf(hi))._mpf_, rnd="n")
    return hi, lo


def digits(value):
    """A real value to 40 significant digits ("0" for 0)."""
    return mp.nstr(value, 40, min_fixed=0, max_fixed=0) if value != 0 else "0"


def hi_lo(value):
    """A real value as the C++ hexadecimal literals of hi and lo."""
    hi, lo = split(value)
    return f"{hi.hex()}, {lo.hex()}"


def write(description, default, generate):
    """A generator's command line: writes generate()'s text to --output, by default the file at
    default (a path below the repository's root)."""
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--output", type=Path, default=ROOT / default)
    args = parser.parse_args()
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(generate(), encoding="utf-8")

"""Method 3's bisection through the Python module on NumPy integrands: the time per call, the
batches and the evaluations. Bisection sends both halves of a piece in one batch (and the first
pieces of a t-range together), so a vectorised integrand pays its per-call cost once for them.

    PYTHONPATH=build/default/python/package /usr/bin/python3 bench/python_batches.py [--repeat N]

prints one line per case. Run it with two builds of the module (one whose bisection sends one
batch per piece) to see what the larger batches save.
"""

import argparse
import math
import time

import numpy as np

import kestrum


def peak(x):
    return 1e-4 / ((x - 0.3) ** 2 + 1e-8)


def shifted_lorentz(x):
    return 1 / (1 + (x - 5) ** 2)


def kink(x):
    return np.sqrt(np.abs(x - 1 / 3))


CASES = [
    ("peak 1e-4/((x-0.3)^2+1e-8) on [0, 1]", peak, 0.0, 1.0),
    ("sqrt|x - 1/3| on [0, 1]", kink, 0.0, 1.0),
    ("1/(1+(x-5)^2) on the real line", shifted_lorentz, -math.inf, math.inf),
]


def seconds_per_call(f, a, b, repeat):
    best = math.inf
    for _ in range(repeat):
        calls = 0
        start = time.perf_counter()
        while True:
            kestrum.integrate(f, a, b, epsrel=1e-10)
            calls += 1
            elapsed = time.perf_counter() - start
            if elapsed > 0.05:
                break
        best = min(best, elapsed / calls)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    print("| case | batches | evaluations | µs per call | µs per batch |")
    print("|---|---:|---:|---:|---:|")
    for label, f, a, b in CASES:
        r = kestrum.integrate(f, a, b, epsrel=1e-10)
        seconds = seconds_per_call(f, a, b, args.repeat)
        print(f"| {label} | {r.calls} | {r.evaluations} | {seconds * 1e6:.1f} | "
              f"{seconds * 1e6 / r.calls:.2f} |")


if __name__ == "__main__":
    main()

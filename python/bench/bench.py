"""Times kestrum.integrate with a vectorised NumPy integrand against the call point by point
(vectorized=False) with the same function written with the math module, as one writes a
function of one float, and with the NumPy function itself on single floats; and against a plain
Python loop that calls the math function on the same abscissae without the library: the floor
of any caller that evaluates one point at a time.

    /usr/bin/python3 python/bench/bench.py [--quick] [--output DIR]

writes table.md, times.json and times.png into DIR, by default results/ beside this script.
"""

import argparse
import json
import math
import os
import platform
import sys
import time
import warnings

import numpy as np

import kestrum

HERE = os.path.dirname(os.path.abspath(__file__))

# (label, f, a, b, options): cheap NumPy integrands, some of about 1000 evaluations.
ADAPTIVE = {"method": "adaptive"}
EXTRAPOLATING = {"method": "extrapolating"}
AUTOMATIC = {"method": "automatic"}
INF = math.inf


def inverse_sqrt(x):
    return 1 / np.sqrt(x)


def gaussian(x):
    return np.exp(-x * x)


def kink(x):
    return np.sqrt(np.abs(x - 0.3))


def damped_cosine(x):
    return np.cos(40 * x) * np.exp(-x)


# (label, NumPy integrand, the same with the math module, a, b, options)
CASES = [
    ("sin x on [0, 200], adaptive, 21 points", np.sin, math.sin, 0.0, 200.0, ADAPTIVE),
    ("√x on [0, 1], adaptive", np.sqrt, math.sqrt, 0.0, 1.0, ADAPTIVE),
    ("sin x on [0, 200], adaptive, 61 points", np.sin, math.sin, 0.0, 200.0,
     {**ADAPTIVE, "rule_points": 61}),
    ("cos(40x)·e^−x on [0, 10], adaptive", damped_cosine,
     lambda x: math.cos(40 * x) * math.exp(-x), 0.0, 10.0, ADAPTIVE),
    ("1/√x on [0, 1], extrapolating", inverse_sqrt, lambda x: 1 / math.sqrt(x), 0.0, 1.0,
     EXTRAPOLATING),
    ("e^−x² on the real line, extrapolating", gaussian, lambda x: math.exp(-x * x), -INF, INF,
     EXTRAPOLATING),
    ("√abs(x − 0.3) on [0, 1], automatic", kink, lambda x: math.sqrt(abs(x - 0.3)), 0.0, 1.0,
     AUTOMATIC),
    ("1/√x on [0, 1], automatic", inverse_sqrt, lambda x: 1 / math.sqrt(x), 0.0, 1.0, AUTOMATIC),
    ("e^−x² on the real line, automatic", gaussian, lambda x: math.exp(-x * x), -INF, INF,
     AUTOMATIC),
    ("e^x on [0, 1], automatic", np.exp, math.exp, 0.0, 1.0, AUTOMATIC),
]


def best_times(functions, min_seconds, repeats=11):
    """The best time of each function, each repeat running every function in turn often enough
    to last min_seconds, so that a change in the machine's load touches them all alike."""
    numbers = []
    for fn in functions:
        number = 1
        while True:
            start = time.perf_counter()
            for _ in range(number):
                fn()
            if time.perf_counter() - start >= min_seconds:
                break
            number *= 2
        numbers.append(number)
    best = [math.inf] * len(functions)
    for _ in range(repeats):
        for i, (fn, number) in enumerate(zip(functions, numbers)):
            start = time.perf_counter()
            for _ in range(number):
                fn()
            best[i] = min(best[i], (time.perf_counter() - start) / number)
    return best


def measure(label, f, scalar, a, b, options, min_seconds):
    batches = []

    def recording(x):
        batches.append(x)
        return f(x)

    try:
        r = kestrum.integrate(recording, a, b, strict=True, **options)
    except ValueError as error:  # a method this build of the library does not have
        print(f"skipped: {label}: {error}", file=sys.stderr)
        return None
    abscissae = [float(x) for batch in batches for x in batch]
    # The two integrands agree, so the calls do the same work (NumPy's and the math module's
    # functions may differ in the last bit, and a call may then take another path).
    pointwise = kestrum.integrate(scalar, a, b, vectorized=False, strict=True, **options)
    assert abs(pointwise.value - r.value) <= 2 * (r.abserr + pointwise.abserr), label

    def loop():
        for x in abscissae:
            scalar(x)

    vectorised, points, numpy_points, floor = best_times(
        [
            lambda: kestrum.integrate(f, a, b, **options),
            lambda: kestrum.integrate(scalar, a, b, vectorized=False, **options),
            lambda: kestrum.integrate(f, a, b, vectorized=False, **options),
            loop,
        ],
        min_seconds,
    )
    return {
        "integral": label,
        "evaluations": r.evaluations,
        "batches": r.calls,
        "vectorised_us": vectorised * 1e6,
        "point_by_point_us": points * 1e6,
        "numpy_point_by_point_us": numpy_points * 1e6,
        "python_loop_us": floor * 1e6,
    }


def table(rows):
    lines = [
        "| integral | evaluations | batches | vectorised (µs) | math, point by point (µs) "
        "| NumPy, point by point (µs) | Python loop (µs) | math point by point / vectorised "
        "| NumPy point by point / vectorised | math point by point / loop |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for row in rows:
        lines.append(
            f"| {row['integral']} | {row['evaluations']} | {row['batches']} "
            f"| {row['vectorised_us']:.1f} | {row['point_by_point_us']:.1f} "
            f"| {row['numpy_point_by_point_us']:.1f} | {row['python_loop_us']:.1f} "
            f"| {row['point_by_point_us'] / row['vectorised_us']:.1f} "
            f"| {row['numpy_point_by_point_us'] / row['vectorised_us']:.1f} "
            f"| {row['point_by_point_us'] / row['python_loop_us']:.2f} |"
        )
    return "\n".join(lines) + "\n"


def plot(rows, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    series = [
        ("vectorised (NumPy)", "vectorised_us"),
        ("point by point (math)", "point_by_point_us"),
        ("point by point (NumPy on floats)", "numpy_point_by_point_us"),
        ("Python loop over math, no library", "python_loop_us"),
    ]
    y = np.arange(len(rows))
    height = 0.2
    fig, ax = plt.subplots(figsize=(10, 0.6 * len(rows) + 2))
    for i, (name, key) in enumerate(series):
        ax.barh(y + (i - 1.5) * height, [row[key] for row in rows], height, label=name)
    ax.set_yticks(y, [f"{row['integral']} ({row['evaluations']} evaluations)" for row in rows])
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.set_xlabel("time per integration (µs, log scale)")
    ax.set_title("kestrum.integrate: NumPy batches against one call per point", loc="right")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.15), ncol=2)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="short timings, for a smoke run")
    parser.add_argument("--output", default=os.path.join(HERE, "results"), help="results directory")
    args = parser.parse_args()
    min_seconds = 0.002 if args.quick else 0.02

    rows = [row for row in (measure(*case, min_seconds) for case in CASES) if row is not None]
    os.makedirs(args.output, exist_ok=True)
    with open(os.path.join(args.output, "table.md"), "w", encoding="utf-8") as out:
        out.write(table(rows))
    with open(os.path.join(args.output, "times.json"), "w", encoding="utf-8") as out:
        machine = {"python": sys.version.split()[0], "numpy": np.__version__}
        machine["machine"] = platform.machine()
        json.dump({"machine": machine, "rows": rows}, out, indent=2)
    plot(rows, os.path.join(args.output, "times.png"))
    sys.stdout.write(table(rows))


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("error", kestrum.IntegrationWarning)
        main()

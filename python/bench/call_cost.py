"""Where the time of one kestrum.integrate call goes, on cheap integrands: the whole call, the
extension's call alone (the package's checks and result left out) and the integrand alone on the
same batches. What remains beside f is the module's glue and the library's own work (the C++
benchmarks time the latter: tens of nanoseconds for one batch of 21).

    PYTHONPATH=build/default/python/package /usr/bin/python3 python/bench/call_cost.py
    /usr/bin/python3 python/bench/call_cost.py --module before=OLD/package --module after=NEW/package

With --module, each package directory is timed in its own interpreter, in alternation, and the
best of every round is kept, so that two builds are compared in one run under the same load.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import time


def cases():
    import numpy as np

    def square(x):
        return x * x

    def gaussian(x):
        return np.exp(-x * x)

    def three(x):
        return np.stack((np.sin(x), np.cos(x), x * x))

    def point_square(x):
        return x * x

    return [
        ("x·x on [0, 1]", square, 0.0, 1.0, {}),
        ("exp(−x²) on the real line", gaussian, -math.inf, math.inf, {}),
        ("(sin x, cos x, x·x) on [0, 1], shape (3, n)", three, 0.0, 1.0, {}),
        ("x·x on [0, 1], vectorized=False", point_square, 0.0, 1.0, {"vectorized": False}),
    ]


def best(fn, seconds=0.2, repeats=5):
    """The best time of one call of fn, over repeats runs of about seconds each."""
    number = 1
    while True:
        start = time.perf_counter()
        for _ in range(number):
            fn()
        if time.perf_counter() - start > seconds / repeats:
            break
        number *= 2
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        times.append((time.perf_counter() - start) / number)
    return min(times)


def measure():
    """{label: [whole call, extension alone, f alone] in µs, plus calls and evaluations}."""
    import numpy as np

    import kestrum
    from kestrum import _kestrum

    out = {}
    for label, f, a, b, options in cases():
        batches = []
        vectorized = options.get("vectorized", True)

        def recording(x, f=f):
            batches.append(np.array(x))
            return f(x)

        extension = []
        real = _kestrum.integrate

        def captured(*arguments):
            extension.append(arguments)
            return real(*arguments)

        _kestrum.integrate = captured
        try:
            result = kestrum.integrate(recording, a, b, **options)
        finally:
            _kestrum.integrate = real
        arguments = (f,) + extension[0][1:]
        if vectorized:
            def alone():
                for x in batches:
                    f(x)
        else:
            points = [float(x) for x in batches]

            def alone():
                for x in points:
                    f(x)
        whole = best(lambda: kestrum.integrate(f, a, b, **options))
        inner = best(lambda: real(*arguments))
        out[label] = {"us": [whole * 1e6, inner * 1e6, best(alone) * 1e6],
                      "calls": result.calls, "evaluations": result.evaluations}
    return out


def table(runs, names):
    """One row per case and build: the whole call, and its parts: the package's checks and
    result (whole − extension), the extension and the library beside f (extension − f), and f."""
    rows = ["| case | calls | evaluations | build | whole call (µs) | package (µs) | "
            "extension and library (µs) | f alone (µs) |",
            "|---|---:|---:|---|---:|---:|---:|---:|"]
    for label, first in runs[0].items():
        for name, run in zip(names, runs):
            whole, inner, alone = run[label]["us"]
            rows.append(f"| {label} | {first['calls']} | {first['evaluations']} | {name} | "
                        f"{whole:.2f} | {whole - inner:.2f} | {inner - alone:.2f} | "
                        f"{alone:.2f} |")
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module", action="append", default=[],
                        help="NAME=DIR, a package directory to time (repeat to compare builds)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--json", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.json or not args.module:
        runs = [measure()]
        if args.json:
            json.dump(runs[0], sys.stdout)
            return
        print(table(runs, ["this build"]))
        return
    modules = [m.split("=", 1) if "=" in m else (m, m) for m in args.module]
    runs = [None] * len(modules)
    for _ in range(args.rounds):
        for i, (_, path) in enumerate(modules):
            env = dict(os.environ, PYTHONPATH=os.path.abspath(path))
            got = json.loads(subprocess.run([sys.executable, __file__, "--json"], env=env,
                                            check=True, capture_output=True, text=True).stdout)
            if runs[i] is None:
                runs[i] = got
            else:
                for label, row in got.items():
                    runs[i][label]["us"] = [min(u, v) for u, v in zip(runs[i][label]["us"],
                                                                      row["us"])]
    print(table(runs, [name for name, _ in modules]))


if __name__ == "__main__":
    main()

"""Families against a Python loop of single calls with the same vectorised integrand, in the
same run: 10^4 Gaussians e^(-a x^2) over the real line, a log-spaced in [0.1, 10], epsrel 1e-12,
10^5 powers x^p on [0, 1], p evenly in [-0.9, 5] (10^4 of them in the loop, scaled), and 10^4
Fourier integrals sin(w x)/(1 + x) on [0, inf), w log-spaced in [1, 1000], with the oscillating
factor, at the default batch size and at others. Every run first checks that the family's
values, estimates, statuses and evaluations equal the loop's, bit for bit.

    /usr/bin/python3 python/bench/family_bench.py [--quick] [--output DIR]

writes family.md, family.json and family.png into DIR, by default results/ beside this script.
"""

import argparse
import json
import math
import os
import platform
import time

import numpy as np

import kestrum

HERE = os.path.dirname(os.path.abspath(__file__))


def gaussian(x, a):
    return np.exp(-a * x * x)


def power(x, p):
    return x ** p


def decay(x):
    return 1 / (1 + x)


# (label, f, a, b, parameters, epsrel, integrals in the loop, oscillation): the parameters are
# f's argument, or with an oscillation each integral's frequency.
def sweeps(quick):
    scale = 10 if quick else 1
    return [
        ("e^(-a x^2) on (-inf, inf), 10^4 a in [0.1, 10], epsrel 1e-12", gaussian, -np.inf,
         np.inf, np.logspace(-1, 1, 10_000 // scale), 1e-12, 10_000 // scale, None),
        ("x^p on [0, 1], 10^5 p in [-0.9, 5], epsrel 1e-10", power, 0.0, 1.0,
         np.linspace(-0.9, 5.0, 100_000 // scale), 1e-10, 10_000 // scale, None),
        ("sin(w x)/(1 + x) on [0, inf), 10^4 w in [1, 1000], epsrel 1e-12", decay, 0.0, np.inf,
         np.logspace(0, 3, 10_000 // scale), 1e-12, 10_000 // scale, "sin"),
    ]


def timed(run):
    start = time.perf_counter()
    out = run()
    return time.perf_counter() - start, out


def timing(f):
    """f, and the seconds spent inside its calls so far (a list of one number)."""
    spent = [0.0]

    def timed_f(*args):
        start = time.perf_counter()
        try:
            return f(*args)
        finally:
            spent[0] += time.perf_counter() - start
    return timed_f, spent


def measure(label, f, a, b, params, epsrel, looped, oscillation, repeats, batch_sizes):
    """The loop and the family at each batch size, in alternating rounds, the best of each; and,
    in a run of its own, the family's time inside f (the rest is the library's and the module's).
    """
    step = len(params) // looped
    sample = params[::step][:looped]

    def given(p):  # the parameter, as f's argument or as the frequency
        return {"oscillation": oscillation, "frequency": p} if oscillation else {"args": (p,)}

    def loop():
        return [kestrum.integrate(f, a, b, epsrel=epsrel, **given(p)) for p in sample]

    def family(batch_size, g=f):
        return lambda: kestrum.integrate(g, a, b, epsrel=epsrel, batch_size=batch_size,
                                         **given(params))

    loop_seconds, families = math.inf, [(math.inf, None)] * len(batch_sizes)
    in_f = [math.inf] * len(batch_sizes)
    for _ in range(repeats):
        seconds, singles = timed(loop)
        loop_seconds = min(loop_seconds, seconds * len(params) / len(sample))
        for i, batch_size in enumerate(batch_sizes):
            seconds, r = timed(family(batch_size))
            families[i] = (min(families[i][0], seconds), r)
            timed_f, spent = timing(f)
            family(batch_size, timed_f)()
            in_f[i] = min(in_f[i], spent[0])
    row = {"family": label, "integrals": len(params), "loop_seconds": loop_seconds,
           "loop_calls": sum(s.calls for s in singles) * len(params) / len(sample),
           "by_batch_size": []}
    for batch_size, (seconds, r), f_seconds in zip(batch_sizes, families, in_f):
        picked = r.value[::step][:looped]
        if (picked.tobytes() != np.array([s.value for s in singles]).tobytes()
                or list(r.evaluations[::step][:looped]) != [s.evaluations for s in singles]
                or list(r.status[::step][:looped]) != [s.status for s in singles]):
            raise SystemExit(f"{label}: the family differs from its single calls")
        row["by_batch_size"].append({
            "batch_size": batch_size or kestrum._family.DEFAULT_BATCH, "seconds": seconds,
            "f_seconds": f_seconds,
            "calls": r.calls, "evaluations": int(r.evaluations.sum()),
            "speedup": loop_seconds / seconds, "calls_ratio": r.calls / row["loop_calls"]})
    return row


def write(rows, output):
    os.makedirs(output, exist_ok=True)
    with open(os.path.join(output, "family.json"), "w") as out:
        json.dump({"machine": platform.processor() or platform.machine(), "rows": rows}, out,
                  indent=1)
    lines = ["| family | batch size | family | of it in f | loop of single calls | speedup "
             "| calls: family / loop |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for row in rows:
        for b in row["by_batch_size"]:
            lines.append(f"| {row['family']} | {b['batch_size']} | {b['seconds'] * 1e3:.0f} ms "
                         f"| {b['f_seconds'] * 1e3:.1f} ms "
                         f"| {row['loop_seconds'] * 1e3:.0f} ms | {b['speedup']:.1f} "
                         f"| {b['calls']} / {row['loop_calls']:.0f} (1/{1 / b['calls_ratio']:.0f}) |")
    with open(os.path.join(output, "family.md"), "w") as out:
        out.write("\n".join(lines) + "\n")
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return
    figure, axes = plt.subplots(1, len(rows), figsize=(5 * len(rows), 3.5))
    for axis, row in zip(np.atleast_1d(axes), rows):
        points = sorted((b["batch_size"], b["seconds"] * 1e3) for b in row["by_batch_size"])
        axis.semilogx(*zip(*points), "o-", label="one family")
        axis.axhline(row["loop_seconds"] * 1e3, color="gray", ls="--", label="loop of single calls")
        axis.set_xlabel("batch size (abscissae per call of f)")
        axis.set_ylabel("ms")
        axis.set_title(row["family"], fontsize=8)
        axis.set_ylim(bottom=0)
        axis.legend(fontsize=8)
    figure.tight_layout()
    figure.savefig(os.path.join(output, "family.png"), dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="a tenth of the integrals, once")
    parser.add_argument("--output", default=os.path.join(HERE, "results"))
    options = parser.parse_args()
    repeats = 1 if options.quick else 5
    rows = [measure(*sweep, repeats, [None, 1024, 16384]) for sweep in sweeps(options.quick)]
    write(rows, options.output)
    for row in rows:
        for b in row["by_batch_size"]:
            print(f"{row['family']}: batch {b['batch_size']}: {b['seconds']:.3f} s "
                  f"({b['f_seconds']:.3f} s in f) against "
                  f"{row['loop_seconds']:.3f} s ({b['speedup']:.1f} times), {b['calls']} calls "
                  f"against {row['loop_calls']:.0f}")


if __name__ == "__main__":
    main()

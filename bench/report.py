#!/usr/bin/env python3
"""Turns the benchmark binary's JSON output into the tables of bench/README.md and the plot of
time per bisection against the number of subintervals.

    python3 bench/report.py RESULTS.json TABLES.md PLOT.svg [BEFORE.json]

With repetitions the medians are used; without, the single runs. BEFORE.json, the same
benchmarks run against an older build of the library, adds a table of before against after.
Plain python3, no packages.
"""
import json
import math
import sys


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    has_medians = any(b.get("aggregate_name") == "median" for b in data["benchmarks"])
    for b in data["benchmarks"]:
        if has_medians and b.get("aggregate_name") != "median":
            continue
        if not has_medians and b.get("run_type") == "aggregate":
            continue
        name = b["run_name"].removesuffix("/manual_time")
        runs[name] = b
    return data["context"], runs, has_medians


def order(name):
    """Sorts runs by method, rule, integrand (exact ones first, then by omega) and size."""
    key = []
    for part in name.split("/"):
        head, _, tail = part.partition(":")
        number = tail or part.removeprefix("r").removeprefix("sin_w").removeprefix("m")
        try:
            key.append((1, float(number), ""))
        except ValueError:
            key.append((0 if part in ("square", "sine") else 2, 0.0, part))
    return key


def sorted_runs(runs, prefix):
    return [(n, runs[n]) for n in sorted(runs, key=order) if n.startswith(prefix + "/")]


def fmt(x, digits=3):
    if x >= 100:
        return f"{x:.0f}"
    return f"{x:.{digits}g}"


def ratio_table(runs, group="ratio"):
    lines = [
        "| method | rule | integrand | subintervals (leaves) | abscissae per call | library ns/abscissa "
        "| floor ns/abscissa | library / floor |",
        "|---|---|---|---:|---:|---:|---:|---:|",
    ]
    for name, b in sorted_runs(runs, group):
        parts = name.split("/")
        method = parts[1]
        if method == "m3":
            continue  # in the table of method 3's phases
        if method == "m0":
            rule = "21/43/87"
            integrand = parts[2]
            stages = parts[3].split(":")[1]
            pieces = f"1, {stages} stage" + ("s" if stages != "1" else "")
        elif method == "m1":
            rule = parts[2].removeprefix("r")
            integrand = parts[3]
            pieces = f"{b['subintervals']:.0f}"
        else:
            rule = "21"
            integrand = parts[2]
            pieces = f"{b['subintervals']:.0f}"
        lines.append(
            f"| {method[1]} | {rule} | {integrand.replace('_w', '(ω x), ω=')} | {pieces} "
            f"| {b['points']:.0f} | {fmt(b['library_ns_per_point'])} "
            f"| {fmt(b['floor_ns_per_point'])} | **{b['ratio']:.2f}** |"
        )
    return "\n".join(lines)


def automatic_table(runs):
    """Method 3 against its floor, one row per phase and range class."""
    lines = [
        "| phase | range | integrand | batches | of them bisection's | largest batch "
        "| abscissae per call | library ns/abscissa | floor ns/abscissa | library / floor |",
        "|---|---|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for name, b in sorted_runs(runs, "ratio/m3"):
        parts = name.split("/")[2:]
        phase, rest = parts[0], parts[1:]
        where = rest[0].replace("_", " ") if len(rest) > 1 else "finite"
        integrand = rest[-1].replace("_", " ")
        lines.append(
            f"| {phase} | {where} | {integrand} | {b['batches']:.0f} | {b['bisection_batches']:.0f} "
            f"| {b['largest_batch']:.0f} | {b['points']:.0f} | {fmt(b['library_ns_per_point'])} "
            f"| {fmt(b['floor_ns_per_point'])} | **{b['ratio']:.2f}** |"
        )
    return "\n".join(lines)


def against_method_2_table(runs):
    """Method 3 and method 2 on the same call, timed in alternation."""
    lines = [
        "| integrand | method 3 abscissae | method 2 abscissae | method 3 ns/abscissa "
        "| method 2 ns/abscissa | method 3 / method 2 per abscissa | method 3 / method 2 per call |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for name, b in sorted_runs(runs, "m3_over_m2"):
        lines.append(
            f"| {name.split('/')[1].replace('_', ' ')} | {b['m3_points']:.0f} | {b['m2_points']:.0f} "
            f"| {fmt(b['m3_ns_per_point'])} | {fmt(b['m2_ns_per_point'])} "
            f"| **{b['ratio_per_point']:.2f}** | {b['m3_ns_per_call'] / b['m2_ns_per_call']:.2f} |"
        )
    return "\n".join(lines)


def scaling_rows(runs, method):
    rows = []
    for name, b in runs.items():
        if name.startswith(f"scaling/{method}/"):
            rows.append(b)
    rows.sort(key=lambda b: b["subintervals"])
    return rows


def scaling_table(runs):
    lines = [
        "| method | subintervals (leaves) | bisections | library ns/bisection "
        "| floor ns/bisection | driver ns/bisection | library / floor "
        "| work area bytes per subinterval |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for method in ("m1", "m2"):
        for b in scaling_rows(runs, method):
            lib = b["library_ns_per_bisection"]
            flo = b["floor_ns_per_bisection"]
            lines.append(
                f"| {method[1]} | {b['subintervals']:.0f} | {b['bisections']:.0f} | {lib:.0f} "
                f"| {flo:.0f} | {lib - flo:.0f} | {b['ratio']:.2f} "
                f"| {b['area_bytes_per_subinterval']:.0f} |"
            )
    return "\n".join(lines)


def batch_table(runs):
    groups = {}
    for name, b in sorted_runs(runs, "batch"):
        parts = name.split("/")
        groups.setdefault(parts[2], {})[parts[4]] = b
    lines = [
        "| rule | subintervals | integrand callback | ns per call | ns/abscissa "
        "| relative to vectorised |",
        "|---|---:|---|---:|---:|---:|",
    ]
    for rule, variants in groups.items():
        base = variants["vectorised"]["real_time"] / variants["vectorised"]["points"]
        for label in ("vectorised", "scalar", "per_point"):
            b = variants[label]
            per_point = b["real_time"] / b["points"]
            lines.append(
                f"| {rule.removeprefix('r')} | {b['subintervals']:.0f} | {label.replace('_', '-')} "
                f"| {b['real_time']:.0f} | {per_point:.2f} | {per_point / base:.2f} |"
            )
    return "\n".join(lines)


def work_area_table(runs):
    lines = [
        "| method | integrand | subintervals (leaves) | interval_limit | own area bytes | own ns/call "
        "| caller's area ns/call | own / caller |",
        "|---|---|---:|---:|---:|---:|---:|---:|",
    ]
    for name, b in sorted_runs(runs, "work_area"):
        parts = name.split("/")
        limit = parts[3].split(":")[1]
        lines.append(
            f"| {parts[1][1]} | {parts[2].replace('_w', '(ω x), ω=')} | {b['subintervals']:.0f} "
            f"| {limit} | {b['area_bytes']:.0f} | {b['own_ns_per_call']:.0f} "
            f"| {b['caller_ns_per_call']:.0f} | **{b['ratio']:.2f}** |"
        )
    return "\n".join(lines)


def comparison_table(before, after):
    lines = [
        "| benchmark | library ns/abscissa before | after | after / before "
        "| library / floor before | after |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for prefix in ("ratio", "scaling"):
        for name, b in sorted_runs(after, prefix):
            a = before.get(name)
            if a is None:
                continue
            old, new = a["library_ns_per_point"], b["library_ns_per_point"]
            lines.append(
                f"| `{name}` | {fmt(old)} | {fmt(new)} | {new / old:.2f} "
                f"| {a['ratio']:.2f} | {b['ratio']:.2f} |"
            )
    return "\n".join(lines)


def machine(context, has_medians):
    caches = ", ".join(
        f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
        + (f" ×{context['num_cpus'] // c['num_sharing']}" if c.get("num_sharing", 0) > 1 else "")
        for c in context.get("caches", [])
    )
    load = ", ".join(f"{x:.2f}" for x in context.get("load_avg", []))
    how = "medians of the repetitions" if has_medians else "single runs"
    return (
        f"- Run {context['date']}, {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz; "
        f"caches: {caches}.\n"
        f"- Load average at the start: {load}. Figures are {how}."
    )


# ----- the plot -----------------------------------------------------------------------------

WIDTH, HEIGHT = 900, 380
PANEL_W, PANEL_H = 360, 270
MARGIN_L, MARGIN_T = 70, 50
COLOURS = {"m1": "#1f77b4", "m2": "#d62728"}


def panel(x0, title, series, y_label):
    """One log-x panel; series is a list of (label, colour, dash, [(n, y)])."""
    out = []
    ns = [n for _, _, _, pts in series for n, _ in pts]
    ys = [y for _, _, _, pts in series for _, y in pts]
    # Whole decades, except that a last point just past one does not open another.
    lx0 = math.floor(math.log10(min(ns)))
    lx1 = max(math.ceil(math.log10(max(ns)) - 0.05), math.log10(max(ns)))
    y1 = max(ys) * 1.1
    step = 10 ** math.floor(math.log10(y1 / 4))
    step *= 5 if y1 / step > 20 else 2 if y1 / step > 8 else 1
    y1 = math.ceil(y1 / step) * step

    def px(n):
        return x0 + (math.log10(n) - lx0) / (lx1 - lx0) * PANEL_W

    def py(y):
        return MARGIN_T + PANEL_H - y / y1 * PANEL_H

    out.append(f'<text x="{x0 + PANEL_W / 2}" y="{MARGIN_T - 18}" text-anchor="middle" '
               f'font-weight="bold">{title}</text>')
    out.append(f'<rect x="{x0}" y="{MARGIN_T}" width="{PANEL_W}" height="{PANEL_H}" '
               'fill="none" stroke="#444"/>')
    for e in range(lx0, math.floor(lx1) + 1):
        x = px(10 ** e)
        out.append(f'<line x1="{x}" y1="{MARGIN_T}" x2="{x}" y2="{MARGIN_T + PANEL_H}" '
                   'stroke="#ddd"/>')
        out.append(f'<text x="{x}" y="{MARGIN_T + PANEL_H + 16}" text-anchor="middle">'
                   f'10<tspan dy="-6" font-size="9">{e}</tspan></text>')
    y = 0.0
    while y <= y1 + 1e-9:
        yy = py(y)
        out.append(f'<line x1="{x0}" y1="{yy}" x2="{x0 + PANEL_W}" y2="{yy}" stroke="#eee"/>')
        out.append(f'<text x="{x0 - 6}" y="{yy + 4}" text-anchor="end">{y:g}</text>')
        y += step
    out.append(f'<text x="{x0 + PANEL_W / 2}" y="{MARGIN_T + PANEL_H + 36}" '
               'text-anchor="middle">subintervals (method 1) or leaves (method 2)</text>')
    out.append(f'<text transform="translate({x0 - 48},{MARGIN_T + PANEL_H / 2}) rotate(-90)" '
               f'text-anchor="middle">{y_label}</text>')
    legend_y = MARGIN_T + 14
    for label, colour, dash, pts in series:
        path = " ".join(f"{px(n):.1f},{py(v):.1f}" for n, v in pts)
        out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2" '
                   f'stroke-dasharray="{dash}"/>')
        if not dash.startswith("1"):
            for n, v in pts:
                out.append(f'<circle cx="{px(n):.1f}" cy="{py(v):.1f}" r="3" fill="{colour}"/>')
        out.append(f'<line x1="{x0 + 10}" y1="{legend_y}" x2="{x0 + 34}" y2="{legend_y}" '
                   f'stroke="{colour}" stroke-width="2" stroke-dasharray="{dash}"/>')
        out.append(f'<text x="{x0 + 40}" y="{legend_y + 4}">{label}</text>')
        legend_y += 16
    return out


def plot(runs, path):
    left, right = [], []
    for method, name in (("m1", "method 1"), ("m2", "method 2")):
        rows = scaling_rows(runs, method)
        if not rows:
            continue
        colour = COLOURS[method]
        lib = [(b["subintervals"], b["library_ns_per_bisection"]) for b in rows]
        flo = [(b["subintervals"], b["floor_ns_per_bisection"]) for b in rows]
        drv = [(n, l - f) for (n, l), (_, f) in zip(lib, flo)]
        left.append((f"{name}, library", colour, "none", lib))
        left.append((f"{name}, floor", colour, "6,4", flo))
        right.append((f"{name}, library − floor", colour, "none", drv))
        # A guide proportional to log n through the point at about 10^3.
        anchor_n, anchor_y = min(drv, key=lambda p: abs(math.log10(p[0]) - 3))
        guide = [(n, anchor_y * math.log(n) / math.log(anchor_n)) for n, _ in drv]
        right.append((f"∝ log n through {name} at 10³", colour, "1,3", guide))
    if not left:
        return
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
        f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="11">',
        '<rect width="100%" height="100%" fill="white"/>',
    ]
    out += panel(MARGIN_L, "Time per bisection", left, "ns per bisection")
    out += panel(MARGIN_L + PANEL_W + 100, "What the driver adds per bisection", right,
                 "ns per bisection")
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    context, runs, has_medians = load(sys.argv[1])
    sections = [
        "### Machine\n\n" + machine(context, has_medians),
        "### Library against the floor\n\n" + ratio_table(runs),
        "### Cheap calls without a work area\n\n" + ratio_table(runs, "cheap"),
        "### Scaling with the number of subintervals\n\n" + scaling_table(runs),
        "### Batch against per-point evaluation\n\n" + batch_table(runs),
        "### The library's own work area against a caller's\n\n" + work_area_table(runs),
        "### Method 3 against its floor, by phase and range\n\n" + automatic_table(runs),
        "### Method 3 against method 2, exp(-x^2) on the real line\n\n"
        + against_method_2_table(runs),
    ]
    if len(sys.argv) == 5:
        _, before, _ = load(sys.argv[4])
        sections.append("### Before and after the tuning\n\n" + comparison_table(before, runs))
    with open(sys.argv[2], "w") as f:
        f.write("\n\n".join(sections) + "\n")
    plot(runs, sys.argv[3])


if __name__ == "__main__":
    main()

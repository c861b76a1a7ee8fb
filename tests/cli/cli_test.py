"""Runs the kestrum command-line tool on good and bad input and checks what it prints and draws.

Usage: cli_test.py TOOL GROUP, where GROUP is one of the functions listed in GROUPS.
"""

import json
import math
import os
import re
import shlex
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
LIGHTEST, DARKEST = "#fff5eb", "#d94801"  # the ends of the shade scale
PLOT = (80, 770)  # the plot's left and right edge on the page
TOOL = None
failures = []


def run(*args):
    done = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def text_fields(stdout):
    """The 'name value' lines of the text output, without the trace."""
    fields = {}
    for line in stdout.splitlines():
        if not line.startswith("batch "):
            name, _, value = line.partition(" ")
            fields[name] = value.strip()
    return fields


def run_json(*args):
    code, out, err = run("--json", *args)
    check(err == "", f"{args}: nothing on stderr, got {err!r}")
    return code, json.loads(out)


def results():
    """Values against closed forms, statuses, exit codes and the batch counts of each method."""
    cases = [
        # args, exact value, status, exit code
        (["x^2", "0", "1", "-m", "nonadaptive"], 1 / 3, "KESTRUM_OK", 0),
        (["sqrt(x)*ln(x)", "0", "1", "--method", "adaptive", "--rule", "41"], -4 / 9,
         "KESTRUM_OK", 0),
        (["exp(-x^2)", "-inf", "inf"], math.sqrt(math.pi), "KESTRUM_OK", 0),
        (["1/(1+x^2)", "0", "+inf", "--method=extrapolating"], math.pi / 2, "KESTRUM_OK", 0),
        (["e^x", "1", "0", "-m", "0"], 1 - math.e, "KESTRUM_OK", 0),
        (["sin(x)*x", "0", "3", "-m", "1", "--epsabs", "1e-3", "--epsrel", "0"],
         math.sin(3) - 3 * math.cos(3), "KESTRUM_OK", 0),
        # a jump at 1/3 that bisection never lands on: the limit of 4 subintervals is reached
        (["x < 1/3 ? 0 : 1", "0", "1", "-m", "1", "--limit", "4"], 2 / 3, "KESTRUM_LIMIT_REACHED",
         1),
        # limits are constant expressions in the expression's language; -r 0 is the 21-point rule
        (["sin(x)", "0", "pi", "-m", "1", "-r", "0"], 2, "KESTRUM_OK", 0),
        (["cos(x)", "-pi/2", "pi/2", "-m", "0"], 2, "KESTRUM_OK", 0),
        (["x", "1/3", "2*e", "-m", "0"], (4 * math.e ** 2 - 1 / 9) / 2, "KESTRUM_OK", 0),
        (["pow(x, 3)", "0", "2", "-m", "1"], 4, "KESTRUM_OK", 0),
        (["exp(-x)", "0", "+inf"], 1, "KESTRUM_OK", 0),
    ]
    for args, exact, status, exit_code in cases:
        code, out, err = run(*args)
        check(code == exit_code, f"{args}: exit code {code}, expected {exit_code} ({err.strip()})")
        if exit_code == 2:
            continue
        fields = text_fields(out)
        check(fields.get("status", "").startswith(status + ": "), f"{args}: status {fields}")
        value, abserr = float(fields["value"]), float(fields["abserr"])
        tolerance = 1e-9 if status == "KESTRUM_OK" else 0.05
        check(abs(value - exact) <= tolerance * max(1, abs(exact)),
              f"{args}: value {value}, exact {exact}")
        check(abserr >= 0, f"{args}: abserr {abserr}")

        calls, evaluations = int(fields["calls"]), int(fields["evaluations"])
        intervals = int(fields["intervals"])
        method = args[args.index("-m") + 1] if "-m" in args else "3"
        if method in ("0", "nonadaptive"):
            check(evaluations in (21, 43, 87) and calls == [21, 43, 87].index(evaluations) + 1,
                  f"{args}: method 0 made {calls} calls, {evaluations} evaluations")
        elif method in ("1", "adaptive"):
            rule = int(args[args.index("--rule") + 1]) if "--rule" in args else 21
            check(evaluations == rule * calls and intervals == (calls + 1) // 2,
                  f"{args}: method 1 made {calls} calls of {evaluations} points, {intervals} "
                  "intervals")
        elif method in ("2", "extrapolating"):
            check(0 < intervals <= calls, f"{args}: {intervals} leaves from {calls} calls")
        else:
            # The whole range counts when the first application or the levels ended the call.
            check(1 <= intervals <= calls, f"{args}: {intervals} pieces from {calls} calls")

    # Reversing the limits negates the value exactly for methods 0 and 2.
    for method in ("0", "2"):
        forward = text_fields(run("cos(3*x)", "0", "2", "-m", method)[1])
        backward = text_fields(run("cos(3*x)", "2", "0", "-m", method)[1])
        check(float(backward["value"]) == -float(forward["value"]),
              f"method {method}: reversed limits give {backward['value']} vs {forward['value']}")

    # The default method's two statuses that question the integral itself, with exit codes of
    # their own; an odd integrand over a symmetric range is 0 and meets the tolerance.
    for args, status, exit_code in [(["1/x", "1", "inf"], "KESTRUM_DIVERGENT", 4),
                                    (["x > 0.5 ? 0/0 : 1", "0", "1"], "KESTRUM_NOT_FINITE", 3),
                                    (["x", "0", "1e200"], "KESTRUM_OVERFLOW", 5),
                                    (["x", "-1", "1"], "KESTRUM_OK", 0)]:
        code, out, _ = run(*args)
        fields = text_fields(out)
        check(code == exit_code and fields.get("status", "").startswith(status + ": "),
              f"{args}: exit code {code}, status {fields.get('status')}")

    # Cancellation: the tolerance is missed on an integral of 0, and the note names --epsabs,
    # which then meets it.
    code, out, _ = run("sin(x)", "0", "2*pi", "-m", "1")
    note = text_fields(out).get("note", "")
    check(code == 1 and "--epsabs" in note and "cancellation" in note,
          f"cancellation note: exit code {code}, note {note!r}")
    code, out, _ = run("sin(x)", "0", "2*pi", "-m", "1", "--epsabs", "1e-12")
    check(code == 0 and "note" not in text_fields(out), f"--epsabs meets it: exit code {code}")
    # No note when nothing cancels: a missed tolerance on a value that is not small, and a positive
    # integrand whose value is far below the integral of |f| (a peak the call missed, exit code 1),
    # where --epsabs would not help.
    for args in (["x < 1/3 ? 0 : 1", "0", "1", "-m", "1", "--limit", "4"],
                 ["exp(-(x-1e4)^2)", "0", "inf"]):
        code, out, _ = run(*args)
        check(code == 1 and "note" not in text_fields(out), f"{args}: a note when nothing cancels")

    # Options after the arguments, the '=' form, and an expression after --.
    check(run("x", "0", "1", "--epsrel=1e-8", "-m", "0")[0] == 0, "options after the arguments")
    code, out, _ = run("-m", "0", "--", "-x^2", "0", "1")
    check(code == 0 and abs(float(text_fields(out)["value"]) + 1 / 3) < 1e-15,
          "expression after --")


def language():
    """C's functions by their names, gamma as the Gamma function, and ** as a synonym of ^."""
    # The integral of 1 from 0 to a limit is the limit, so each function is checked in a limit
    # against Python's math module.
    limits = [
        ("floor(2.7)", 2), ("floor(-2.5)", -3), ("ceil(2.2)", 3), ("trunc(-2.7)", -2),
        ("fabs(-3.5)", 3.5), ("fmod(7.5, 2)", 1.5), ("hypot(3, 4)", 5), ("cbrt(-27)", -3),
        ("expm1(1e-9)", math.expm1(1e-9)), ("log1p(1e-9)", math.log1p(1e-9)),
        ("erf(0.5)", math.erf(0.5)), ("erfc(0.5)", math.erfc(0.5)), ("gamma(5)", 24),
        ("gamma(0.5)", math.sqrt(math.pi)), ("lgamma(10)", math.log(362880)),
        ("2**3**2", 512), ("-2**2", -4), ("2*3**2", 18), ("2**-1", 0.5),
    ]
    for limit, exact in limits:
        code, doc = run_json("1", "0", limit, "-m", "0")
        check(code == 0 and abs(doc["value"] - exact) <= 1e-14 * abs(exact),
              f"limit {limit}: {doc.get('value')}, expected {exact}")
    # In the integrand, ** is ^ to the bit.
    for expression, caret in [("x**2", "x^2"), ("2**x**0.5", "2^x^0.5"), ("1-x**3", "1-x^3")]:
        power = run_json(expression, "0", "2")[1]
        check(power["value"] == run_json(caret, "0", "2")[1]["value"],
              f"{expression}: {power['value']}")
    # Gamma(x + 1) = x Gamma(x) between the integers, too.
    code, doc = run_json("gamma(x+1)/gamma(x)", "1", "3")
    check(code == 0 and abs(doc["value"] - 4) < 1e-9, f"gamma in the integrand: {doc}")
    # Infinite limits by name, with or without a sign and blanks.
    for a, b in [("0", "inf"), ("0", " +inf"), ("-inf ", "0")]:
        code, doc = run_json("exp(-abs(x))", a, b)
        check(code == 0 and abs(doc["value"] - 1) < 1e-9, f"[{a}, {b}]: {doc}")


def json_output():
    """The JSON object carries the settings and the same results as the text output."""
    code, doc = run_json("x^3", "-1", "2", "-m", "adaptive", "-r", "15", "--limit", "7")
    check(code == 0, "json exit code")
    expected = {"expression": "x^3", "a": -1, "b": 2, "method": "adaptive", "rule_points": 15,
                "epsabs": 0, "epsrel": 1e-10, "interval_limit": 7, "status": "KESTRUM_OK",
                "status_code": 0}
    for key, value in expected.items():
        check(doc.get(key) == value, f"json {key} = {doc.get(key)!r}, expected {value!r}")
    check(abs(doc["value"] - 3.75) < 1e-14, f"json value {doc['value']}")
    check("batches" not in doc and "svg" not in doc, "no batches or svg without their options")
    text = text_fields(run("x^3", "-1", "2", "-m", "adaptive", "-r", "15", "--limit", "7")[1])
    check(repr(doc["value"]) == repr(float(text["value"])), "json and text give the same value")
    check(doc["calls"] == int(text["calls"]) and doc["evaluations"] == int(text["evaluations"]),
          "json and text give the same counts")

    # The rule actually used: 0 selects 21, and the methods without a rule choice give null.
    for args, rule in [(["-m", "1", "-r", "0"], 21), (["-m", "1"], 21), (["-m", "0"], None),
                       (["-m", "2"], None)]:
        _, doc = run_json("x", "0", "1", *args)
        check(doc["rule_points"] == rule, f"{args}: rule_points {doc['rule_points']!r}")

    # The cancellation note is a member too.
    code, doc = run_json("sin(x)", "0", "2*pi", "-m", "1")
    check(code == 1 and "--epsabs" in doc.get("note", ""), f"json note {doc.get('note')!r}")

    # A refused command line is a JSON object too, with the same exit code and no stderr.
    for args, named in [(["x", "0", "1", "-r", "20"], "'20'"), (["x^", "0", "1"], "x^"),
                        (["x", "0"], "two limits")]:
        code, out, err = run(*args, "--json")
        doc = json.loads(out)
        check(code == 2 and doc["exit_code"] == 2 and named in doc["error"] and err == "",
              f"{args}: JSON error {doc!r}, exit code {code}, stderr {err!r}")

    # Infinite limits are written as strings; JSON has no infinities.
    _, doc = run_json("exp(-x)", "0", "inf")
    check(doc["a"] == 0 and doc["b"] == "inf", f"infinite limit written as {doc['b']!r}")
    check(abs(doc["value"] - 1) < 1e-9, f"integral of exp(-x) over [0, inf): {doc['value']}")
    # A quote or backslash in a file name stays valid JSON.
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, 'say "\\x".svg')
        code, doc = run_json("x", "0", "1", "-m", "0", "--svg", path)
        check(code == 0 and doc["svg"] == path, f"svg member {doc.get('svg')!r}")


def trace():
    """--trace lists every batch: as many as calls, as many points as evaluations."""
    args = ["sqrt(x)", "0", "4", "-m", "1", "-r", "31"]
    code, out, _ = run("--trace", *args)
    lines = [line for line in out.splitlines() if line.startswith("batch ")]
    fields = text_fields(out)
    check(code == 0 and len(lines) == int(fields["calls"]) > 1, f"{len(lines)} trace lines")
    points = 0
    for index, line in enumerate(lines, start=1):
        head, _, rest = line.partition(": ")
        count, _, bounds = rest.partition(" points in ")
        low, high = (float(v) for v in bounds.strip("[]").split(", "))
        check(head == f"batch {index}", f"batch numbering: {line}")
        check(count == "31" and 0 < low <= high < 4, f"batch inside the range: {line}")
        points += int(count)
    check(points == int(fields["evaluations"]), "trace points add up to the evaluations")

    _, doc = run_json("--trace", *args)
    batches = doc["batches"]
    check(len(batches) == doc["calls"], "json batches, one per call")
    check(sum(b["points"] for b in batches) == doc["evaluations"], "json batch points")
    check(all(0 < b["lowest"] <= b["highest"] < 4 for b in batches), "json batch bounds")


def svg():
    """Well-formed pictures with one shaded rectangle per final interval, and a band at each
    cut edge for the intervals wholly beyond it. The second member of a case is the number of
    edges where the range goes on beyond the picture."""
    cases = [
        (["x^2", "0", "1", "-m", "0"], 0),
        (["sqrt(x)*ln(x)", "0", "1", "-m", "1"], 0),
        (["1/sqrt(x)", "1", "0", "-m", "1", "--limit", "30"], 0),  # reversed, singular
        (["sin(1/x)", "0.01", "1", "-m", "adaptive", "-r", "61"], 0),
        (["exp(-x^2)", "-inf", "inf", "-m", "2"], 2),
        (["exp(-x)*x", "0", "inf", "-m", "2"], 1),
        (["1/(1+x^2)", "-inf", "-1", "-m", "2"], 1),
        (["exp(x)", "0", "-inf", "-m", "2"], 1),  # reversed
        # method 3 ended by its first application: the whole range, as it was applied
        (["x^2", "0", "1"], 0),
        # method 3's pieces: of x on a finite range, of t mapped back to x on infinite ones
        (["x < 1/3 ? 0 : 1", "0", "1"], 0),
        (["x < 1/3 ? 0 : 1", "1", "0"], 0),  # reversed
        (["exp(-x^2)", "-inf", "inf"], 2),
        # & and <; the mass fills a fifth of the range, so the picture is cut on both sides
        (["x > 0.5 && x < 0.7 ? 1 : 0", "0", "1", "-m", "1", "--limit", "20"], 2),
        (["x > 0.9 ? 0/0 : x", "0", "1", "-m", "1", "--limit", "20"], 0),  # NaN leaves
        (["exp(-x^2)", "-inf", "inf", "-m", "2", "--epsrel", "1e-13"], 2),  # 12 decades
        # method 3 bisecting t beside both singular ends, its pieces crowded there in x
        (["1/sqrt(1-x^2)", "-1", "1", "--epsrel", "1e-8"], 0),
        (["exp(-x)/sqrt(x)", "0", "inf", "--epsrel", "1e-12"], 1),  # a half-line, in t and x
        # the other half-line, bisected in t beside a peak, cut on both sides of it
        (["1/(1e-4+(x+3)^2)", "-inf", "0"], 2),
    ]
    with tempfile.TemporaryDirectory() as directory:
        for args, open_ends in cases:
            path = os.path.join(directory, "picture.svg")
            code, doc = run_json(*args, "--svg", path)
            check(code in (0, 1), f"{args}: exit code {code}")
            try:
                root = ET.parse(path).getroot()
            except ET.ParseError as error:
                check(False, f"{args}: the SVG is not well-formed: {error}")
                continue
            check(root.tag == SVG + "svg", f"{args}: root element {root.tag}")
            rects = [r for r in root.iter(SVG + "rect") if r.get("class") == "interval"]
            bands = [r for r in rects if r.get("data-beyond")]
            inside = [r for r in rects if r not in bands]
            drawn = (sum(int(r.get("data-pieces", "1")) for r in inside)
                     + sum(int(r.get("data-beyond")) for r in bands))
            check(drawn == doc["intervals"] > 0,
                  f"{args}: {drawn} intervals drawn of {doc['intervals']}")
            # Every rectangle shows: a positive width, inside the plot (a band beyond an edge
            # beside it, on the page).
            width = float(root.get("width"))
            check(all(float(r.get("width")) > 0 and 0 <= float(r.get("x"))
                      and float(r.get("x")) + float(r.get("width")) <= width for r in bands),
                  f"{args}: a band of no width or off the page")
            check(all(float(r.get("width")) > 0 and PLOT[0] <= float(r.get("x"))
                      and float(r.get("x")) + float(r.get("width")) <= PLOT[1] + 0.01
                      for r in inside),
                  f"{args}: a rectangle of no width or outside the plot")
            check(len(bands) <= open_ends, f"{args}: {len(bands)} bands beyond the edges")
            if not rects:
                continue
            arrows = [p for p in root.iter(SVG + "path") if p.get("class") == "open-end"]
            check(len(arrows) == open_ends, f"{args}: {len(arrows)} open-end arrows")
            curves = [p for p in root.iter(SVG + "polyline") if p.get("class") == "integrand"]
            check(len(curves) >= 1, f"{args}: the integrand is drawn")

            # The intervals tile the plot from left to right without overlapping, and a larger
            # error estimate never gets a lighter shade.
            spans = sorted((float(r.get("x")), float(r.get("width"))) for r in inside)
            check(all(w >= 0 for _, w in spans), f"{args}: negative width")
            check(all(x1 + w1 <= x2 + 0.02 for (x1, w1), (x2, _) in zip(spans, spans[1:])),
                  f"{args}: intervals overlap")
            if doc["method"] == "automatic" and open_ends:
                # Method 3 keeps a finite stretch of t, so its pieces leave the margins empty
                # but meet each other.
                check(all(abs(x1 + w1 - x2) < 0.02 for (x1, w1), (x2, _) in zip(spans, spans[1:])),
                      f"{args}: gaps between the pieces")
            else:
                check(abs(spans[0][0] - PLOT[0]) < 0.02
                  and abs(sum(w for _, w in spans) - (PLOT[1] - PLOT[0])) < 0.1,
                      f"{args}: intervals do not fill the plot width: {spans[0]}, "
                      f"{sum(w for _, w in spans)}")

            def error_of(rect):
                return float(rect.find(SVG + "title").text.rsplit("error estimate ", 1)[1])

            def lightness(rect):
                fill = rect.get("fill")
                return sum(int(fill[i:i + 2], 16) for i in (1, 3, 5))

            # The pieces are the final ones: their results add up to the integral.
            results = [float(r.find(SVG + "title").text.split("result ")[1].split(",")[0])
                       for r in rects]
            # Methods 2 and 3 keep their pieces in ascending order, so reversed limits negate.
            reversed_tree = (doc["method"] in ("extrapolating", "automatic")
                             and doc["a"] != doc["b"] and ascending(doc["b"], doc["a"]))
            expected = doc["value"]  # "nan" when a piece is NaN
            if reversed_tree and not isinstance(expected, str):
                expected = -expected
            check(isinstance(expected, str)
                  or abs(sum(results) - expected) <= 1e-8 * sum(abs(r) for r in results) + 1e-12,
                  f"{args}: interval results add up to {sum(results)}, not {expected}")

            # A NaN or infinite piece has a colour of its own, named in the legend.
            not_finite = [r for r in rects if not math.isfinite(error_of(r))
                          or "result nan" in r.find(SVG + "title").text
                          or "result inf" in r.find(SVG + "title").text
                          or "result -inf" in r.find(SVG + "title").text]
            legend = [r for r in root.iter(SVG + "rect") if r.get("class") == "legend-not-finite"]
            check(len(legend) == (1 if not_finite else 0), f"{args}: {len(legend)} NaN legends")
            check(all(r.get("fill") == legend[0].get("fill") for r in not_finite),
                  f"{args}: NaN pieces in the legend's colour")
            check("0/0" not in args[0] or not_finite, f"{args}: NaN pieces drawn")

            # The shades follow the estimates, and the scale is fitted to them: the largest
            # estimate gets the darkest shade, and the smallest the lightest unless it is more
            # than 6 decades below the largest.
            finite = [r for r in rects if r not in not_finite]
            by_error = sorted(finite, key=error_of)
            check(all(lightness(a) >= lightness(b) for a, b in zip(by_error, by_error[1:])),
                  f"{args}: shading does not follow the error estimates")
            positive = [r for r in by_error if error_of(r) > 0]
            # A band, or a rectangle for pieces too narrow to show apart, sums its pieces'
            # estimates, so the scale's ends are checked without them.
            joined = bands or any(r.get("data-pieces") for r in rects)
            if not joined and positive and error_of(positive[0]) < error_of(positive[-1]):
                check(positive[-1].get("fill") == DARKEST and positive[0].get("fill") == LIGHTEST,
                      f"{args}: the shades span {positive[0].get('fill')} to "
                      f"{positive[-1].get('fill')}")
                middle = [r for r in positive
                          if 1e-5 < error_of(r) / error_of(positive[-1]) < 0.5]
                check(all(lightness(r) > lightness(positive[-1]) + 30 for r in middle),
                      f"{args}: estimates well below the largest are clearly lighter")


def drawn_range():
    """The picture follows the integrand's mass on every kind of range, and marks what lies
    beyond its edges."""
    cases = [
        # args, an x-range that must be inside the picture, one that must contain it, cut edges
        (["cos(x)/(1+x^2)", "-inf", "inf"], (-5, 5), (-1e3, 1e3), 2),
        # a narrow peak off 0, its algebraic tails sampled out to 1e18 by the levels
        (["1/(1e-4+(x-3)^2)", "-inf", "inf"], (2.9, 3.1), (2, 4), 2),
        (["exp(-x^2)", "-inf", "inf", "-m", "2"], (-1.6, 1.6), (-5, 5), 2),
        (["x*exp(-x)", "0", "inf"], (0, 6), (0, 30), 1),
        (["exp(x)", "-inf", "0"], (-4, 0), (-20, 0), 1),
        (["exp(-x^2)", "-1000", "1000", "-m", "1"], (-1.6, 1.6), (-5, 5), 2),
        (["sin(1/x)", "0.01", "1", "-m", "1"], (0.01, 1), (0.01, 1), 0),  # shown whole
    ]
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "picture.svg")
        for args, shown, bounds, cut in cases:
            run_json(*args, "--svg", path)
            root = ET.parse(path).getroot()
            left, right = (float(v) for v in root.get("data-x-range").split())
            check(bounds[0] <= left <= shown[0] and shown[1] <= right <= bounds[1],
                  f"{args}: drawn from {left} to {right}")
            notes = [t.text for t in root.iter(SVG + "text") if t.get("class") == "beyond"]
            check(len(notes) == cut, f"{args}: {notes}")
            # Method 3 samples far beyond the mass on the real line: the notes count them.
            if args[0].startswith("cos"):
                check(all(re.search(r"\d+ samples beyond, out to [-+]?\d", n) for n in notes),
                      f"{args}: notes of far samples: {notes}")
            # The curve shows the integrand: it spans most of the plot's height.
            heights = [float(point.split(",")[1])
                       for line in root.iter(SVG + "polyline") if line.get("class") == "integrand"
                       for point in line.get("points").split()]
            check(max(heights) - min(heights) > 200, f"{args}: the curve spans "
                  f"{max(heights) - min(heights):.0f} units")
            # Every interval lies on the page, the bands beyond the edges included.
            for rect in root.iter(SVG + "rect"):
                if rect.get("class") == "interval":
                    x, width = float(rect.get("x")), float(rect.get("width"))
                    check(0 <= x and x + width <= float(root.get("width")) and width >= 0,
                          f"{args}: a rectangle at {x} of width {width}")


def ascending(low, high):
    """low < high for JSON limits, which write infinities as strings."""
    as_float = {"inf": math.inf, "-inf": -math.inf}
    return as_float.get(low, low) < as_float.get(high, high)


def automatic_levels():
    """Method 3's picture: a row of marks per batch of its levels, its pieces, and a line that
    says what each phase did."""
    phases = [
        (["x^2", "0", "1"], ["first rule: ended the call"]),
        (["1/sqrt(x)", "0", "1"], ["first rule: trouble at an end", "levels: ", "ended the call"]),
        (["x < 1/3 ? 0 : 1", "0", "1"], ["first rule: trouble inside", "bisection: "]),
        (["1/sqrt(x) + (x < 1/3 ? 0 : 1)", "0", "1"],
         ["first rule: trouble at an end", "not converging", "bisection: "]),
        (["exp(-x)", "0", "inf"], ["levels: ", "ended the call"]),
    ]
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "picture.svg")
        for args, said in phases:
            _, doc = run_json(*args, "--svg", path)
            line = [t.text for t in ET.parse(path).getroot().iter(SVG + "text")
                    if t.get("class") == "phases"]
            check(len(line) == 1 and all(part in line[0] for part in said),
                  f"{args}: phases {line}, expected {said}")
            check(len(line) == 1 and ("bisection: " in line[0]) == (doc["intervals"] > 1),
                  f"{args}: bisection named exactly when pieces were made: {line}")

    cases = [
        # args, batches that are not levels: the first application on a finite range, and the
        # bisection's batches, which ask for pieces
        (["1/sqrt(x)", "0", "1"], 1, False),
        (["1/((1+x)*sqrt(x))", "0", "inf"], 0, False),
        # singular at 0, so the levels run, and a jump inside, so bisection follows them
        (["1/sqrt(x) + (x < 1/3 ? 0 : 1)", "0", "1"], None, True),
    ]
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "picture.svg")
        for args, others, bisects in cases:
            code, doc = run_json(*args, "--svg", path)
            root = ET.parse(path).getroot()
            rows = [p for p in root.iter(SVG + "path") if p.get("class") == "level-batch"]
            rects = [r for r in root.iter(SVG + "rect") if r.get("class") == "interval"]
            check(code == 0 and doc["method"] == "automatic", f"{args}: exit code {code}")
            check(len(rows) >= 2, f"{args}: {len(rows)} level rows")
            # Levels alone applied one sequence of sums to the whole range: one piece.
            pieces = sum(int(r.get("data-pieces", "1")) for r in rects)
            check((pieces > 1) == bisects and pieces == doc["intervals"],
                  f"{args}: {pieces} pieces, {doc['intervals']} intervals")
            if others is not None:
                check(len(rows) == doc["calls"] - others,
                      f"{args}: {len(rows)} level rows for {doc['calls']} batches")
            marks = sum(p.get("d").count("M") for p in rows)
            check(0 < marks <= doc["evaluations"], f"{args}: {marks} level marks")

    # Split at interior points, the sides integrated in turn: the work area keeps the pieces of
    # the last side that bisected, the other sides are drawn whole with their results unknown, and
    # together they fill the plot. The batches are the sides', so no row calls them levels.
    splits = [
        ["abs(x-0.3)^-0.5 + (x<0.6 ? 0 : 1)", "0", "1"],  # the last side is [0.3, 1]
        ["abs(x-0.3)^-0.5 + (x<0.6 ? 0 : 1)", "1", "0"],
        ["(x<0.3 ? 1 : 0) + abs(x-0.6)^-0.3", "0", "1"],  # the last side is [0, 0.6]
    ]
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "picture.svg")
        for args in splits:
            run_json(*args, "--svg", path)
            root = ET.parse(path).getroot()
            rects = [r for r in root.iter(SVG + "rect") if r.get("class") == "interval"]
            spans = sorted((float(r.get("x")), float(r.get("width"))) for r in rects)
            check(abs(spans[0][0] - PLOT[0]) < 0.02
                  and abs(sum(w for _, w in spans) - (PLOT[1] - PLOT[0])) < 0.1,
                  f"{args}: the pieces and sides do not fill the plot: {spans}")
            sides = [r for r in rects if "result nan" in r.find(SVG + "title").text]
            check(len(sides) == 1, f"{args}: {len(sides)} other sides drawn")
            line = [t.text for t in root.iter(SVG + "text") if t.get("class") == "phases"]
            check(len(line) == 1 and "split" in line[0] and "the last side that bisected" in line[0],
                  f"{args}: phases {line}")
            rows = [p for p in root.iter(SVG + "path") if p.get("class") == "level-batch"]
            check(not rows, f"{args}: {len(rows)} level rows")


def errors():
    """Bad input: a message on stderr naming the problem, nothing on stdout, exit code 2."""
    cases = [
        (["exp(-x^", "0", "1"], "exp(-x^"),
        (["y + 1", "0", "1"], "\"y\""),
        (["x, x^2", "0", "1"], "2 values"),
        (["", "0", "1"], "empty"),
        (["--bogus", "x", "0", "1"], "--bogus"),
        (["-x", "0", "1"], "'-x'"),
        (["x", "zero", "1"], "'zero'"),
        (["x", "0", "x"], "not a constant expression"),  # a limit has no x
        (["x", "0", "nan"], "'nan'"),
        (["x", "0", "0/0"], "not a number"),
        (["x", "0", "1e999"], "out of the range of doubles"),
        (["x", "-1e999", "0"], "out of the range of doubles"),
        (["x", "0", "1/0"], "'1/0' evaluates to +inf; write inf"),
        (["x", "-1/0", "0"], "evaluates to -inf"),
        (["x", "0", "2^2000"], "evaluates to +inf"),
        (["x", "0", "exp(1000)"], "evaluates to +inf"),
        (["x", "0", "1e-400"], "underflows"),
        (["x", "0", "2*1e-400"], "underflows"),
        (["x", "0", "1", "-m", "0", "-r", "41"], "--rule"),
        (["x", "0"], "two limits"),
        (["x", "0", "1", "2"], "'2'"),
        (["x", "0", "1", "-m", "simpson"], "'simpson'"),
        (["x", "0", "1", "-r", "20"], "'20'"),
        (["x", "0", "1", "--limit", "0"], "'0'"),
        (["x", "0", "1", "--limit", "-5"], "'-5'"),
        (["x", "0", "1", "--limit", "1e3"], "'1e3'"),
        (["x", "0", "1", "--epsrel", "tight"], "'tight'"),
        (["x", "0", "1", "--epsrel", "0"], "epsrel must exceed 50 * 2^-52"),
        (["x", "0", "1", "--epsabs"], "--epsabs"),
        (["x", "0", "1", "--json=yes"], "--json"),
        (["x", "0", "inf", "-m", "adaptive"], "finite limits"),
        (["x", "-inf", "0", "-m", "0"], "finite limits"),
        (["x", "0", "1", "--svg", "/nonexistent/directory/picture.svg"],
         "/nonexistent/directory/picture.svg"),
        ([], "two limits"),
    ]
    for args, named in cases:
        code, out, err = run(*args)
        check(code == 2, f"{args}: exit code {code}")
        check(out == "", f"{args}: stdout {out!r}")
        check(err.startswith("kestrum: ") and named in err, f"{args}: stderr {err!r}")


def help_text():
    """--help documents every option with its default; --version prints the header's version."""
    code, out, err = run("--help")
    check(code == 0 and err == "", f"--help exit code {code}")
    for word in ("--method", "--rule", "--epsabs", "--epsrel", "--limit", "--json", "--trace",
                 "--svg", "--version", "--help", "[automatic]", "[0]", "[1e-10]", "[1000]",
                 "inf", "Exit status", "KESTRUM_DIVERGENT"):
        check(word in out, f"--help mentions {word}")
    check(run("-h", "x")[1] == out, "-h with other arguments prints the same help")

    header = os.path.join(os.path.dirname(__file__), "..", "..", "include", "kestrum.h")
    with open(header) as source:
        numbers = dict(re.findall(r"#define KESTRUM_VERSION_(MAJOR|MINOR|PATCH) (\d+)", source.read()))
    version = "{MAJOR}.{MINOR}.{PATCH}".format(**numbers)
    code, out, err = run("--version")
    check(code == 0 and out == f"kestrum {version}\n" and err == "", f"--version printed {out!r}")

    # The README's table of statuses gives each status's value and text as the header lists them,
    # the text the tool prints after the name.
    with open(header) as source:
        listing = source.read()
    statuses = re.findall(r'X\((KESTRUM_\w+), (-?\d+),[\s\\]*"([^"]*)"\)', listing)
    readme = os.path.join(os.path.dirname(header), "..", "README.md")
    with open(readme, encoding="utf-8") as source:
        rows = source.read()
    for name, value, text in statuses:
        shown = value.replace("-", "\u2212")
        check(f"| {shown} | `{name}` | {text} |" in rows, f"README's row of {name}: {text!r}")
    check(len(statuses) == len(re.findall(r"  X\(KESTRUM_(?!METHOD_)", listing)),
          f"{len(statuses)} statuses read")


def readme():
    """The README's first command prints what the README shows under it."""
    path = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
    with open(path, encoding="utf-8") as source:
        text = source.read()
    command, shown = re.search(r"```sh\n(.*?)\n```\n\n```text\n(.*?)```", text, re.S).groups()
    args = shlex.split(command.split("./build/default/kestrum", 1)[1])
    code, out, err = run(*args)
    check(code == 0 and out == shown, f"kestrum {command}: printed {out!r}, the README {shown!r}")


def segments():
    """Breakpoints and the distances xa and xb: values, the segments in JSON, and refusals."""
    cases = [
        # args, exact value, segments
        (["1/sqrt(xa*xb)", "-1", "1", "--epsrel", "1e-13"], math.pi, [[-1, 1]]),
        (["abs(x - 0.3)", "0", "1", "--breakpoints", "0.3"], 0.29, [[0, 0.3], [0.3, 1]]),
        (["x < 0.3 ? xb^-0.5 : xa^-0.5", "0", "1", "-p", "3/10", "--epsrel", "1e-13"],
         2 * (0.3 ** 0.5 + 0.7 ** 0.5), [[0, 0.3], [0.3, 1]]),
        (["ceil(3*x)", "1", "0", "-p", "1/3,min(2/3, 1)"], -2, [[0, 1 / 3], [1 / 3, 2 / 3], [2 / 3, 1]]),
        (["exp(-xa)/sqrt(xa)", "2", "inf"], math.sqrt(math.pi), [[2, "inf"]]),
    ]
    for args, exact, ends in cases:
        code, out = run_json(*args)
        check(code == 0 and out["status"] == "KESTRUM_OK", f"{args}: {code} {out.get('status')}")
        check(abs(out["value"] - exact) <= out["abserr"], f"{args}: {out['value']} +- {out['abserr']}")
        check(out["segments"] == ends, f"{args}: segments {out['segments']}, expected {ends}")
    refused = [
        (["x", "0", "1", "-p", "0.5,0.2"], "not increasing"),
        (["x", "0", "1", "-p", "1"], "strictly between"),
        (["x", "0", "1", "-p", "0.5", "-m", "adaptive"], "needs the automatic method"),
        (["xa", "0", "1", "-m", "extrapolating"], "need the automatic method"),
        (["x", "0", "1", "-p", "0.5,y"], "the breakpoint 'y' is not a constant expression"),
    ]
    for args, reason in refused:
        code, out, err = run(*args)
        check(code == 2 and reason in err, f"{args}: exit {code}, {err.strip()!r}")


def oscillation():
    """--oscillation and --frequency: values on half-lines and a finite range, the factor in the
    text, the JSON and the picture, and refusals."""
    cases = [
        # args, the factor, exact value
        (["1/x", "0", "inf", "--oscillation", "sin", "--frequency", "1"], "sin", math.pi / 2),
        (["exp(-x)", "0", "inf", "--oscillation=cos", "--frequency=2*pi", "--epsrel", "1e-12"],
         "cos", 1 / (1 + 4 * math.pi ** 2)),
        (["exp(x)", "-inf", "0", "--oscillation", "sin", "--frequency", "2"], "sin", -0.4),
        (["1/(1+x^2)", "-inf", "inf", "--oscillation", "cos", "--frequency", "1"], "cos",
         math.pi / math.e),
        (["1", "1", "2", "--oscillation", "cos", "--frequency", "7"], "cos",
         (math.sin(14) - math.sin(7)) / 7),
    ]
    for args, factor, exact in cases:
        code, out = run_json(*args)
        check(code == 0 and out["status"] == "KESTRUM_OK", f"{args}: {code} {out.get('status')}")
        check(abs(out["value"] - exact) <= out["abserr"] <= 1e-9,
              f"{args}: {out['value']} +- {out['abserr']}, exact {exact}")
        check(out["oscillation"] == factor and out["frequency"] > 0,
              f"{args}: {out['oscillation']} {out['frequency']}")
    code, out = run_json("1/(1+x)", "0", "1")
    check(out["oscillation"] is None and out["frequency"] is None, "no factor: null in JSON")
    code, stdout, _ = run("1/x", "0", "inf", "--oscillation", "sin", "--frequency", "10")
    check(text_fields(stdout).get("factor") == "sin(10*x)", f"the factor in the text: {stdout!r}")
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "sine.svg")
        code, _, _ = run("1/x", "0", "inf", "--oscillation", "sin", "--frequency", "1", "--svg", path)
        root = ET.parse(path).getroot()
        texts = " ".join(t.text or "" for t in root.iter(f"{SVG}text"))
        check(code == 0 and "times sin(1*x)" in texts and "levels for the oscillating factor" in texts,
              f"the factor in the picture: {texts[:200]!r}")
    refused = [
        (["1/x", "0", "inf", "--oscillation", "sin"], "--oscillation needs --frequency"),
        (["1/x", "0", "inf", "--frequency", "2"], "--frequency needs --oscillation"),
        (["1/x", "0", "inf", "--oscillation", "tan", "--frequency", "1"], "unknown oscillation 'tan'"),
        (["1/x", "0", "inf", "--oscillation", "sin", "--frequency", "0"], "not finite and > 0"),
        (["1/x", "0", "inf", "--oscillation", "sin", "--frequency", "-1"], "not finite and > 0"),
        (["1/x", "0", "inf", "--oscillation", "sin", "--frequency", "w"],
         "the frequency 'w' is not a constant expression"),
        (["1/(1+x^2)", "-inf", "inf", "--oscillation", "cos", "--frequency", "1", "-p", "2"],
         "no breakpoints"),
        (["1/x", "1", "inf", "--oscillation", "sin", "--frequency", "1", "-p", "2"], "no breakpoints"),
        (["1/xa", "1", "inf", "--oscillation", "sin", "--frequency", "1"], "xa and xb are not taken"),
        (["1", "0", "1", "--oscillation", "sin", "--frequency", "1", "-m", "adaptive"],
         "--oscillation needs the automatic method"),
    ]
    for args, reason in refused:
        code, out, err = run(*args)
        check(code == 2 and reason in err, f"{args}: exit {code}, {err.strip()!r}")


GROUPS = {"segments": segments, "oscillation": oscillation, "results": results, "readme": readme, "language": language, "json": json_output, "trace": trace, "svg": svg,
          "drawn_range": drawn_range, "automatic_levels": automatic_levels,
          "errors": errors, "help": help_text}

if __name__ == "__main__":
    TOOL = sys.argv[1]
    GROUPS[sys.argv[2]]()
    print(f"{sys.argv[2]}: {len(failures)} failed")
    sys.exit(1 if failures else 0)

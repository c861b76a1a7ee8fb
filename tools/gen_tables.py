#!/usr/bin/env python3
"""Generate src/rules/tables.h: node and weight tables for kestrum's fixed rules.

Everything is computed from first principles in high-precision arithmetic
(mpmath, a few hundred decimal digits) and rounded once to the nearest double:

* n-point Gauss-Legendre rules (n = 7, 10, 15, 20, 25, 30): the nodes are the
  roots of the Legendre polynomial P_n, found by Newton's method.
* Extensions of a rule with node polynomial p (the product of (x - node) over
  its nodes): the r new nodes are the roots of the monic degree-r polynomial q
  that is orthogonal on [-1, 1], against the weight p, to every polynomial of
  degree < r.  q is expanded in Legendre polynomials, the Gram matrix of the
  weight p is integrated exactly with a Gauss-Legendre rule (built as above)
  of sufficient order, and the roots are isolated in the gaps between the previous nodes
  (they interlace with them) and polished by bracketed Newton iteration.
  - (2n+1)-point Kronrod rules: one extension of each Gauss rule (r = n + 1).
  - The nested 10 -> 21 -> 43 -> 87 sequence: the 10-point Kronrod extension,
    then extensions with r = 22 and r = 44.
* Weights are those of the interpolatory rule on all nodes of a rule, obtained
  by solving the Legendre moment equations.

Every rule is symmetric, so only non-negative nodes are handled: the nodes come
in +/- pairs (plus possibly the centre 0), polynomials with a definite parity
need only the matching half of their coefficients, and odd moments vanish
identically.  This keeps every linear system at about half the size.

Before anything is written the rules are verified (degree of exactness at high
precision, weight sums, positivity, node placement, and a set of known rounded
values); any failure aborts with a non-zero exit status.
"""

import argparse
import sys
import time
from pathlib import Path

import mpmath
from mpmath import mp, mpf
from mpmath.libmp import to_float

# Working precision in decimal digits.  Far more than the doubles need, so that the exactness
# checks on x^k (k up to 132, where cancellation is severe) have a wide margin.
DEFAULT_DPS = 250
MIN_DPS = 150
GAUSS_ORDERS = (7, 10, 15, 20, 25, 30)
OUTPUT_PATH = Path(__file__).resolve().parent.parent / "src" / "rules" / "tables.h"
COLUMN_LIMIT = 100
VALUES_PER_LINE = 4
INDENT = "    "


class CheckFailure(Exception):
    """A generated rule failed one of its verification checks."""


def require(condition, message):
    if not condition:
        raise CheckFailure(message)


# ---------------------------------------------------------------------------
# Symmetric rules


class Rule:
    """A symmetric rule: groups of positive nodes with their weights, plus an optional centre.

    Each group holds the positive nodes contributed at one stage of
    construction (e.g. the Gauss nodes, then the Kronrod-only nodes), in
    descending order.  `weights` mirrors `groups`; `centre_weight` is None when
    0 is not a node.
    """

    def __init__(self, name, groups, centre):
        self.name = name
        self.groups = groups
        self.centre = centre
        self.weights = None
        self.centre_weight = None

    def positive_nodes(self):
        return [x for group in self.groups for x in group]

    def all_nodes(self):
        pos = self.positive_nodes()
        return pos + [-x for x in pos] + ([mpf(0)] if self.centre else [])

    def size(self):
        return 2 * len(self.positive_nodes()) + (1 if self.centre else 0)

    def positive_weights(self):
        return [w for group in self.weights for w in group]


# ---------------------------------------------------------------------------
# Legendre polynomials


def legendre_table(r, x):
    """Return lists P[0..r](x) and P'[0..r](x) from the three-term recurrence."""
    p = [mpf(1), x]
    dp = [mpf(0), mpf(1)]
    for k in range(1, r):
        p.append(((2 * k + 1) * x * p[k] - k * p[k - 1]) / (k + 1))
        dp.append(dp[k - 1] + (2 * k + 1) * p[k])
    return p[: r + 1], dp[: r + 1]


def legendre_series(coeffs, x):
    """Value and derivative at x of sum_j coeffs[j] * P_j."""
    p, dp = legendre_table(max(coeffs), x)
    value = mp.fsum(c * p[j] for j, c in coeffs.items())
    deriv = mp.fsum(c * dp[j] for j, c in coeffs.items())
    return value, deriv


def newton_tolerance():
    return mpf(10) ** (-(mp.dps - 10))


def legendre_positive_roots(n):
    """Positive roots of P_n in descending order, by Newton from asymptotic guesses."""
    tol = newton_tolerance()
    roots = []
    for i in range(1, n // 2 + 1):
        x = mp.cos(mp.pi * (i - mpf(1) / 4) / (n + mpf(1) / 2))
        for _ in range(200):
            p, dp = legendre_table(n, x)
            step = p[n] / dp[n]
            x -= step
            if abs(step) < tol:
                break
        else:
            raise CheckFailure(f"Newton iteration for a root of P_{n} did not converge")
        roots.append(x)
    require(all(0 < x < 1 for x in roots), f"P_{n}: a root left (0, 1)")
    require(all(a > b for a, b in zip(roots, roots[1:])),
            f"P_{n}: roots not distinct and descending")
    return roots


def gauss_rule(n):
    """n-point Gauss-Legendre rule; weights from the closed form 2 / ((1 - x^2) P_n'(x)^2)."""
    rule = Rule(f"{n}-point Gauss", [legendre_positive_roots(n)], centre=(n % 2 == 1))
    set_interpolatory_weights(rule)

    def closed_form(x):
        return 2 / ((1 - x * x) * legendre_table(n, x)[1][n] ** 2)

    agree = mpf(10) ** (-(mp.dps - 30))
    for x, w in zip(rule.positive_nodes(), rule.positive_weights()):
        require(abs(closed_form(x) - w) < agree, f"{rule.name}: weight formulas disagree")
    if rule.centre:
        require(abs(closed_form(mpf(0)) - rule.centre_weight) < agree,
                f"{rule.name}: centre weight formulas disagree")
    return rule


# ---------------------------------------------------------------------------
# Integration of polynomials and interpolatory weights

_reference_rules = {}


def reference_rule(degree):
    """Full node and weight lists of a Gauss-Legendre rule exact for polynomials of `degree`."""
    n = degree // 2 + 1
    if n not in _reference_rules:
        rule = gauss_rule(n)
        nodes = rule.all_nodes()
        pos_w = rule.positive_weights()
        weights = pos_w + pos_w + ([rule.centre_weight] if rule.centre else [])
        _reference_rules[n] = (nodes, weights)
    return _reference_rules[n]


def set_interpolatory_weights(rule):
    """Weights solving sum_i w_i P_k(x_i) = integral of P_k over [-1, 1], for even k.

    Odd k hold automatically by symmetry; one equation per unknown weight."""
    pos = rule.positive_nodes()
    unknowns = len(pos) + (1 if rule.centre else 0)
    degree = 2 * (unknowns - 1)
    columns = [legendre_table(degree, x)[0] for x in pos]
    if rule.centre:
        centre_column = legendre_table(degree, mpf(0))[0]
    a = mp.matrix(unknowns, unknowns)
    for row in range(unknowns):
        k = 2 * row
        for col, values in enumerate(columns):
            a[row, col] = 2 * values[k]
        if rule.centre:
            a[row, unknowns - 1] = centre_column[k]
    rhs = mp.matrix([2] + [0] * (unknowns - 1))
    w = mp.lu_solve(a, rhs)
    flat = [w[i] for i in range(unknowns)]
    rule.weights = []
    start = 0
    for group in rule.groups:
        rule.weights.append(flat[start:start + len(group)])
        start += len(group)
    rule.centre_weight = flat[-1] if rule.centre else None


# ---------------------------------------------------------------------------
# Extension of a rule by new nodes


def node_polynomial(nodes, x):
    return mp.fprod(x - t for t in nodes)


def extension_polynomial(prev_nodes, r):
    """Legendre coefficients (that of P_r being 1) of the degree-r polynomial q orthogonal,
    against the weight p = prod(x - node), to all polynomials of degree < r.

    q has the parity of r, and q * p * P_k is odd unless k is odd, so the unknowns are the
    coefficients of P_j (j < r, j = r mod 2) and the conditions are k = 1, 3, ... < r.
    """
    d = len(prev_nodes)
    require((d + r) % 2 == 1, "extension must raise the node count's parity")
    js = list(range(r % 2, r, 2))
    ks = list(range(1, r, 2))
    require(len(js) == len(ks), "extension system is not square")
    nodes, weights = reference_rule(2 * r - 1 + d)
    gram = mp.matrix(len(ks), len(js))
    rhs = mp.matrix(len(ks), 1)
    for x, w in zip(nodes, weights):
        p, _ = legendre_table(r, x)
        wp = w * node_polynomial(prev_nodes, x)
        for row, k in enumerate(ks):
            wpk = wp * p[k]
            for col, j in enumerate(js):
                gram[row, col] += wpk * p[j]
            rhs[row] -= wpk * p[r]
    c = mp.lu_solve(gram, rhs)
    coeffs = {j: c[i] for i, j in enumerate(js)}
    coeffs[r] = mpf(1)
    return coeffs


def bracketed_root(f, a, b):
    """Root of f in (a, b), given f(a) and f(b) of opposite sign; Newton with bisection fallback."""
    fa = f(a)[0]
    fb = f(b)[0]
    require(fa * fb < 0, f"no sign change of the extension polynomial on ({a}, {b})")
    tol = newton_tolerance()
    x = (a + b) / 2
    for _ in range(2000):
        v, dv = f(x)
        if v == 0:
            return x
        if (v < 0) == (fa < 0):
            a, fa = x, v
        else:
            b = x
        xn = x - v / dv if dv != 0 else a - 1
        if not a < xn < b:
            xn = (a + b) / 2
        if abs(xn - x) < tol:
            return xn
        x = xn
    raise CheckFailure("bracketed Newton iteration did not converge")


def extend(rule, r, name):
    """Rule with r new nodes added to `rule`: the roots of its extension polynomial, each isolated
    in its own gap between consecutive previous nodes."""
    prev_nodes = rule.all_nodes()
    coeffs = extension_polynomial(prev_nodes, r)

    def q(x):
        return legendre_series(coeffs, x)

    prev_pos = sorted(rule.positive_nodes())
    new_centre = r % 2 == 1  # q is odd, so 0 is a root and the gap around it holds nothing more
    require(not (new_centre and rule.centre), f"{name}: centre would be added twice")
    edges = ([] if new_centre else [mpf(0)]) + prev_pos + [mpf(1)]
    new_pos = sorted((bracketed_root(q, lo, hi) for lo, hi in zip(edges, edges[1:])),
                     reverse=True)
    # The roots found, paired by sign and with 0 for odd r, account for all r roots of q, so
    # q has only real, simple roots inside (-1, 1).
    require(2 * len(new_pos) + (1 if new_centre else 0) == r,
            f"{name}: found {len(new_pos)} positive roots, degree {r}")
    separation = mpf(10) ** -40
    for x in new_pos:
        require(0 < x < 1, f"{name}: new node {x} outside (0, 1)")
        require(min(abs(x - t) for t in prev_nodes) > separation,
                f"{name}: new node {x} coincides with a previous node")
    extended = Rule(name, rule.groups + [new_pos], centre=rule.centre or new_centre)
    set_interpolatory_weights(extended)
    return extended


# ---------------------------------------------------------------------------
# Verification


def moment_error(rule, k):
    """Rule applied to x^k minus the exact integral over [-1, 1] (k even)."""
    total = 2 * mp.fsum(w * x ** k for x, w in zip(rule.positive_nodes(), rule.positive_weights()))
    if rule.centre and k == 0:
        total += rule.centre_weight
    return total - mpf(2) / (k + 1)


def check_rule(rule, exact_degree):
    """Exact for x^k, k <= exact_degree, but not for the next even power; positive weights.

    Odd powers integrate to zero exactly by the +/- pairing, so only even k are tested.
    """
    exact_tol = mpf(10) ** (-(mp.dps - 40))
    inexact_floor = mpf(10) ** -100
    weights = rule.positive_weights() + ([rule.centre_weight] if rule.centre else [])
    require(all(w > 0 for w in weights), f"{rule.name}: non-positive weight")
    weight_sum = 2 * mp.fsum(rule.positive_weights()) + (rule.centre_weight or 0)
    require(abs(weight_sum - 2) < exact_tol, f"{rule.name}: weights sum to {weight_sum}, not 2")
    for k in range(0, exact_degree + 1, 2):
        err = moment_error(rule, k)
        require(abs(err) < exact_tol,
                f"{rule.name}: not exact for x^{k} (error {mp.nstr(err, 5)})")
    k = exact_degree + 2 - exact_degree % 2
    err = moment_error(rule, k)
    require(abs(err) > inexact_floor,
            f"{rule.name}: unexpectedly exact for x^{k} (error {mp.nstr(err, 5)})")
    print(f"  {rule.name}: {rule.size()} points, exact to degree {exact_degree}, "
          f"x^{k} error {mp.nstr(err, 3)}")


def to_double(x):
    """Round a high-precision value once, to the nearest double."""
    return to_float(x._mpf_, rnd="n")


def check_anchor(label, value, anchor):
    require(value == float(anchor), f"{label}: computed {value!r}, expected {anchor}")


# Known rounded values of selected entries, as a guard against mistakes in construction.
NESTED_ANCHORS = {
    ("kX3", 0): "0.999333360901932",
    ("kX3", -1): "0.07465061746138332",
    ("kW43B", -1): "0.07472214751740301",
    ("kX4", 0): "0.9999029772627293",
    ("kX4", -1): "0.03735212339461987",
    ("kW87B", -1): "0.037361073762679026",
}

# Per Gauss-Kronrod rule: largest Gauss node, largest Kronrod-only node, last node-table entry,
# first Kronrod weight, centre Kronrod weight, centre Gauss weight (None: 0 is not a Gauss node).
KRONROD_ANCHORS = {
    15: ("0.9491079123427585", "0.9914553711208126", "0.20778495500789848",
         "0.06309209262997856", "0.20948214108472782", "0.4179591836734694"),
    21: ("0.9739065285171717", "0.9956571630258081", "0.2943928627014602",
         "0.032558162307964725", "0.1494455540029169", None),
    31: ("0.9879925180204854", "0.9980022986933971", "0.1011420669187175",
         "0.015007947329316122", "0.10133000701479154", "0.2025782419255613"),
    41: ("0.9931285991850949", "0.9988590315882777", "0.15260546524092267",
         "0.008600269855642943", "0.07660071191799965", None),
    51: ("0.9955569697904981", "0.9992621049926098", "0.06154448300568508",
         "0.005561932135356714", "0.061580818067832936", "0.12317605372671545"),
    61: ("0.9968934840746495", "0.9994844100504906", "0.10280693796673702",
         "0.003890461127099884", "0.05149472942945157", None),
}

# The 15-point nodes mapped to [0, 1] in double arithmetic: smallest and largest image.
TRANSFORMED_15_ANCHORS = ("0.004272314439593694", "0.9957276855604063")


def check_nested_anchors(tables):
    for (name, index), anchor in NESTED_ANCHORS.items():
        check_anchor(f"{name}[{index}]", tables[name][index], anchor)


def check_kronrod_anchors(n_points, tables):
    nodes, wk, wg = tables[f"kXGKP{n_points}"], tables[f"kWK{n_points}"], tables[f"kWG{n_points}"]
    expected = KRONROD_ANCHORS[n_points]
    m = len(wg)
    check_anchor(f"kXGKP{n_points}[0]", nodes[0], expected[0])
    check_anchor(f"kXGKP{n_points}[{m}]", nodes[m], expected[1])
    check_anchor(f"kXGKP{n_points}[-1]", nodes[-1], expected[2])
    check_anchor(f"kWK{n_points}[0]", wk[0], expected[3])
    check_anchor(f"kWK{n_points}Centre", tables[f"kWK{n_points}Centre"], expected[4])
    gauss_centre = f"kWG{n_points}Centre"
    if expected[5] is None:
        require(gauss_centre not in tables, f"{gauss_centre} must not exist")
    else:
        check_anchor(gauss_centre, tables[gauss_centre], expected[5])


def check_transformed_anchors(tables):
    nodes = tables["kXGKP15"]
    check_anchor("min(0.5 - 0.5 x) over kXGKP15", min(0.5 - 0.5 * x for x in nodes),
                 TRANSFORMED_15_ANCHORS[0])
    check_anchor("max(0.5 + 0.5 x) over kXGKP15", max(0.5 + 0.5 * x for x in nodes),
                 TRANSFORMED_15_ANCHORS[1])


# ---------------------------------------------------------------------------
# Table assembly


def doubles(values):
    return [to_double(v) for v in values]


def nested_tables(r43, r87):
    """Tables of the 43- and 87-point extensions of the 21-point rule, keyed by C++ name."""
    t = {}
    t["kX3"], t["kX4"] = doubles(r87.groups[2]), doubles(r87.groups[3])
    t["kW43A"] = doubles(r43.weights[0] + r43.weights[1])
    t["kW43B"] = doubles(r43.weights[2] + [r43.centre_weight])
    t["kW87A"] = doubles(r87.weights[0] + r87.weights[1] + r87.weights[2])
    t["kW87B"] = doubles(r87.weights[3] + [r87.centre_weight])
    return t


def kronrod_tables(gauss, kronrod):
    """Tables of one Gauss-Kronrod pair, keyed by C++ name."""
    n_points = kronrod.size()
    t = {}
    t[f"kXGKP{n_points}"] = doubles(kronrod.positive_nodes())
    t[f"kWK{n_points}"] = doubles(kronrod.positive_weights())
    t[f"kWG{n_points}"] = doubles(gauss.positive_weights())
    t[f"kWK{n_points}Centre"] = to_double(kronrod.centre_weight)
    if gauss.centre:
        t[f"kWG{n_points}Centre"] = to_double(gauss.centre_weight)
    return t


# ---------------------------------------------------------------------------
# Output

NESTED_LAYOUT = [
    ("kX3", "abscissae added by the 43-point rule"),
    ("kW43A", "43-point weights of \u00b1kXGKP21, in its order"),
    ("kW43B", "43-point weights of \u00b1kX3, then of the centre"),
    ("kX4", "abscissae added by the 87-point rule"),
    ("kW87A", "87-point weights of \u00b1kXGKP21, then of \u00b1kX3"),
    ("kW87B", "87-point weights of \u00b1kX4, then of the centre"),
]

KRONROD_COMMENT = [
    "// The Gauss\u2013Kronrod rules, N = 2n + 1 points, m of them Gauss nodes besides the centre.",
    "// nodes: the positive Gauss nodes (descending), then the positive Kronrod-only nodes",
    "// (descending); the centre is not included. kronrod: the Kronrod weights of those entries;",
    "// gauss: the Gauss weights of the Gauss entries. gauss_centre is 0 when the centre is no",
    "// Gauss node (n even).",
    "template <std::size_t N>",
    "struct GaussKronrod;",
]


def format_array(declaration, values, indent=""):
    """`declaration[N] = {...};`: on one line when it fits, else a fixed number of values a line.
    The file is fenced from clang-format, so this layout is the one it keeps."""
    items = [repr(v) for v in values]
    head = f"{indent}{declaration}[{len(values)}] = {{"
    one_line = head + ", ".join(items) + "};"
    if len(one_line) <= COLUMN_LIMIT:
        return [one_line]
    rows = [items[i:i + VALUES_PER_LINE] for i in range(0, len(items), VALUES_PER_LINE)]
    return [head] + [indent + INDENT + ", ".join(row) + "," for row in rows] + [indent + "};"]


def render(nested, kronrod_by_points):
    out = [
        "// Generated by tools/gen_tables.py from first principles; do not edit by hand.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "",
        "// clang-format off",
        "namespace kestrum::rules {",
    ] + KRONROD_COMMENT
    member = "  static constexpr"
    for n_points, t in kronrod_by_points.items():
        n, m = (n_points - 1) // 2, len(t[f"kWG{n_points}"])
        out += ["", f"// {n_points}-point Gauss\u2013Kronrod rule ({n}-point Gauss).",
                "template <>", f"struct GaussKronrod<{n_points}> {{",
                f"{member} std::size_t n = {n}, m = {m};"]
        for field, prefix in (("nodes", "kXGKP"), ("kronrod", "kWK"), ("gauss", "kWG")):
            out += format_array(f"static constexpr double {field}", t[f"{prefix}{n_points}"], "  ")
        out.append(f"{member} double kronrod_centre = {t[f'kWK{n_points}Centre']!r};")
        gauss_centre = t.get(f"kWG{n_points}Centre", 0.0)
        out.append(f"{member} double gauss_centre = {gauss_centre!r};")
        out.append("};")
    out += ["", "// The 21-point rule's nested 43- and 87-point extensions."]
    for name, comment in NESTED_LAYOUT:
        out.append(f"// {comment}")
        out += format_array(f"inline constexpr double {name}", nested[name])
    out += ["", "}  // namespace kestrum::rules", "// clang-format on", ""]
    return "\n".join(out)


# ---------------------------------------------------------------------------


def build(dps):
    mp.dps = dps
    print(f"working precision: {dps} digits (mpmath {mpmath.__version__})")
    gauss = {n: gauss_rule(n) for n in GAUSS_ORDERS}
    kronrod = {n: extend(gauss[n], n + 1, f"{2 * n + 1}-point Kronrod") for n in GAUSS_ORDERS}
    r21 = kronrod[10]
    r43 = extend(r21, 22, "43-point nested")
    r87 = extend(r43, 44, "87-point nested")

    print("degree of exactness:")
    for n in GAUSS_ORDERS:
        check_rule(gauss[n], 2 * n - 1)
        check_rule(kronrod[n], 3 * n + 1 + n % 2)
    check_rule(r43, 65)
    check_rule(r87, 131)

    nested = nested_tables(r43, r87)
    check_nested_anchors(nested)
    kronrod_by_points = {}
    for n in GAUSS_ORDERS:
        t = kronrod_tables(gauss[n], kronrod[n])
        check_kronrod_anchors(2 * n + 1, t)
        kronrod_by_points[2 * n + 1] = t
    check_transformed_anchors(kronrod_by_points[15])
    return render(nested, kronrod_by_points)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=Path, default=OUTPUT_PATH,
                        help=f"header to write (default: {OUTPUT_PATH})")
    parser.add_argument("--dps", type=int, default=DEFAULT_DPS,
                        help="working precision in decimal digits")
    args = parser.parse_args()
    if args.dps < MIN_DPS:
        parser.error(f"--dps must be at least {MIN_DPS}")
    start = time.perf_counter()
    try:
        text = build(args.dps)
    except CheckFailure as failure:
        print(f"gen_tables.py: check failed: {failure}", file=sys.stderr)
        return 1
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(text, encoding="utf-8")
    print(f"wrote {args.output} in {time.perf_counter() - start:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())

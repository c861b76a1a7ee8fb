import ast
import dataclasses
import math
import pathlib
import re
import sys
import warnings
import weakref

import numpy as np
import pytest

import kestrum
from kestrum import IntegrationError, IntegrationWarning, Method, Status

INF = float("inf")
METHODS = ["nonadaptive", "adaptive", "extrapolating", "automatic"]
FINITE_ONLY = {"nonadaptive", "adaptive"}
AUTOMATIC_LARGEST_BATCH = 436  # KESTRUM_AUTOMATIC_LARGEST_BATCH


def lorentz(x):
    # Exactly rounded in every operation, so a batch and a point give the same bits.
    return 1.0 / (1.0 + x * x)


def kink(x):
    # Needs many batches from every adaptive method; the fixed rules miss it.
    return np.abs(x - 0.3) ** 0.5


KINK_ON_0_1 = (0.3**1.5 + 0.7**1.5) * 2 / 3


# (integrand, a, b, closed form): a finite range, a half-line, the real line.
CLOSED_FORMS = {
    "finite": (np.cos, 0.0, 2.0, math.sin(2.0)),
    "half-line": (lambda x: np.exp(-x * x), 0.0, INF, math.sqrt(math.pi) / 2),
    "real line": (lorentz, -np.inf, np.inf, math.pi),
}


@pytest.mark.parametrize("case", CLOSED_FORMS)
@pytest.mark.parametrize("method", METHODS)
def test_closed_forms(method, case):
    f, a, b, exact = CLOSED_FORMS[case]
    if method in FINITE_ONLY and case != "finite":
        with pytest.raises(ValueError, match="finite limits only"):
            kestrum.integrate(f, a, b, method=method)
        return
    r = kestrum.integrate(f, a, b, method=method)
    assert r.status == Status.KESTRUM_OK
    assert abs(r.value - exact) <= r.abserr + 4 * sys.float_info.epsilon * abs(exact)
    assert r.abserr <= 1e-10 * abs(exact)
    assert float(r) == r.value
    assert r.evaluations >= r.calls >= 1
    assert r == dataclasses.replace(r)  # every field set, as Result(...) sets them


def test_default_method_is_automatic():
    def f(x):
        return 1 / np.sqrt(x)

    # The methods take different batches on this integrand; the default's are method 3's.
    r = kestrum.integrate(f, 0, 1)
    assert r == kestrum.integrate(f, 0, 1, method=Method.AUTOMATIC)
    assert r.calls != kestrum.integrate(f, 0, 1, method="extrapolating").calls
    assert abs(kestrum.integrate(np.exp, 0, 1).value - (math.e - 1)) <= 2 * sys.float_info.epsilon


# (method, options, a, b, the batch sizes the C API sends: a list when they are fixed, a set
# when only the sizes are; the automatic method's levels vary, up to its largest batch).
BATCHES = [
    ("nonadaptive", {}, 0.0, 1.0, [21, 22, 44]),
    ("adaptive", {"rule_points": 15}, 0.0, 1.0, {15}),
    ("adaptive", {}, 0.0, 1.0, {21}),
    ("adaptive", {"rule_points": 61}, 0.0, 1.0, {61}),
    ("extrapolating", {}, 0.0, 1.0, {21}),
    ("extrapolating", {}, -1.0, INF, {21, 15}),
    ("automatic", {}, 0.0, 1.0, None),
    ("automatic", {}, -INF, 1.0, None),
]


@pytest.mark.parametrize("method, options, a, b, sizes", BATCHES)
def test_one_read_only_array_per_batch(method, options, a, b, sizes):
    kept = []

    def f(x):
        kept.append((x, x.copy()))
        return np.exp(-np.abs(x)) * kink(np.tanh(x))

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", IntegrationWarning)  # the fixed rules miss the kink
        r = kestrum.integrate(f, a, b, method=method, **options)
    assert len(kept) == r.calls > 1
    assert sum(len(x) for x, _ in kept) == r.evaluations
    got = [len(x) for x, _ in kept]
    if isinstance(sizes, list):
        assert got == sizes
    elif sizes is not None:
        assert set(got) == sizes
    else:
        assert max(got) <= AUTOMATIC_LARGEST_BATCH
        assert got[0] == 21 or math.isinf(a) or math.isinf(b)  # the first rule on a finite range
    for x, copy in kept:
        assert type(x) is np.ndarray and x.dtype == np.float64 and x.ndim == 1
        assert not x.flags.writeable
        # The arrays f keeps still hold its abscissae after the call, all inside the range
        # (the automatic method's strictly inside).
        assert np.array_equal(x, copy)
        if method == "automatic":
            assert np.all((x > min(a, b)) & (x < max(a, b)))
        else:
            assert np.all((x >= min(a, b)) & (x <= max(a, b)))


def test_batches_cannot_be_written():
    def f(x):
        x[0] = 0.0
        return x

    with pytest.raises(ValueError, match="read-only"):
        kestrum.integrate(f, 0, 1, method="adaptive")


@pytest.mark.parametrize(
    "method, a, b",
    [("nonadaptive", 0, 1), ("adaptive", -1, 3), ("extrapolating", 0, INF), ("automatic", -INF, 1)],
)
def test_point_by_point(method, a, b):
    seen = []

    def f(x):
        seen.append(type(x))
        return lorentz(x)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", IntegrationWarning)
        points = kestrum.integrate(f, a, b, method=method, vectorized=False)
        batches = kestrum.integrate(lorentz, a, b, method=method)
    assert set(seen) == {float}
    assert len(seen) == points.evaluations
    # The same abscissae and values, so the same bits either way.
    assert points == batches


@pytest.mark.parametrize(
    "returns, error",
    [
        (lambda x: 1.0, "returned float for a batch of 21"),
        (lambda x: np.float64(1.0), r"returned float64 of shape \(\) for a batch of 21"),
        (lambda x: x[:-1], r"ndarray of shape \(20,\) for a batch of 21"),
        (lambda x: x[:, None], r"ndarray of shape \(21, 1\)"),
        (lambda x: None, "returned NoneType"),
    ],
)
def test_vectorised_f_must_return_one_value_per_abscissa(returns, error):
    with pytest.raises(ValueError, match=error):
        kestrum.integrate(returns, 0, 1, method="adaptive")


def test_vectorised_f_may_return_any_numeric_sequence():
    r = kestrum.integrate(lambda x: [1] * len(x), 0, 2, method="adaptive")
    assert r.value == 2.0 and r.status == Status.KESTRUM_OK


def test_point_f_must_return_a_number():
    with pytest.raises(TypeError, match="must be real number, not str"):
        kestrum.integrate(lambda x: "1", 0, 1, method="adaptive", vectorized=False)


class Boom(Exception):
    pass


def raising(error, message, on_call):
    """The kink, except that f's call number on_call raises error(message); f.arrays has its
    batches. The exception is made when raised, so that only the caller holds it."""

    def f(x):
        if isinstance(x, np.ndarray):
            f.arrays.append(weakref.ref(x))
        f.calls += 1
        if f.calls == on_call:
            raise error(message)
        return kink(x)

    f.calls, f.arrays = 0, []
    return f


# (f, a, options, what the TypeError says, a function of the same shape that f should have been):
# f raises TypeError on its first batch, and the error says how f is called.
FIRST_TYPE_ERRORS = {
    "a function of one float": (
        math.sqrt, 0, {}, "NumPy array of abscissae.*vectorized=False",
        lambda x: np.sqrt(x)),
    "x alone, with distances": (
        np.exp, 0, {"distance": True}, re.escape("called as f(x, xa, xb)"),
        lambda x, xa, xb: np.exp(x)),
    "x alone, a family with distances": (
        np.exp, [0, 0.5], {"distance": True}, re.escape("called as f(x, xa, xb)"),
        lambda x, xa, xb: np.exp(x)),
}


@pytest.mark.parametrize("case", FIRST_TYPE_ERRORS)
def test_type_error_on_the_first_batch_says_how_f_is_called(case):
    f, a, options, says, fitting = FIRST_TYPE_ERRORS[case]
    with pytest.raises(TypeError, match=says) as excinfo:
        kestrum.integrate(f, a, 1, **options)
    assert type(excinfo.value.__cause__) is TypeError
    assert "distance" not in options or "vectorized=False to call f" not in str(excinfo.value)
    assert np.all(kestrum.integrate(fitting, a, 1, **options).status == Status.KESTRUM_OK)


# (what f raises, on which of its calls, vectorized): each reaches the caller as it was raised.
UNCHANGED = [
    (ValueError, 1, True),  # only a TypeError on the first batch is explained
    (TypeError, 2, True),  # a later batch: f did take an array
    (TypeError, 1, False),  # point by point, f was given what it asked for
]


@pytest.mark.parametrize("error, raise_on, vectorized", UNCHANGED)
def test_other_exceptions_reach_the_caller_unchanged(error, raise_on, vectorized):
    f = raising(error, "from f", raise_on)
    with pytest.raises(error, match="^from f$") as excinfo:
        kestrum.integrate(f, 0, 1, vectorized=vectorized)
    assert excinfo.value.__cause__ is None


@pytest.mark.parametrize("vectorized", [True, False])
@pytest.mark.parametrize("method", METHODS)
def test_exception_from_f_reaches_the_caller(method, vectorized):
    # f raises on its third batch; point by point, on its 50th call, in the third batch of
    # methods 0-2.
    raise_on = 3 if vectorized else 50
    f = raising(Boom, "third batch", raise_on)
    with pytest.raises(Boom, match="third batch") as excinfo:
        kestrum.integrate(f, 0, 1, method=method, vectorized=vectorized)
    assert f.calls == raise_on
    assert excinfo.traceback[-1].name == "f"  # the traceback still ends where f raised

    # Nothing of the failed call is kept: the exception and the batches are only the test's.
    error = excinfo.value
    del excinfo
    error.__traceback__ = None
    assert sys.getrefcount(error) == 2
    assert all(ref() is None for ref in f.arrays)

    f.calls = -sys.maxsize
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", IntegrationWarning)  # the nonadaptive rules miss the kink
        r = kestrum.integrate(f, 0, 1, method=method, vectorized=vectorized)
    assert abs(r.value - KINK_ON_0_1) < 1e-3


# Calls that end with each status that returns a result.
STATUS_CASES = [
    (Status.KESTRUM_LIMIT_REACHED, "nonadaptive", np.sqrt, 0, 1),
    (Status.KESTRUM_LIMIT_REACHED, "adaptive", kink, 0, 1),
    (Status.KESTRUM_UNRELIABLE, "adaptive", lambda x: np.abs(x - 0.3) ** -0.5, 0, 1),
    (Status.KESTRUM_NOT_FINITE, "automatic", lambda x: np.full_like(x, np.nan), 0, 1),
    (Status.KESTRUM_DIVERGENT, "automatic", lambda x: 1 / x, 1, INF),
    (Status.KESTRUM_OVERFLOW, "automatic", lambda x: x, 0, 1e200),
]


@pytest.mark.parametrize("status, method, f, a, b", STATUS_CASES)
def test_statuses_warn_or_raise_with_strict(status, method, f, a, b):
    options = {"interval_limit": 5} if status == Status.KESTRUM_LIMIT_REACHED else {}
    with pytest.warns(UserWarning, match=status.name) as record:
        r = kestrum.integrate(f, a, b, method=method, **options)
    assert r.status == status
    assert len(record) == 1 and isinstance(record[0].message, IntegrationWarning)
    assert record[0].message.result is r
    assert record[0].filename == __file__  # the warning points at the caller

    with pytest.raises(IntegrationError, match=status.name) as excinfo:
        kestrum.integrate(f, a, b, method=method, strict=True, **options)
    assert repr(excinfo.value.result) == repr(r)  # the same result, NaN included


def test_not_finite_ends_with_the_batch_that_returned_it():
    reaches = []  # per batch: whether it has an abscissa above 0.5

    def f(x):
        reaches.append(bool(np.any(x > 0.5)))
        return np.where(x > 0.5, np.inf, 1.0) if len(reaches) > 1 else kink(x)

    with pytest.warns(IntegrationWarning, match="KESTRUM_NOT_FINITE"):
        r = kestrum.integrate(f, 0, 1, method="automatic")
    # After the first batch, the first that reaches above 0.5 returns an infinity and is the last.
    assert r.calls == len(reaches) >= 2
    assert reaches[-1] and not any(reaches[1:-1])
    assert math.isnan(r.value) and math.isnan(r.abserr)


# What each status the library can report becomes, whichever call produced it.
STATUS_OUTCOMES = {
    Status.KESTRUM_OK: None,
    Status.KESTRUM_FAILED: ValueError,
    Status.KESTRUM_BAD_ARGUMENT: ValueError,
    Status.KESTRUM_NO_MEMORY: MemoryError,
    Status.KESTRUM_LIMIT_REACHED: IntegrationWarning,
    Status.KESTRUM_UNRELIABLE: IntegrationWarning,
    Status.KESTRUM_NOT_FINITE: IntegrationWarning,
    Status.KESTRUM_DIVERGENT: IntegrationWarning,
    Status.KESTRUM_OVERFLOW: IntegrationWarning,
}


@pytest.mark.parametrize("status", list(Status))
def test_every_status_maps_to_a_result_warning_or_exception(status, monkeypatch):
    def library(*arguments):
        return 1.5, 0.25, int(status), 21, 1, 0.25

    monkeypatch.setattr(kestrum._kestrum, "integrate", library)
    outcome = STATUS_OUTCOMES[status]
    if outcome is None:
        assert kestrum.integrate(np.exp, 0, 1, strict=True).status == status
    elif outcome is IntegrationWarning:
        with pytest.warns(IntegrationWarning, match=status.name):
            r = kestrum.integrate(np.exp, 0, 1)
        assert (r.value, r.abserr, r.status, r.evaluations, r.calls) == (1.5, 0.25, status, 21, 1)
        with pytest.raises(IntegrationError, match=status.name):
            kestrum.integrate(np.exp, 0, 1, strict=True)
    else:
        with pytest.raises(outcome, match=status.name):
            kestrum.integrate(np.exp, 0, 1)


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("status", ["KESTRUM_LIMIT_REACHED", "KESTRUM_UNRELIABLE"])
def test_advice_fits_the_method_that_ran(method, status, monkeypatch):
    monkeypatch.setattr(kestrum._kestrum, "integrate",
                        lambda *_: (1.5, 0.25, Status[status], 21, 1, 0.25))
    with pytest.warns(IntegrationWarning, match=status) as record:
        kestrum.integrate(np.exp, 0, 1, method=method)
    message = str(record[0].message)
    assert f"method={method!r}" not in message and f"method='{method}'" not in message
    if method != "automatic" and status == "KESTRUM_UNRELIABLE":
        assert "method='automatic'" in message
    # The fixed rules of the nonadaptive method take no interval_limit.
    assert ("interval_limit" in message) == (status == "KESTRUM_LIMIT_REACHED"
                                             and method != "nonadaptive")


HEADER = pathlib.Path(__file__).resolve().parents[2] / "include" / "kestrum.h"


def test_facts_come_from_the_header():
    text = HEADER.read_text()
    listed = dict(re.findall(r"X\((KESTRUM_(?!METHOD_)\w+), (-?\d+),", text))
    assert {s.name: s.value for s in Status} == {n: int(v) for n, v in listed.items()}
    methods = re.findall(r'X\(KESTRUM_METHOD_(\w+), (\d+), "(\w+)"', text)
    assert [(m.name, m.value) for m in Method] == [(n, int(v)) for n, v, _ in methods]
    # A method by its header name is that method.
    for _, value, name in methods:
        assert kestrum.integrate(np.exp, 0, 1, method=name) == kestrum.integrate(
            np.exp, 0, 1, method=Method(int(value)))
    version = ".".join(re.findall(r"#define KESTRUM_VERSION_(?:MAJOR|MINOR|PATCH) (\d+)", text))
    assert kestrum.__version__ == version
    rules = re.search(r"#define KESTRUM_RULE_POINTS (.*)", text).group(1)
    assert kestrum._kestrum.rule_points == tuple(int(p) for p in rules.split(","))
    norms = re.findall(r"KESTRUM_NORM_(\w+) = (\d+)", text)
    assert dict(kestrum._kestrum.norms) == {name.lower(): int(v) for name, v in norms}
    # help(integrate) quotes them as the header has them.
    *most, last = (p.strip() for p in rules.split(","))
    doc = " ".join(kestrum.integrate.__doc__.split())
    assert f"adaptive: {', '.join(most)} or {last} points per rule" in doc
    largest = re.search(r"#define KESTRUM_AUTOMATIC_LARGEST_BATCH (\d+)", text).group(1)
    assert f"LARGEST_BATCH ({largest})" in doc and "{" not in doc


def test_the_readme_example_prints_what_it_says(capsys):
    readme = (HEADER.parents[1] / "README.md").read_text(encoding="utf-8")
    example = re.search(r"```python\n(.*?)```", readme, re.S).group(1)
    shown = re.findall(r"^# (.*)$", example, re.M)[-1]
    exec(compile(example, "README.md", "exec"), {})
    assert capsys.readouterr().out == shown + "\n"


def test_the_readme_quotes_the_benchmark_as_measured():
    # The speed claim compares the vectorised call with what a user writes for a scalar function,
    # the math module point by point, and takes its figures from the committed table.
    root = HEADER.parents[1]
    table = (root / "python" / "bench" / "results" / "table.md").read_text(encoding="utf-8")
    row = next(line for line in table.splitlines()
               if line.startswith("| sin x on [0, 200], adaptive, 21 points |"))
    vectorised, with_math = (float(cell) for cell in row.split("|")[4:6])
    readme = (root / "README.md").read_text(encoding="utf-8")
    claim = (f"vectorised call takes {vectorised:.0f} µs and the call point by point with "
             f"`math.sin` {with_math:.0f} µs, {with_math / vectorised:.1f} times as")
    assert claim in " ".join(readme.split())


def test_the_stub_names_every_member_and_public_name():
    stub = ast.parse((pathlib.Path(kestrum.__file__).parent / "__init__.pyi").read_text())
    classes = {n.name: n for n in stub.body if isinstance(n, ast.ClassDef)}
    for enum_class in (Method, Status):
        members = [t.id for n in classes[enum_class.__name__].body if isinstance(n, ast.Assign)
                   for t in n.targets]
        assert members == [m.name for m in enum_class]
    public = {name for name in dir(kestrum) if not name.startswith("_")}
    assert public == set(kestrum.__all__) - {"__version__"}
    assert all(hasattr(kestrum, name) for name in kestrum.__all__)


@pytest.mark.parametrize(
    "a, b, options, reason",
    [
        (0, 1, {"method": "adaptive", "epsrel": 0.0}, "epsrel must exceed"),
        (0, INF, {"method": "extrapolating", "epsrel": 1e-15, "epsabs": -1}, "epsrel must exceed"),
        (0, 1, {"epsrel": 0.0}, "epsrel must exceed"),
        (0, INF, {"method": "nonadaptive"}, r"\(nonadaptive\) takes finite limits only"),
        (-INF, 0, {"method": "adaptive"}, r"\(adaptive\) takes finite limits only"),
        (0, 1, {"method": "adaptive", "rule_points": 17}, "rule_points=17"),
        (0, 1, {"method": "automatic", "rule_points": 21}, "rule_points=21"),
        (0, 1, {"method": "adaptive", "interval_limit": 0}, "interval_limit must be at least 1"),
        (0, 1, {"method": "extrapolating", "interval_limit": 0}, "interval_limit must be at least"),
        (0, 1, {"interval_limit": -1}, "interval_limit=-1 is out of range"),
        (math.nan, 1, {}, "must not be NaN"),
        (0, 1, {"epsrel": math.nan}, "tolerances must not be NaN"),
        (0, INF, {"method": "extrapolating", "epsabs": math.nan}, "tolerances must not be NaN"),
        (0, 1, {"method": "adaptive", "epsabs": 1e-3, "epsrel": math.nan}, "must not be NaN"),
        (0, 1, {"method": "fast"}, "unknown method 'fast'"),
        (0, 1, {"method": 4}, "unknown method 4"),
    ],
)
def test_refused_arguments_raise_value_error_with_the_reason(a, b, options, reason):
    def f(x):
        pytest.fail("f was called")

    with pytest.raises(ValueError, match=reason):
        kestrum.integrate(f, a, b, **options)


@pytest.mark.parametrize("method", ["adaptive", "extrapolating", "automatic"])
def test_work_area_that_cannot_be_allocated_raises_memory_error(method):
    with pytest.raises(MemoryError, match="KESTRUM_NO_MEMORY"):
        kestrum.integrate(kink, 0, 1, method=method, interval_limit=2**58)


@pytest.mark.parametrize(
    "method, a, b",
    [(m, 0.0, 2.0) for m in METHODS] + [("extrapolating", -1.0, INF), ("automatic", -INF, 1.0)],
)
def test_reversed_limits_negate_the_integral(method, a, b):
    forward = kestrum.integrate(lambda x: np.exp(-x * x), a, b, method=method)
    backward = kestrum.integrate(lambda x: np.exp(-x * x), b, a, method=method)
    assert backward.value == -forward.value
    assert (backward.abserr, backward.status) == (forward.abserr, forward.status)


@pytest.mark.parametrize("method", METHODS)
def test_equal_limits_give_zero(method):
    with warnings.catch_warnings():
        # The extrapolating method never meets a relative tolerance on an integral of 0.
        warnings.simplefilter("ignore", IntegrationWarning)
        r = kestrum.integrate(np.exp, 1.5, 1.5, method=method)
    assert (r.value, r.abserr) == (0.0, 0.0)
    if method != "extrapolating":
        assert r.status == Status.KESTRUM_OK


def test_nested_integral():
    # exp(-(x^2 + y^2)) over the unit disc is pi * (1 - 1/e); f integrates over y for each x.
    def over_y(x):
        h = math.sqrt(max(0.0, 1.0 - x * x))
        return kestrum.integrate(lambda y: np.exp(-x * x - y * y), -h, h, method="adaptive").value

    r = kestrum.integrate(np.vectorize(over_y), -1, 1, method="extrapolating", epsrel=1e-9)
    assert r.status == Status.KESTRUM_OK
    assert abs(r.value - math.pi * (1 - 1 / math.e)) < 1e-9


# Breakpoints and distances: integrands whose trouble lies at a named point or at a limit.
SEGMENTED = {
    "kink at a breakpoint": (lambda x: np.abs(x - 0.3), {"breakpoints": [0.3]}, 0.0, 1.0, 0.29),
    "|x - 0.3|^-1/2 with distances": (
        lambda x, xa, xb: 1 / np.sqrt(np.where(x < 0.3, xb, xa)),
        {"breakpoints": (0.3,), "distance": True}, 0.0, 1.0, 2 * (0.3**0.5 + 0.7**0.5)),
    "1/sqrt(1 - x^2) as 1/sqrt(xa xb)": (
        lambda x, xa, xb: 1 / np.sqrt(xa * xb), {"distance": True}, -1.0, 1.0, math.pi),
    "exp(-|x - 1|) on the real line": (
        lambda x: np.exp(-np.abs(x - 1)), {"breakpoints": np.array([1.0])}, -INF, INF, 2.0),
}


@pytest.mark.parametrize("vectorized", [True, False])
@pytest.mark.parametrize("case", SEGMENTED)
def test_breakpoints_and_distances(case, vectorized):
    f, options, a, b, exact = SEGMENTED[case]
    if not vectorized:
        point = f
        f = lambda *args: float(point(*(np.float64(v) for v in args)))  # noqa: E731
    r = kestrum.integrate(f, a, b, epsrel=1e-13, vectorized=vectorized, **options)
    assert r.status == Status.KESTRUM_OK
    assert abs(r.value - exact) <= r.abserr
    assert r.abserr <= 1e-13 * abs(exact)
    assert r.error_norm == r.abserr


def test_distances_come_as_three_read_only_arrays_of_one_shape():
    seen = []

    def f(x, xa, xb):
        seen.append((x.shape, xa.shape, xb.shape, xa.flags.writeable, xb.flags.writeable))
        assert np.all(xa > 0) and np.all(xb > 0)
        # x - 2 to the rounding of x, and xa far below it where x cannot leave 2.
        assert np.all(np.abs(x - 2.0 - xa) <= 4e-16 * x) and np.all(np.isinf(xb))
        return np.exp(-xa) / np.sqrt(xa)

    r = kestrum.integrate(f, 2.0, INF, distance=True)
    assert abs(r.value - math.sqrt(math.pi)) <= r.abserr
    assert all(s[0] == s[1] == s[2] and not s[3] and not s[4] for s in seen)


@pytest.mark.parametrize(
    "options, reason",
    [
        ({"breakpoints": [0.6, 0.2]}, "not increasing"),
        ({"breakpoints": [0.2, 0.2]}, "not increasing"),
        ({"breakpoints": [1.0]}, "strictly between a and b"),
        ({"breakpoints": [float("nan")]}, "NaN or not strictly between"),
        ({"breakpoints": [0.5], "method": "adaptive"}, "need method='automatic'"),
        ({"distance": True, "method": "nonadaptive"}, "need method='automatic'"),
        ({"norm": "sum"}, "norm='sum'"),
    ],
)
def test_refused_breakpoints_and_norms_raise_value_error(options, reason):
    def f(x):
        raise AssertionError("f must not be called")

    with pytest.raises(ValueError, match=re.escape(reason)) as excinfo:
        kestrum.integrate(f, 0.0, 1.0, **options)
    assert "frequency" not in str(excinfo.value)  # no factor was asked for


@pytest.mark.parametrize("breakpoints", [0.5, np.float64(0.5), "0.5", [0.2, None], [0.2, "x"]])
def test_breakpoints_that_are_not_a_sequence_of_floats_raise_type_error(breakpoints):
    def f(x):
        raise AssertionError("f must not be called")

    with pytest.raises(TypeError, match="breakpoints must be a sequence of floats"):
        kestrum.integrate(f, 0.0, 1.0, breakpoints=breakpoints)


# The oscillating factor: f returns f alone, the library multiplies in sin or cos(frequency x).
OSCILLATING = {
    "sin(x)/x on [0, inf)": (lambda x: 1 / x, "sin", 1.0, 0.0, INF, math.pi / 2, {}),
    "sin(x)/x from inf to 0": (lambda x: 1 / x, "sin", 1.0, INF, 0.0, -math.pi / 2, {}),
    "cos(10x)/sqrt(x) on [0, inf)": (
        lambda x: 1 / np.sqrt(x), "cos", 10, 0.0, INF, math.sqrt(math.pi / 20), {}),
    "e^x sin 2x on (-inf, 0]: the factor in x": (np.exp, "sin", 2, -INF, 0.0, -0.4, {}),
    "cos(3x)/(1 + x^2) on the real line": (
        lambda x: 1 / (1 + x * x), "cos", 3, -INF, INF, math.pi * math.exp(-3), {}),
    "cos(2x) on [0, pi/2], split at 0.5": (
        lambda x: np.ones_like(x), "cos", 2, 0.0, math.pi / 2, 0.0,
        {"breakpoints": [0.5], "epsabs": 1e-13}),
}


@pytest.mark.parametrize("vectorized", [True, False])
@pytest.mark.parametrize("case", OSCILLATING)
def test_oscillating_factor(case, vectorized):
    f, oscillation, frequency, a, b, exact, options = OSCILLATING[case]
    if not vectorized:
        point = f
        f = lambda x: float(point(np.float64(x)))  # noqa: E731
    options = {"epsrel": 1e-12, "epsabs": 1e-15, **options}
    r = kestrum.integrate(f, a, b, vectorized=vectorized, oscillation=oscillation,
                          frequency=frequency, **options)
    assert r.status == Status.KESTRUM_OK
    assert abs(r.value - exact) <= r.abserr
    assert r.abserr <= max(1e-12 * abs(exact), options["epsabs"])


@pytest.mark.parametrize(
    "a, b, options, reason",
    [
        (0, INF, {"oscillation": "sin"}, "needs a frequency"),
        (0, INF, {"frequency": 2.0}, "needs oscillation='sin' or 'cos'"),
        (0, INF, {"oscillation": "tan", "frequency": 1}, "oscillation='tan'"),
        (0, INF, {"oscillation": "sin", "frequency": 0}, "frequency is not finite and > 0"),
        (0, 1, {"oscillation": "cos", "frequency": -1}, "frequency is not finite and > 0"),
        (0, INF, {"oscillation": "sin", "frequency": math.nan}, "frequency is not finite"),
        (0, INF, {"oscillation": "sin", "frequency": INF}, "frequency is not finite"),
        (-INF, INF, {"oscillation": "cos", "frequency": 1, "breakpoints": [1.0]}, "no breakpoints"),
        (0, INF, {"oscillation": "sin", "frequency": 1, "breakpoints": [1.0]}, "no breakpoints"),
        (-INF, 0, {"oscillation": "sin", "frequency": 1, "distance": True}, "no distances"),
        (0, 1, {"oscillation": "sin", "frequency": 1, "method": "adaptive"},
         "needs method='automatic'"),
    ],
)
def test_refused_oscillating_factors_raise_value_error(a, b, options, reason):
    def f(x, *distances):
        raise AssertionError("f must not be called")

    with pytest.raises(ValueError, match=re.escape(reason)):
        kestrum.integrate(f, a, b, **options)

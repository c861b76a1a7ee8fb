"""Values beyond one real number per abscissa: complex values, m components on the same abscissae,
and the shapes f may return for them."""

import cmath
import dataclasses
import math
import re

import numpy as np
import pytest

import kestrum
from kestrum import Status

E1 = math.e - 1
# The integral of e^(ix) over [0, pi].
EXP_I_PI = 2j


def moments(x):
    return np.stack([np.ones_like(x), x, x * x])


# (f, vectorized, the exact value: a float, a complex, or a list for an ndarray of shape (m,)).
SHAPES = {
    "(n,) real": (np.exp, True, E1),
    "(n,) complex": (lambda x: np.exp(1j * x), True, EXP_I_PI),
    "(m, n) real": (moments, True, [math.pi, math.pi**2 / 2, math.pi**3 / 3]),
    "(1, n) real": (lambda x: np.exp(x)[None, :], True, [math.exp(math.pi) - 1]),
    "(m, n) complex": (lambda x: np.stack([np.exp(1j * x), x]), True, [EXP_I_PI, math.pi**2 / 2]),
    "points: float": (math.exp, False, E1),
    "points: complex": (lambda x: cmath.exp(1j * x), False, EXP_I_PI),
    "points: sequence": (lambda x: (1.0, x, x * x), False, [math.pi, math.pi**2 / 2, math.pi**3 / 3]),
    "points: length-1 list": (lambda x: [cmath.exp(1j * x)], False, [EXP_I_PI]),
}


@pytest.mark.parametrize("case", SHAPES)
def test_the_value_takes_the_shape_of_what_f_returns(case):
    f, vectorized, exact = SHAPES[case]
    b = 1.0 if exact == E1 else math.pi
    r = kestrum.integrate(f, 0.0, b, vectorized=vectorized, epsrel=1e-12)
    assert r.status == Status.KESTRUM_OK
    if isinstance(exact, list):
        exact = np.array(exact)
        assert isinstance(r.value, np.ndarray) and r.value.shape == exact.shape
        assert r.value.dtype == (np.complex128 if np.iscomplexobj(exact) else np.float64)
        assert isinstance(r.abserr, np.ndarray) and r.abserr.shape == exact.shape
        assert r.error_norm == r.abserr.max()
    else:
        assert type(r.value) is type(exact) and type(r.abserr) is float
        assert r.error_norm == r.abserr
    assert np.all(np.abs(r.value - exact) <= r.abserr)
    assert np.all(r.abserr <= 1e-12 * np.abs(exact))


def test_a_complex_call_samples_what_a_real_one_does():
    # The first batch fixes the shape; the call made again for complex values hands its values
    # back instead of calling f twice, so f sees the abscissae of the real call exactly once.
    seen = {True: [], False: []}

    def f(x, imaginary):
        seen[imaginary].append(x.copy())
        return np.exp(x) * (1 + 1j) if imaginary else np.exp(x)

    real = kestrum.integrate(lambda x: f(x, False), -1.0, 2.0)
    both = kestrum.integrate(lambda x: f(x, True), -1.0, 2.0)
    assert len(seen[True]) == len(seen[False]) == both.calls == real.calls
    assert all(np.array_equal(p, q) for p, q in zip(seen[True], seen[False]))
    assert both.value == complex(real.value, real.value)
    assert both.evaluations == real.evaluations


def test_real_batches_after_complex_ones_are_complex():
    # emath.sqrt is complex where x < 0.5 and real where x > 0.5: the breakpoint splits them.
    r = kestrum.integrate(lambda x: np.emath.sqrt(x - 0.5), 0.0, 1.0, breakpoints=[0.5])
    exact = 2 / 3 * 0.5**1.5 * (1 + 1j)
    assert r.status == Status.KESTRUM_OK and isinstance(r.value, complex)
    assert abs(r.value - exact) <= r.abserr <= 1e-10 * abs(exact)


def rows_changing(first, later):
    """f whose first batch returns `first` and every later one `later`, each (m, complex): m rows
    of |x - 1/3| (a kink, so that the call takes more batches than its first), m = 0 for shape
    (n,), times 1j when complex."""
    def f(x):
        m, complex_values = first if f.calls == 0 else later
        f.calls += 1
        values = np.stack([np.abs(x - 1 / 3)] * m) if m else np.abs(x - 1 / 3)
        return values * 1j if complex_values else values

    f.calls = 0
    return f


# (f, what the error says it received and what it says it expected, as regular expressions)
WRONG_SHAPES = {
    "(n, 2) first": (lambda x: np.stack([x, x], axis=1), r"shape \(21, 2\)", r"\(m, 21\)"),
    "a scalar first": (lambda x: 1.0, "float", r"shape \(21,\)"),
    "3 rows after 2": (rows_changing((2, False), (3, False)), r"\(3, (\d+)\)", r"\(2, \1\)"),
    "(n,) after (1, n)": (rows_changing((1, False), (0, False)), r"\((\d+),\)", r"\(1, \1\)"),
    "complex after real": (
        rows_changing((2, False), (2, True)), r"complex values of shape \(2, (\d+)\)",
        r"real values of shape \(2, \1\)"),
}


@pytest.mark.parametrize("case", WRONG_SHAPES)
def test_wrong_shapes_name_the_shape_received_and_expected(case):
    f, received, expected = WRONG_SHAPES[case]
    with pytest.raises(ValueError) as excinfo:
        kestrum.integrate(f, 0.0, 1.0)
    message = str(excinfo.value)
    assert re.search(received + ".*" + expected, message), message


def test_point_values_of_changing_length_are_refused():
    with pytest.raises(ValueError, match=r"list of length \d at x = .* but list of length \d at"):
        kestrum.integrate(lambda x: [x, x] if x < 0.5 else [x], 0.0, 1.0, vectorized=False)


@pytest.mark.parametrize("epsrel", [1e-12, None, 1e-6])
def test_the_resolvent_near_the_real_axis_with_its_pole_named(epsrel):
    # 1/(x - c - i eps) on [-1, 1]: x - c is -xb left of c and xa right of it, exact at every
    # abscissa however close to c. The integral is log((1 - c - i eps) / (-1 - c - i eps)),
    # principal logarithms, as x - c - i eps stays below the real axis. The two segments' real
    # parts, about -18.7 and +18.1, cancel to -0.62: at the default tolerance and looser ones too
    # the sum meets epsrel of itself, with no warning.
    c, eps = 0.3, 1e-8
    tolerance = {} if epsrel is None else {"epsrel": epsrel}
    exact = cmath.log(1 - c - 1j * eps) - cmath.log(-1 - c - 1j * eps)

    def f(x, xa, xb):
        return 1 / (np.where(x < c, -xb, xa) - 1j * eps)

    r = kestrum.integrate(f, -1.0, 1.0, breakpoints=[c], distance=True, **tolerance)
    assert r.status == Status.KESTRUM_OK and isinstance(r.value, complex)
    assert abs(r.value - exact) <= (epsrel or 1e-10) * abs(exact)
    assert abs(r.value - exact) <= r.abserr


def test_the_norm_decides_when_several_components_converge():
    # A large smooth component beside a small one with a kink: max and l2 need the small one only
    # to the large one's scale, each to its own.
    def f(x):
        return np.stack([np.exp(x), 1e-6 * np.abs(x - 1 / 3)])

    exact = np.array([E1, 1e-6 * (1 / 18 + 2 / 9)])
    results = {norm: kestrum.integrate(f, 0.0, 1.0, norm=norm) for norm in ("max", "l2", "each")}
    for norm, r in results.items():
        assert r.status == Status.KESTRUM_OK, norm
        assert np.all(np.abs(r.value - exact) <= r.abserr), norm
    assert results["max"].error_norm == results["max"].abserr.max()
    assert results["l2"].error_norm == pytest.approx(np.hypot(*results["l2"].abserr), rel=1e-15)
    assert results["each"].abserr[1] <= 1e-10 * exact[1] < results["max"].abserr[1]
    assert results["each"].evaluations > results["max"].evaluations


def exponential_integral(x):
    """Ei(x) for a moderate x != 0: Euler's constant + log |x| + the sum of x^k / (k k!)."""
    total, term, k = 0.0, 1.0, 0
    while True:
        k += 1
        term *= x / k
        total += term / k
        if abs(term / k) <= 1e-18 * abs(total):
            return 0.5772156649015329 + math.log(abs(x)) + total


def test_the_oscillating_factor_on_a_half_line_multiplies_every_component():
    # [1, x] / (1 + x^2) times sin(x), and (1 + i x) / (1 + x^2) times cos(x), on [0, inf):
    # the sine integral of 1/(1 + x^2) is (e^-1 Ei(1) - e Ei(-1)) / 2, the cosine integral of
    # x/(1 + x^2) -(e^-1 Ei(1) + e Ei(-1)) / 2, the other two (pi / 2) e^-1.
    ei_plus, ei_minus, e = exponential_integral(1.0), exponential_integral(-1.0), math.e
    half_pi_exp = math.pi / 2 / e
    pair = kestrum.integrate(lambda x: np.stack([1 / (1 + x * x), x / (1 + x * x)]), 0.0,
                             math.inf, oscillation="sin", frequency=1.0, epsrel=1e-12)
    exact = np.array([(ei_plus / e - e * ei_minus) / 2, half_pi_exp])
    assert pair.status == Status.KESTRUM_OK
    assert np.all(np.abs(pair.value - exact) <= pair.abserr)
    assert np.all(np.abs(pair.value - exact) <= 1e-12 * exact)
    rational = kestrum.integrate(lambda x: (1 + 1j * x) / (1 + x * x), 0.0, math.inf,
                                 oscillation="cos", frequency=1.0, epsrel=1e-12)
    exact = complex(half_pi_exp, -(ei_plus / e + e * ei_minus) / 2)
    assert rational.status == Status.KESTRUM_OK and isinstance(rational.value, complex)
    assert abs(rational.value - exact) <= min(rational.abserr, 1e-12 * abs(exact))


def test_results_with_arrays_compare_field_by_field():
    vector = kestrum.integrate(moments, 0.0, math.pi, vectorized=True)
    family = kestrum.integrate(lambda x, w: np.exp(-w * x), 0.0, 1.0, args=(np.array([1.0, 2.0]),),
                               vectorized=True)
    for r in (vector, family):
        same = kestrum.Result(*(np.copy(v) if isinstance(v, np.ndarray) else v
                                for v in (r.value, r.abserr, r.status, r.evaluations, r.calls,
                                          r.error_norm)))
        assert r == same and not r != same
        with pytest.raises(TypeError, match="unhashable"):
            hash(r)

    def changed(**fields):
        return dataclasses.replace(vector, **fields)

    differing = {  # a Result unequal to vector
        "one element": changed(value=vector.value + [0.0, 0.0, 1e-9]),
        "the dtype": changed(value=vector.value.astype(complex)),
        "the shape": changed(abserr=vector.abserr[:2]),
        "an array for a number": changed(error_norm=np.array([vector.error_norm])),
        "NaN, as array_equal": changed(value=np.full(3, np.nan)),
    }
    for name, other in differing.items():
        assert other != vector and vector != other, name
    assert changed(value=np.full(3, np.nan)) != changed(value=np.full(3, np.nan))
    assert family != dataclasses.replace(family, status=family.status + [0, 1])
    assert vector != 1.0  # another type is not a Result

    one = kestrum.integrate(np.exp, 0.0, 1.0)
    again = kestrum.integrate(np.exp, 0.0, 1.0)
    assert one == again and hash(one) == hash(again)
    assert one != dataclasses.replace(one, calls=one.calls + 1)

"""Families: arrays in a, b or args integrate as one kestrum_integrate_family call, every
integral as its own call would end, with shared calls of f."""

import math
import pickle
import struct
import warnings

import numpy as np
import pytest

import kestrum
from kestrum import IntegrationError, IntegrationWarning, Status

INF = float("inf")


def bits(values):
    """The bytes of each double: of both parts of complex values."""
    values = np.asarray(values)
    if values.dtype.kind == "c":
        values = np.stack([values.real, values.imag])
    return [struct.pack("<d", float(v)) for v in np.ravel(values)]


def gaussian(x, a):
    return np.exp(-a * x * x)


def single(f, a, b, args=(), **options):
    """Each integral alone, warnings of failures silenced."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", IntegrationWarning)
        return kestrum.integrate(f, a, b, args=args, **options)


def expect_as_single_calls(result, f, a, b, args, **options):
    shape = result.value.shape
    a, b = np.broadcast_to(a, shape), np.broadcast_to(b, shape)
    args = [np.broadcast_to(p, shape) if isinstance(p, (list, np.ndarray)) else p for p in args]
    for k in np.ndindex(shape):
        params = tuple(p[k] if isinstance(p, np.ndarray) else p for p in args)
        alone = single(f, a[k], b[k], params, **options)
        assert bits([result.value[k], result.abserr[k]]) == bits([alone.value, alone.abserr]), k
        assert result.status[k] == alone.status, k
        assert result.evaluations[k] == alone.evaluations, k


def test_arrays_broadcast_and_every_integral_ends_as_alone():
    # Limits of shapes (2, 1) and (3,), a parameter of shape (3,) and a scalar passed unchanged.
    a = np.array([[-INF], [0.0]])
    b = [INF, 2.0, 5.0]
    width = np.array([0.1, 1.0, 10.0])
    seen_scale = []

    def f(x, width, scale):
        seen_scale.append(scale)
        assert np.shape(width) in (x.shape, ())  # the family's array, or one call's number
        return scale * np.exp(-width * x * x)

    r = kestrum.integrate(f, a, b, args=(width, 2.0), epsrel=1e-12)
    assert r.value.shape == r.abserr.shape == r.status.shape == r.evaluations.shape == (2, 3)
    assert r.status.dtype == np.int32 and (r.status == 0).all()
    assert set(seen_scale) == {2.0}
    expect_as_single_calls(r, f, a, b, (width, 2.0), epsrel=1e-12)
    assert r.value[0, 0] == pytest.approx(2 * math.sqrt(math.pi / 0.1), rel=1e-12)
    singles = sum(single(f, a[i, 0], b[j], (width[j], 2.0), epsrel=1e-12).calls
                  for i in range(2) for j in range(3))
    assert r.calls < singles


@pytest.mark.parametrize("vectorized", [True, False])
def test_distances_and_point_by_point(vectorized):
    # (1 - x)^-p on [0, 1] written with xb, for p along the family.
    p = np.linspace(0.1, 0.9, 7)
    kinds = []

    def f(x, xa, xb, p):
        kinds.append((type(x), type(p)))
        return xb ** -p

    r = kestrum.integrate(f, 0.0, 1.0, args=(p,), distance=True, vectorized=vectorized,
                          epsrel=1e-12)
    assert (r.status == 0).all()
    np.testing.assert_allclose(r.value, 1 / (1 - p), rtol=1e-12)
    expected = (float, float) if not vectorized else (np.ndarray, np.ndarray)
    assert set(kinds) == {expected}
    expect_as_single_calls(r, f, 0.0, 1.0, (p,), distance=True, vectorized=vectorized,
                           epsrel=1e-12)


def test_one_failure_or_refusal_stays_with_its_integral():
    a = np.array([0.0, math.nan, 0.0, 0.0])
    cut = np.array([2.0, 2.0, 0.5, 2.0])  # integral 2 returns NaN beyond x = 0.5

    def f(x, cut):
        return np.where(x > cut, math.nan, x)

    with pytest.warns(IntegrationWarning) as caught:
        r = kestrum.integrate(f, a, 1.0, args=(cut,))
    message = str(caught[0].message)
    assert "2 of 4 integrals" in message
    assert "1 KESTRUM_BAD_ARGUMENT" in message and "1 KESTRUM_NOT_FINITE" in message
    assert list(r.status) == [Status.KESTRUM_OK, Status.KESTRUM_BAD_ARGUMENT,
                              Status.KESTRUM_NOT_FINITE, Status.KESTRUM_OK]
    assert r.value[1] == 0 and r.evaluations[1] == 0 and math.isnan(r.value[2])
    assert caught[0].message.result is not None
    with pytest.raises(IntegrationError) as raised:
        kestrum.integrate(f, a, 1.0, args=(cut,), strict=True)
    assert list(raised.value.result.status) == list(r.status)


def test_batch_size_caps_every_call_and_has_a_least_value():
    sizes = []

    def f(x, a):
        sizes.append(x.size)
        return gaussian(x, a)

    widths = np.logspace(-1, 1, 200)
    r = kestrum.integrate(f, -INF, INF, args=(widths,), batch_size=kestrum.LARGEST_BATCH,
                          epsrel=1e-12)
    assert max(sizes) <= kestrum.LARGEST_BATCH and len(sizes) == r.calls
    assert sum(sizes) == r.evaluations.sum()
    big = kestrum.integrate(gaussian, -INF, INF, args=(widths,), batch_size=100000, epsrel=1e-12)
    assert bits(big.value) == bits(r.value) and big.calls < r.calls
    for wrong in (kestrum.LARGEST_BATCH - 1, 0):
        with pytest.raises(ValueError, match="largest batch of one rule application"):
            kestrum.integrate(gaussian, -INF, INF, args=(widths,), batch_size=wrong)


@pytest.mark.parametrize("vectorized", [True, False])
def test_an_oscillating_factor_with_frequencies_broadcast_with_args(vectorized):
    # (1 + x)^-p sin(w x) on [0, inf) and on [0, 3]: p of shape (2, 1), w of shape (3,).
    p = np.array([[0.75], [1.5]])  # exponents without NumPy's fast paths for scalars
    w = np.array([1.0, 10.0, 100.0])
    b = np.array([[INF], [3.0]])

    def f(x, p):
        return (1 + x) ** -p

    r = kestrum.integrate(f, 0.0, b, args=(p,), oscillation="sin", frequency=w,
                          vectorized=vectorized, epsrel=1e-12)
    assert r.value.shape == (2, 3) and (r.status == 0).all()
    for i, j in np.ndindex(2, 3):
        alone = single(f, 0.0, b[i, 0], (p[i, 0],), oscillation="sin", frequency=w[j],
                       vectorized=vectorized, epsrel=1e-12)
        assert bits([r.value[i, j], r.abserr[i, j]]) == bits([alone.value, alone.abserr])
        assert r.evaluations[i, j] == alone.evaluations
    # One frequency for all, and a frequency array alone making the family.
    one = kestrum.integrate(f, 0.0, b, args=(p,), oscillation="cos", frequency=10.0,
                            vectorized=vectorized)
    assert one.value.shape == (2, 1)
    assert bits(one.value[:, 0]) == bits(
        [single(f, 0.0, b[i, 0], (p[i, 0],), oscillation="cos", frequency=10.0,
                vectorized=vectorized).value for i in range(2)])
    alone_w = kestrum.integrate(f, 0.0, INF, args=(0.75,), oscillation="sin", frequency=w,
                                vectorized=vectorized, epsrel=1e-12)
    assert alone_w.value.shape == (3,) and bits(alone_w.value) == bits(r.value[0])


def test_a_factor_refused_for_one_integral_or_for_the_family():
    # A NaN and a zero frequency, and a NaN limit: those integrals alone are refused; the whole
    # real line is taken, as its two halves.
    with pytest.warns(IntegrationWarning, match="3 KESTRUM_BAD_ARGUMENT"):
        r = kestrum.integrate(gaussian, [0.0, 0.0, 0.0, math.nan, -INF], INF, args=(1.0,),
                              oscillation="cos", frequency=[1.0, math.nan, 0.0, 1.0, 1.0])
    assert list(r.status) == ([Status.KESTRUM_OK] + [Status.KESTRUM_BAD_ARGUMENT] * 3
                              + [Status.KESTRUM_OK])
    assert abs(r.value[4] - math.sqrt(math.pi) * math.exp(-0.25)) <= r.abserr[4]
    family = {"a": 0.0, "b": [1.0, INF], "args": (1.0,)}
    for options, match in [({"oscillation": "sin", "frequency": -1.0}, "frequency is not finite"),
                           ({"oscillation": "sin"}, "needs a frequency"),
                           ({"frequency": [1.0, 2.0]}, "needs oscillation"),
                           ({"oscillation": "tan", "frequency": 1.0}, "choose one of"),
                           ({"oscillation": "sin", "frequency": 1.0,
                             "batch_size": kestrum.FACTOR_LARGEST_BATCH - 1},
                            "largest batch of one level with an oscillating factor")]:
        with pytest.raises(ValueError, match=match):
            kestrum.integrate(gaussian, family["a"], family["b"], args=family["args"], **options)
    sizes = []

    def f(x, a):
        sizes.append(x.size)
        return gaussian(x, a)

    kestrum.integrate(f, 0.0, INF, args=(np.linspace(0.1, 1, 20),), oscillation="sin",
                      frequency=3.0, batch_size=kestrum.FACTOR_LARGEST_BATCH)
    assert max(sizes) <= kestrum.FACTOR_LARGEST_BATCH


@pytest.mark.parametrize("options, match", [
    ({"method": "adaptive"}, "needs method='automatic'"),
    ({"breakpoints": [0.5]}, "takes no breakpoints"),
    ({"epsrel": 1e-16}, "epsrel must exceed"),
    ({"epsrel": math.nan}, "must not be NaN"),
])
def test_family_refusals(options, match):
    with pytest.raises(ValueError, match=match):
        kestrum.integrate(gaussian, 0.0, [1.0, 2.0], args=(1.0,), **options)


def moments(x, a, scale):
    """x^c e^(-a x) for c = 0, 1, 2: three rows."""
    return scale * np.stack([x ** c * np.exp(-a * x) for c in range(3)])


def waves(x, w, scale):
    """e^((i w - 1) x) and x e^((i w - 1) x): two complex rows."""
    wave = np.exp((1j * w - 1) * x)
    return scale * np.stack([wave, x * wave])


def wave(x, w, scale):
    return scale * np.exp((1j * w - 1) * x)


@pytest.mark.parametrize("f, b, norm, vectorized, m, dtype", [
    (moments, INF, "each", True, 3, np.float64),
    (moments, [[2.0], [INF]], "l2", False, 3, np.float64),
    (waves, math.pi, "each", True, 2, np.complex128),
    (waves, [[1.0], [INF]], "max", False, 2, np.complex128),
    (wave, [[math.pi], [2.0]], "max", True, None, np.complex128),
])
def test_several_or_complex_values_end_as_single_calls(f, b, norm, vectorized, m, dtype):
    # An array parameter and a scalar one: value and abserr of shape S + (m,), error_norm,
    # status and evaluations of shape S; each integral's bits as its own call's.
    p = np.array([0.5, 2.0, 3.0])
    if vectorized:
        g = f
    else:
        def g(x, p, scale):
            values = f(np.array([x]), p, scale)[..., 0]
            return complex(values) if values.ndim == 0 else list(values)
    r = kestrum.integrate(g, 0.0, b, args=(p, 2.0), norm=norm, vectorized=vectorized,
                          epsrel=1e-10)
    shape = np.broadcast_shapes(np.shape(b), p.shape)
    components = () if m is None else (m,)
    assert r.value.shape == r.abserr.shape == shape + components
    assert r.value.dtype == dtype and r.abserr.dtype == np.float64
    assert r.error_norm.shape == r.status.shape == r.evaluations.shape == shape
    assert (r.status == 0).all()
    for k in np.ndindex(shape):
        alone = single(g, 0.0, np.broadcast_to(b, shape)[k], (p[k[-1]], 2.0), norm=norm,
                       vectorized=vectorized, epsrel=1e-10)
        assert np.asarray(alone.value).dtype == dtype
        assert bits(r.value[k]) == bits(alone.value), k
        assert bits(r.abserr[k]) == bits(alone.abserr), k
        assert bits(r.error_norm[k]) == bits(alone.error_norm), k
        assert r.status[k] == alone.status and r.evaluations[k] == alone.evaluations, k
    if f is moments and np.ndim(b) == 0:
        np.testing.assert_allclose(r.value[0], [4, 8, 32], rtol=1e-9)  # 2 c! / 0.5^(c+1)


def test_wrong_shapes_and_exceptions_of_f_reach_the_caller():
    with pytest.raises(ValueError, match="for a batch of"):
        kestrum.integrate(lambda x, a: np.zeros(x.size + 1), 0.0, [1.0, 2.0], args=(1.0,))
    # The first batch fixes the shape: one of another shape later is refused.
    first = []

    def changes(x, a):
        first.append(x.size)
        return np.sqrt(x) if len(first) == 1 else np.stack([x, x])

    with pytest.raises(ValueError, match="its first batch fixed"):
        kestrum.integrate(changes, 0.0, [1.0, 2.0], args=(1.0,))

    def fails(x, a):
        raise ZeroDivisionError("inside f")

    with pytest.raises(ZeroDivisionError, match="inside f"):
        kestrum.integrate(fails, 0.0, [1.0, 2.0], args=(1.0,))


def test_lists_and_empty_families():
    # An integer list (taken by NumPy) beside a float64 array (gathered by the module).
    weight = np.array([4.0, 2.0, 3.0, 4.0])
    r = kestrum.integrate(lambda x, k, w: w * x ** k, 0.0, 1.0, args=([0, 1, 2, 3], weight))
    np.testing.assert_allclose(r.value, [4, 1, 1, 1], rtol=1e-14)
    assert r.calls == 1  # four first applications in one call
    empty = kestrum.integrate(gaussian, np.zeros(0), 1.0, args=(1.0,))
    assert empty.value.shape == (0,) and empty.calls == 0


def test_scalar_args_reach_a_single_call():
    r = kestrum.integrate(gaussian, -INF, INF, args=(4.0,), epsrel=1e-12)
    assert isinstance(r.value, float) and r.value == pytest.approx(math.sqrt(math.pi / 4))


def test_results_and_errors_pickle():
    r = kestrum.integrate(gaussian, -INF, INF, args=(np.array([1.0, 2.0]),))
    back = pickle.loads(pickle.dumps(r))
    assert bits(back.value) == bits(r.value) and (back.status == r.status).all()
    one = kestrum.integrate(np.exp, 0, 1)
    assert pickle.loads(pickle.dumps(one)) == one
    error = IntegrationError("message", one)
    again = pickle.loads(pickle.dumps(error))
    assert str(again) == "message" and again.result == one
    warning = pickle.loads(pickle.dumps(IntegrationWarning("w", one)))
    assert warning.result == one

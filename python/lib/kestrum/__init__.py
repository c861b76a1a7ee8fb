"""kestrum - one-dimensional numerical integration with NumPy batches.

    >>> import kestrum, numpy as np
    >>> r = kestrum.integrate(np.exp, 0, 1)
    >>> r.value, r.abserr, r.status

integrate(f, a, b) approximates the integral of f from a to b by one of four methods and reports
an error estimate and a status. The library evaluates f once per rule application: with
vectorized=True (the default) f receives the whole batch as one read-only float64 ndarray and
returns an array of the same length; with vectorized=False it is called once per abscissa with a
Python float.

Errors: bad arguments raise ValueError with the reason, a failed allocation MemoryError, and an
exception raised by f reaches the caller unchanged (no further call of f is made). Any other
status that is not KESTRUM_OK returns the result and issues an IntegrationWarning, or raises
IntegrationError with strict=True.

Threads: calls may run concurrently and may nest (f may call integrate). f runs on the caller's
thread, one batch at a time, with the interpreter lock held.
"""

import enum
import math
import operator
import warnings
from dataclasses import dataclass

from . import _kestrum

__all__ = ["Method", "Status", "Result", "IntegrationWarning", "IntegrationError", "integrate"]


class Method(enum.IntEnum):
    """Which integrator runs: its number in the C API (kestrum_method)."""

    NONADAPTIVE = 0  # 21/43/87-point nested rules; finite limits only; at most 87 evaluations
    ADAPTIVE = 1  # Gauss-Kronrod bisection; finite limits only
    EXTRAPOLATING = 2  # any range; bisection tree with epsilon extrapolation
    AUTOMATIC = 3  # any range; double-exponential levels, then bisection


class Status(enum.IntEnum):
    """How a call ended: the C API's kestrum_status. 0 is success, negative values failures."""

    KESTRUM_OK = 0  # the error estimate met the tolerance
    KESTRUM_FAILED = -1  # the library does not know the method (raised as ValueError)
    KESTRUM_BAD_ARGUMENT = -2  # an argument test failed (raised as ValueError)
    KESTRUM_NO_MEMORY = -3  # the method's work area was not allocated (raised as MemoryError)
    KESTRUM_LIMIT_REACHED = -101  # the last rule or interval_limit was used up
    KESTRUM_UNRELIABLE = -102  # adaptive, automatic: round-off, or a too small interval
    KESTRUM_NOT_FINITE = -103  # automatic method: f returned a NaN or an infinity; value NaN
    KESTRUM_DIVERGENT = -104  # automatic method: the integral appears not to exist; abserr inf
    KESTRUM_OVERFLOW = -105  # automatic method: f stayed finite, its integral overflows; abserr inf


# What each status that returns a result means, and what to change.
_ADVICE = {
    Status.KESTRUM_LIMIT_REACHED: (
        "the tolerance was not met before the rules or interval_limit ran out",
        "raise interval_limit, loosen epsrel or epsabs, or choose another method",
    ),
    Status.KESTRUM_UNRELIABLE: (
        "round-off or a too small interval stopped the subdivision",
        "look for a singularity or noise in f, loosen the tolerance, or try method='automatic'",
    ),
    Status.KESTRUM_NOT_FINITE: (
        "f returned a NaN or an infinity",
        "find where f is not finite and split the range there or rewrite f",
    ),
    Status.KESTRUM_DIVERGENT: (
        "the integral appears not to exist",
        "check that the integral converges; if it does, integrate over parts of the range",
    ),
    Status.KESTRUM_OVERFLOW: (
        "f stayed finite, but its integral (or a partial sum of it) overflows",
        "scale f down, or integrate over parts of the range",
    ),
}

_FIFTY_EPS = 50 * 2.0**-52  # with epsabs <= 0, epsrel must exceed this
_RULE_POINTS = (0, 15, 21, 31, 41, 51, 61)  # the adaptive method's rules; 0 selects 21
_FINITE_ONLY = "the {} method takes finite limits only; use 'automatic' or 'extrapolating'"
_SIZE_MAX = 2**64 - 1
_INT64_MAX = 2**63 - 1


@dataclass(frozen=True)
class Result:
    """What one call reports. float(result) is its value."""

    value: float  # the integral
    abserr: float  # its error estimate
    status: Status  # how the call ended
    evaluations: int  # values of f computed: abscissae handed to f
    calls: int  # batches (rule applications); the calls of f when vectorized=True

    def __float__(self):
        return self.value


class IntegrationWarning(UserWarning):
    """Issued when a call ends with a status other than KESTRUM_OK; .result holds its result."""

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result


class IntegrationError(RuntimeError):
    """Raised instead of IntegrationWarning with strict=True; .result holds the call's result."""

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result


def integrate(
    f,
    a,
    b,
    *,
    method="automatic",
    epsabs=0.0,
    epsrel=1e-10,
    rule_points=0,
    interval_limit=1000,
    vectorized=True,
    strict=False,
):
    """Integrates f from a to b and returns a Result (value, abserr, status, evaluations, calls).

    f               the integrand. vectorized=True: f(x) gets one read-only float64 ndarray
                    holding a whole batch and returns an array of the same length (a scalar or
                    another length raises ValueError). vectorized=False: f(x) gets one float
                    and returns a number. x lies inside [a, b]; the array is f's to keep.
    a, b            the limits: finite numbers, float("inf") or -numpy.inf (not NaN). a > b gives
                    the negated integral over [b, a]; a == b gives 0 (the extrapolating method
                    then ends with KESTRUM_LIMIT_REACHED: it cannot meet epsrel on 0).
    method          "automatic" (3, any range), "nonadaptive" (0, finite), "adaptive" (1,
                    finite) or "extrapolating" (2, any range), or a Method.
    epsabs, epsrel  absolute and relative tolerance: the call converges when the error estimate
                    is at most max(epsabs, epsrel * |value|). With epsabs <= 0, epsrel must
                    exceed 50 * 2**-52 (about 1.11e-14).
    rule_points     adaptive: 15, 21, 31, 41, 51 or 61 points per rule, 0 for 21; automatic:
                    must be 0; the other methods ignore it.
    interval_limit  the subintervals the adaptive, extrapolating and automatic methods may use;
                    at least 1.
    vectorized      whether f takes a whole batch (True) or one abscissa (False).
    strict          raise IntegrationError instead of warning when the status is not KESTRUM_OK.

    Batches: nonadaptive 21, 22 and 44 abscissae; adaptive rule_points (21 for 0); extrapolating
    21, or 15 on a piece reaching to infinity; automatic 21 for its first rule and for each piece
    it bisects, and the new points of a double-exponential level in between (at most 436).

    Raises ValueError for refused arguments (KESTRUM_BAD_ARGUMENT, KESTRUM_FAILED), MemoryError
    when the work area cannot be allocated (KESTRUM_NO_MEMORY), and whatever f raises, unchanged:
    f is then not called again and the method ends as soon as its rules allow. KESTRUM_OK returns
    quietly; KESTRUM_LIMIT_REACHED, KESTRUM_UNRELIABLE, KESTRUM_NOT_FINITE, KESTRUM_DIVERGENT and
    KESTRUM_OVERFLOW return the result with an IntegrationWarning naming the status and what to change, or raise
    IntegrationError carrying it when strict is true.
    """
    method = _method(method)
    a, b = float(a), float(b)
    epsabs, epsrel = float(epsabs), float(epsrel)
    rule_points = _integer("rule_points", rule_points, -_INT64_MAX - 1, _INT64_MAX)
    interval_limit = _integer("interval_limit", interval_limit, 0, _SIZE_MAX)
    if math.isnan(a) or math.isnan(b):
        raise ValueError(f"the limits must not be NaN (a={a}, b={b})")
    # The adaptive method's bisection has no transformation for an infinite end.
    if method == Method.ADAPTIVE and (math.isinf(a) or math.isinf(b)):
        raise ValueError(_FINITE_ONLY.format("adaptive"))

    value, abserr, status, evaluations, calls = _kestrum.integrate(
        f, a, b, int(method), epsabs, epsrel, rule_points, interval_limit, bool(vectorized)
    )
    result = Result(value, abserr, Status(status), evaluations, calls)
    if result.status == Status.KESTRUM_OK:
        return result
    if result.status in (Status.KESTRUM_BAD_ARGUMENT, Status.KESTRUM_FAILED):
        arguments = (method, a, b, epsabs, epsrel, rule_points, interval_limit)
        raise ValueError(_refusal(result.status, *arguments))
    if result.status == Status.KESTRUM_NO_MEMORY:
        raise MemoryError(
            f"kestrum: KESTRUM_NO_MEMORY: the work area for interval_limit={interval_limit} "
            "could not be allocated; pass a smaller interval_limit"
        )
    meaning, advice = _ADVICE[result.status]
    message = (f"kestrum: {result.status.name}: {meaning} (value {result.value!r}, "
               f"abserr {result.abserr:.2g}); {advice}")
    if strict:
        raise IntegrationError(message, result)
    warnings.warn(IntegrationWarning(message, result), stacklevel=2)
    return result


_METHOD_NAMES = {m.name.lower(): m for m in Method}


def _method(method):
    if isinstance(method, str):
        if method in _METHOD_NAMES:
            return _METHOD_NAMES[method]
        names = ", ".join(map(repr, _METHOD_NAMES))
        raise ValueError(f"unknown method {method!r}; choose one of {names}")
    try:
        return Method(method)
    except ValueError:
        raise ValueError(f"unknown method {method!r}; choose a Method or its name") from None


def _integer(name, value, low, high):
    value = operator.index(value)
    if not low <= value <= high:
        raise ValueError(f"{name}={value} is out of range")
    return value


def _refusal(status, method, a, b, epsabs, epsrel, rule_points, interval_limit):
    """Says which of the library's argument rules the call broke."""
    name = method.name.lower()
    if status == Status.KESTRUM_FAILED:
        return f"kestrum: KESTRUM_FAILED: this build of the library does not have the {name} method"
    if epsabs <= 0.0 and not epsrel > _FIFTY_EPS:
        reason = f"with epsabs <= 0, epsrel must exceed 50 * 2**-52 = {_FIFTY_EPS:.3g}"
        reason += f" (epsrel={epsrel!r})"
    elif method == Method.NONADAPTIVE and (math.isinf(a) or math.isinf(b)):
        reason = _FINITE_ONLY.format("nonadaptive")
    elif method == Method.ADAPTIVE and rule_points not in _RULE_POINTS:
        reason = f"rule_points={rule_points}: the adaptive method takes 15, 21, 31, 41, 51 or 61"
        reason += " (0 for 21)"
    elif method == Method.AUTOMATIC and rule_points != 0:
        reason = f"rule_points={rule_points}: the automatic method takes only 0"
    elif interval_limit == 0 and method != Method.NONADAPTIVE:
        reason = "interval_limit must be at least 1"
    else:
        reason = "the library refused the arguments"
    return f"kestrum: KESTRUM_BAD_ARGUMENT: {reason}"

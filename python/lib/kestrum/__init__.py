"""kestrum - one-dimensional numerical integration with NumPy batches.

    >>> import kestrum, numpy as np
    >>> r = kestrum.integrate(np.exp, 0, 1)
    >>> r.value, r.abserr, r.status

integrate(f, a, b) approximates the integral of f from a to b by one of four methods and reports
an error estimate and a status. The library evaluates f once per rule application: with
vectorized=True (the default) f receives the whole batch as one read-only float64 ndarray and
returns an array of the same length, real or complex, or m rows of that length (several
components on the same abscissae); with vectorized=False it is called once per abscissa with a
Python float and returns a number or a sequence of m numbers.

Errors: bad arguments and values of the wrong shape raise ValueError with the reason, a failed
allocation MemoryError, and an exception raised by f reaches the caller unchanged (no further
call of f is made), except a TypeError on the first batch of a vectorised call, which is raised
as a TypeError that says how f is called, chained from it. Any other status that is not
KESTRUM_OK returns the result and issues an IntegrationWarning, or raises IntegrationError with
strict=True.

Threads: calls may run concurrently and may nest (f may call integrate). f runs on the caller's
thread, one batch at a time, with the interpreter lock held.
"""

import enum as _enum
import math as _math
import operator as _operator
import sys as _sys
import warnings as _warnings
from dataclasses import dataclass as _dataclass

from . import _family, _kestrum

__all__ = [
    "Method",
    "Status",
    "Result",
    "IntegrationWarning",
    "IntegrationError",
    "integrate",
    "LARGEST_BATCH",
    "FACTOR_LARGEST_BATCH",
    "__version__",
]

# The least batch_size of a family: the largest batch of one rule application or level.
LARGEST_BATCH = _family.LARGEST_BATCH
# The least batch_size of a family with an oscillating factor: the largest batch of its levels.
FACTOR_LARGEST_BATCH = _family.FACTOR_LARGEST_BATCH

__version__ = _kestrum.version  # KESTRUM_VERSION_STRING


# The C API's kestrum_method, as kestrum.h lists them: NONADAPTIVE for KESTRUM_METHOD_NONADAPTIVE.
Method = _enum.IntEnum(
    "Method",
    [(enumerator[len("KESTRUM_METHOD_"):], value) for enumerator, value, _, _ in _kestrum.methods],
    module=__name__,
)
Method.__doc__ = "Which integrator runs: its number in the C API (kestrum_method). " + "; ".join(
    f"{name} ({value}): {summary}" for _, value, name, summary in _kestrum.methods
)
_METHOD_NAMES = {name: Method(value) for _, value, name, _ in _kestrum.methods}
_ADAPTIVE = Method.ADAPTIVE  # looked up once: an enum's class attribute costs a lookup each read
_NAME_OF = {method: name for name, method in _METHOD_NAMES.items()}


# The C API's kestrum_status, as kestrum.h lists it: 0 is success, negative values failures.
Status = _enum.IntEnum(
    "Status", [(name, value) for name, value, _ in _kestrum.statuses], module=__name__
)
Status.__doc__ = "How a call ended: the C API's kestrum_status. 0 is success, negative values failures."
_MEANING = {value: meaning for _, value, meaning in _kestrum.statuses}
_STATUS_OF = {status.value: status for status in Status}  # Status(value) without the enum's lookup

# What to change, for the statuses that return a result: by status, and where the method that
# ran needs other advice, by (status, method). The fixed rules of the nonadaptive method take no
# interval_limit; the automatic method also stops where the doubles beside a finite limit are
# too sparse, and is the advice for the other methods' round-off stops.
_ADVICE = {
    "KESTRUM_LIMIT_REACHED": "raise interval_limit, loosen epsrel or epsabs, or choose another method",
    ("KESTRUM_LIMIT_REACHED", Method.NONADAPTIVE):
        "loosen epsrel or epsabs, or choose an adaptive method such as 'automatic'",
    "KESTRUM_UNRELIABLE":
        "look for a singularity or noise in f, loosen the tolerance, or try method='automatic'",
    ("KESTRUM_UNRELIABLE", Method.AUTOMATIC):
        "look for a singularity or noise in f, loosen the tolerance, or move a singularity at a "
        "finite limit to 0",
    "KESTRUM_NOT_FINITE": "find where f is not finite and split the range there or rewrite f",
    "KESTRUM_DIVERGENT": "check that the integral converges; if it does, integrate over parts of the range",
    "KESTRUM_OVERFLOW": "scale f down, or integrate over parts of the range",
}


def _advice(status, method):
    return _ADVICE.get((status.name, method), _ADVICE.get(status.name))


_SIZE_MAX = 2**64 - 1
_INT64_MAX = 2**63 - 1


@_dataclass(frozen=True)
class Result:
    """What one call reports. float(result) is its value (of one real value per abscissa).

    value is a float, a complex for complex values, or an ndarray of shape (m,) (complex128 for
    complex values) when f returns m rows; abserr a float or an ndarray of shape (m,), each a
    bound on the modulus of its component's error; error_norm the norm of the estimates that
    norm= chose (abserr itself for one value).

    Two Results are equal when every field is: arrays element-wise, of the same shape and dtype,
    with NaN unequal to itself as in numpy.array_equal. A Result holding arrays (several values,
    or a family's) is unhashable, as its arrays are."""

    value: float  # the integral
    abserr: float  # its error estimate
    status: Status  # how the call ended
    evaluations: int  # abscissae handed to f
    calls: int  # batches (rule applications); the calls of f when vectorized=True
    error_norm: float = None  # the norm of the error estimates: for one value, abserr

    def __post_init__(self):
        if self.error_norm is None:
            object.__setattr__(self, "error_norm", self.abserr)

    @classmethod
    def _of(cls, value, abserr, status, evaluations, calls, error_norm):
        """The Result of these six fields, as Result(...) makes it but without the frozen
        __init__'s six object.__setattr__ calls, which cost a short call more than its checks."""
        result = object.__new__(cls)
        result.__dict__.update(value=value, abserr=abserr, status=status,
                               evaluations=evaluations, calls=calls, error_norm=error_norm)
        return result

    def __eq__(self, other):
        if other.__class__ is not self.__class__:
            return NotImplemented
        return all(_same(getattr(self, name), getattr(other, name)) for name in _RESULT_FIELDS)

    def __float__(self):
        return self.value


_RESULT_FIELDS = ("value", "abserr", "status", "evaluations", "calls", "error_norm")


def _same(x, y):
    """x == y as one bool: arrays equal in shape, dtype and every element."""
    np = _sys.modules.get("numpy")  # without NumPy loaded no field can be an array
    if np is not None and (isinstance(x, np.ndarray) or isinstance(y, np.ndarray)):
        return (isinstance(x, np.ndarray) and isinstance(y, np.ndarray) and x.dtype == y.dtype
                and np.array_equal(x, y))
    return bool(x == y)


class IntegrationWarning(UserWarning):
    """Issued when a call ends with a status other than KESTRUM_OK; .result holds its result."""

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result

    def __reduce__(self):  # pickles with its result, e.g. back from a worker process
        return type(self), (str(self), self.result)


class IntegrationError(RuntimeError):
    """Raised instead of IntegrationWarning with strict=True; .result holds the call's result."""

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result

    def __reduce__(self):
        return type(self), (str(self), self.result)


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
    breakpoints=None,
    norm="max",
    distance=False,
    oscillation=None,
    frequency=None,
    args=(),
    batch_size=None,
):
    """Integrates f from a to b and returns a Result (value, abserr, status, evaluations, calls,
    error_norm).

    f               the integrand. vectorized=True: f(x) gets one read-only float64 ndarray
                    of shape (n,) holding a whole batch and returns shape (n,), real or complex,
                    or shape (m, n): m components on the same abscissae (m = 1 included), real
                    or complex. vectorized=False: f(x) gets one float and returns a float, a
                    complex or a sequence of m numbers. f's first batch fixes the shape and
                    whether the values are complex; a later batch of another shape, or complex
                    after real, raises ValueError naming the shape received and the one
                    expected (real after complex is taken as complex); values other than one
                    real per abscissa start the library over once for their shape, with the
                    first batch's values kept, so f still sees each batch once. x lies inside
                    [a, b]; the array is f's to keep. The Result's value is then a float, a
                    complex, or an ndarray of shape (m,) (complex128 for complex values), abserr
                    a float or an ndarray of shape (m,); a complex value is never cut to its
                    real part.
    a, b            the limits: finite numbers, float("inf") or -numpy.inf (not NaN). a > b gives
                    the negated integral over [b, a]; a == b gives 0 (the extrapolating method
                    then ends with KESTRUM_LIMIT_REACHED: it cannot meet epsrel on 0).
    method          "automatic" (3, any range), "nonadaptive" (0, finite), "adaptive" (1,
                    finite) or "extrapolating" (2, any range), or a Method.
    epsabs, epsrel  absolute and relative tolerance: the call converges when the error estimate
                    is at most max(epsabs, epsrel * |value|). NaN is refused, and so is
                    this pair: {tolerance_rule}.
    rule_points     adaptive: {rule_points} points per rule,
                    0 for 21; automatic: must be 0; the other methods ignore it.
    interval_limit  the subintervals the adaptive, extrapolating and automatic methods may use;
                    at least 1.
    vectorized      whether f takes a whole batch (True) or one abscissa (False).
    strict          raise IntegrationError instead of warning when the status is not KESTRUM_OK.
    breakpoints     None, or a sequence of floats strictly increasing and strictly between the
                    limits, where f has a kink, a jump or an integrable singularity: each is an
                    end of a segment, never sampled, and a singularity there is an end's
                    (automatic method only).
    norm            "max", "l2" or "each": how the error of several components is measured
                    (automatic method): the call converges when the largest estimate ("max")
                    or the Euclidean norm of the estimates ("l2") is at most max(epsabs,
                    epsrel * the same norm of the values' moduli), or with "each" when every
                    component meets max(epsabs, epsrel * |its value|). error_norm holds the
                    largest estimate (max and each) or their Euclidean norm (l2); for one value
                    every norm is abserr.
    distance        True: f is called as f(x, xa, xb), xa and xb the distances of each abscissa
                    to the lower and upper end of its segment (x - lo and hi - x, exact where
                    they are small, inf toward an infinite end), arrays like x (floats with
                    vectorized=False): 1/sqrt(1 - x*x) on [-1, 1] is 1/sqrt(xa*xb) to full
                    precision up to the limits (automatic method only).
    oscillation     None, "sin" or "cos": the integral is then of f(x) * sin(frequency * x) (or
                    cos), the factor in x itself, not in x - a; f returns f alone (automatic
                    method only). On [a, inf) and (-inf, b] levels made for Fourier integrals
                    take it, at a cost that does not grow with the frequency (sin(x)/x on
                    [0, inf) is f = 1/x with "sin"); on a finite range the automatic method
                    integrates f times the factor; the whole real line as its halves at 0.
                    It multiplies every component, real or complex, on every range.
                    Refused (ValueError): breakpoints or distance=True on an infinite range.
    frequency       the factor's frequency w: finite and > 0, required with oscillation and
                    refused without it; an array makes a family (see Families).
    args            extra arguments of f, passed after x (and xa, xb): f(x, *args).
    batch_size      a family's most abscissae per call of f: None ({default_batch}) or at least
                    LARGEST_BATCH ({largest_batch}), the largest batch of one rule application or
                    level, and with oscillation at least FACTOR_LARGEST_BATCH
                    ({factor_largest_batch}), the largest of a level of the factor's (smaller
                    raises ValueError).

    Families: when a, b, frequency or an element of args is an array (a NumPy array or a list,
    of one dimension or more), a, b, frequency and the arrays of args broadcast to one shape S
    and the call
    integrates the whole family with the automatic method, each integral exactly as a call of
    its own would. f(x, *params) is called with x of shape (n,) holding abscissae of many
    integrals, and each array parameter as the shape-(n,) array of its values at each
    abscissa's integral (scalars in args are passed unchanged; vectorized=False: floats, one
    abscissa at a time). The Result's value, abserr, error_norm and evaluations have shape S,
    status is an int32 array of status codes of shape S, calls counts the calls of f of the
    whole family. f may return complex values or m rows as for one call (its first batch fixes
    which, the family then starts over once for that shape): value and abserr then have shape
    S + (m,) (value complex128 for complex values) and error_norm is each integral's norm= of
    its estimates; each integral ends as a call of its own with the same norm would. An
    integral whose limits are refused (NaN) gets KESTRUM_BAD_ARGUMENT and the others go on. One
    IntegrationWarning says how many integrals ended with which status (strict=True raises
    IntegrationError instead). Breakpoints are not taken (ValueError). With oscillation, every
    integral has the factor; frequency may then be an array too, which broadcasts with the
    others: each integral has its own, and one that is refused (not finite or <= 0) gets
    KESTRUM_BAD_ARGUMENT as refused limits do. An integral over an infinite range with
    distance=True is refused in the same way (KESTRUM_BAD_ARGUMENT), not with ValueError as one
    call is: the limits are the integral's own.

    Batches: nonadaptive 21, 22 and 44 abscissae; adaptive rule_points (21 for 0); extrapolating
    21, or 15 on a piece reaching to infinity; automatic the batches that kestrum.h lists for
    method 3, at most LARGEST_BATCH ({largest_batch}) abscissae, and with oscillation at most
    FACTOR_LARGEST_BATCH ({factor_largest_batch}).

    Raises ValueError for refused arguments (KESTRUM_BAD_ARGUMENT, KESTRUM_FAILED) and values of
    the wrong shape, TypeError for breakpoints that are not a sequence of floats, MemoryError
    when the work area cannot be allocated (KESTRUM_NO_MEMORY), and whatever f raises,
    unchanged: f is then not called again and the method ends as
    soon as its rules allow. The one exception: a TypeError that f raises on the first batch of a
    call with vectorized=True (as math.sqrt does on an array) becomes a TypeError that says f is
    called with a NumPy array of abscissae and names vectorized=False (with distance=True: that
    f is called as f(x, xa, xb)), raised from the original (its __cause__); a TypeError on a later batch, or point by point, is unchanged. KESTRUM_OK returns
    quietly; KESTRUM_LIMIT_REACHED, KESTRUM_UNRELIABLE, KESTRUM_NOT_FINITE, KESTRUM_DIVERGENT and
    KESTRUM_OVERFLOW return the result with an IntegrationWarning naming the status and what to change, or raise
    IntegrationError carrying it when strict is true.
    """
    method = _method(method)
    args = tuple(args)
    if _family.makes_family(a, b, args, frequency):
        return _integrate_family(f, a, b, args, method, epsabs, epsrel, rule_points,
                                 interval_limit, vectorized, strict, breakpoints, norm, distance,
                                 oscillation, frequency, batch_size)
    if batch_size is not None:
        _family.batch_limit(batch_size)  # refused as for a family
    if args:
        f = _with_args(f, args)
    a, b = float(a), float(b)
    epsabs, epsrel = float(epsabs), float(epsrel)
    rule_points = _integer("rule_points", rule_points, -_INT64_MAX - 1, _INT64_MAX)
    interval_limit = _integer("interval_limit", interval_limit, 0, _SIZE_MAX)
    _check(method, a, b, epsabs, epsrel, rule_points, interval_limit)
    factor = _factor(oscillation, frequency, method)
    breakpoints = _breakpoints(breakpoints, method, a, b, bool(distance), factor)
    norm = _norm(norm)

    value, abserr, status, evaluations, calls, error_norm = _kestrum.integrate(
        f, a, b, int(method), epsabs, epsrel, rule_points, interval_limit, bool(vectorized),
        breakpoints, bool(distance), *factor, norm
    )
    result = Result._of(value, abserr, _STATUS_OF[status], evaluations, calls, error_norm)
    if status == Status.KESTRUM_OK:
        return result
    name = result.status.name
    if name in ("KESTRUM_BAD_ARGUMENT", "KESTRUM_FAILED"):
        raise ValueError(f"kestrum: {name}: {_MEANING[result.status]}")
    if name == "KESTRUM_NO_MEMORY":
        raise MemoryError(
            f"kestrum: {name}: the work area for interval_limit={interval_limit} "
            "could not be allocated; pass a smaller interval_limit"
        )
    # Several components are summed up by the norm of their estimates.
    error = (f"abserr {result.abserr:.2g}" if _is_number(result.abserr)
             else f"error_norm {result.error_norm:.2g}")
    message = f"kestrum: {name}: {_MEANING[result.status]} (value {result.value!r}, {error})"
    advice = _advice(result.status, method)
    if advice:
        message += f"; {advice}"
    if strict:
        raise IntegrationError(message, result)
    _warnings.warn(IntegrationWarning(message, result), stacklevel=2)
    return result


# The facts integrate's docstring quotes, from the compiled module (and so from kestrum.h); None
# under python -OO, which drops docstrings.
def _listed(values):
    """'15, 21 or 31' for (15, 21, 31)."""
    *most, last = map(str, values)
    return f"{', '.join(most)} or {last}"


if integrate.__doc__ is not None:
    integrate.__doc__ = integrate.__doc__.format(
        tolerance_rule=_kestrum.refusal(int(Method.ADAPTIVE), 0.0, 1.0, 0.0, 0.0, 0, 1),
        rule_points=_listed(_kestrum.rule_points),
        default_batch=_family.DEFAULT_BATCH,
        largest_batch=LARGEST_BATCH,
        factor_largest_batch=FACTOR_LARGEST_BATCH,
    )


_NORMS = dict(_kestrum.norms)  # "max", "l2", "each": kestrum_norm's members


def _norm(norm):
    """The norm's kestrum_norm value."""
    if not isinstance(norm, str) or norm not in _NORMS:
        raise ValueError(f"norm={norm!r}; choose one of {', '.join(map(repr, _NORMS))}")
    return _NORMS[norm]


def _is_number(value):
    return isinstance(value, (int, float))


def _with_args(f, args):
    def with_args(*xs):
        return f(*xs, *args)
    return with_args


def _integrate_family(f, a, b, args, method, epsabs, epsrel, rule_points, interval_limit,
                      vectorized, strict, breakpoints, norm, distance, oscillation, frequency,
                      batch_size):
    """integrate() over a family: the options are checked as for one call, each integral's own
    limits and frequency by the library, integral by integral."""
    _family.check_family_options(method, breakpoints, Method.AUTOMATIC)
    epsabs, epsrel = float(epsabs), float(epsrel)
    rule_points = _integer("rule_points", rule_points, -_INT64_MAX - 1, _INT64_MAX)
    interval_limit = _integer("interval_limit", interval_limit, 0, _SIZE_MAX)
    norm = _norm(norm)
    _check(method, None, None, epsabs, epsrel, rule_points, interval_limit)
    factor = _factor(oscillation, frequency, method)
    if factor[0] and not _family.is_array(frequency):
        # One frequency for all: refused as for one call.
        reason = _kestrum.problem_refusal(0.0, 1.0, [], False, *factor)
        if reason is not None:
            raise ValueError(f"kestrum: KESTRUM_BAD_ARGUMENT: {reason} "
                             f"(frequency={factor[1]!r})")
    return _family.integrate_family(
        f, a, b, args, result_type=Result, error_type=IntegrationError,
        warning_type=IntegrationWarning, status_type=Status, epsabs=epsabs, epsrel=epsrel,
        interval_limit=interval_limit, vectorized=bool(vectorized), strict=bool(strict),
        distance=bool(distance), factor=factor, batch_size=batch_size, norm=norm)


_OSCILLATIONS = dict(_kestrum.oscillations)  # "sin", "cos": kestrum_oscillation's members


def _factor(oscillation, frequency, method):
    """The oscillating factor as (kestrum_oscillation, frequency); (0, 0.0) without one. A
    frequency without a factor, or a factor without a frequency, is refused here; the library
    refuses the rest (a frequency not finite or <= 0, breakpoints on an infinite range)."""
    if oscillation is None:
        if frequency is not None:
            raise ValueError(f"kestrum: frequency={frequency!r} needs oscillation='sin' or 'cos'")
        return 0, 0.0
    if not isinstance(oscillation, str) or oscillation not in _OSCILLATIONS:
        raise ValueError(f"oscillation={oscillation!r}; choose one of "
                         f"{', '.join(map(repr, _OSCILLATIONS))} or None")
    if frequency is None:
        raise ValueError(f"kestrum: oscillation={oscillation!r} needs a frequency")
    if method != Method.AUTOMATIC:
        raise ValueError(f"kestrum: oscillation={oscillation!r} needs method='automatic', "
                         f"not {_NAME_OF[method]!r}")
    # An array of frequencies makes a family, which judges each one.
    return _OSCILLATIONS[oscillation], frequency if _family.is_array(frequency) else float(frequency)


def _breakpoints(breakpoints, method, a, b, distance, factor):
    """The breakpoints as a list of floats, refused (in the library's words) unless strictly
    increasing and strictly between a and b; breakpoints and distances need the automatic
    method. The library's rules for the oscillating factor are checked with them."""
    points = _floats("breakpoints", breakpoints)
    if (points or distance) and method != Method.AUTOMATIC:
        raise ValueError(f"kestrum: breakpoints and distance=True need method='automatic', "
                         f"not {_NAME_OF[method]!r}")
    # Without breakpoints, distances or a factor, the problem's own fields always pass.
    reason = (_kestrum.problem_refusal(a, b, points, distance, *factor)
              if points or distance or factor[0] else None)
    if reason is not None:
        # The factor is named only when one was asked for.
        asked = f", frequency={factor[1]!r}" if factor[0] else ""
        raise ValueError(f"kestrum: KESTRUM_BAD_ARGUMENT: {reason} "
                         f"(a={a!r}, b={b!r}, breakpoints={points!r}{asked})")
    return points


def _floats(name, values):
    """None or a sequence of numbers as a list of floats; anything else is refused by name (a
    single number or a string would otherwise fail deep inside with Python's own words)."""
    if values is None:
        return []
    try:
        if isinstance(values, (str, bytes)):
            raise TypeError(type(values).__name__)
        return [float(v) for v in values]
    except (TypeError, ValueError) as error:
        raise TypeError(f"kestrum: {name} must be a sequence of floats or None, "
                        f"not {values!r}") from error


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
    value = _operator.index(value)
    if not low <= value <= high:
        raise ValueError(f"{name}={value} is out of range")
    return value


def _check(method, a, b, epsabs, epsrel, rule_points, interval_limit):
    """Refuses, before f is called, what the library refuses (in its own words) and what the
    module refuses beyond it: NaN limits and tolerances, whose calls would end without meaning,
    and infinite limits for the adaptive method, whose bisection has no change of variable.
    A family passes None for a and b: the library judges each integral's limits itself."""
    lo, hi = (0.0, 1.0) if a is None else (a, b)
    if _math.isnan(lo) or _math.isnan(hi):
        reason = "the limits must not be NaN"
    elif _math.isnan(epsabs) or _math.isnan(epsrel):
        reason = "the tolerances must not be NaN"
    elif method == _ADAPTIVE and (_math.isinf(lo) or _math.isinf(hi)):
        reason = "method 1 (adaptive) takes finite limits only; use 'automatic' or 'extrapolating'"
    else:
        reason = _kestrum.refusal(int(method), lo, hi, epsabs, epsrel, rule_points, interval_limit)
        if reason is None:
            return
        # The method is one of the four here, so the library would answer KESTRUM_BAD_ARGUMENT.
        reason = f"KESTRUM_BAD_ARGUMENT: {reason}"
    # The arguments are formatted only for the message: repr of floats costs more than the checks.
    limits = "" if a is None else f", a={a!r}, b={b!r}"
    raise ValueError(f"kestrum: {reason} (method={_NAME_OF[method]!r}{limits}, "
                     f"epsabs={epsabs!r}, epsrel={epsrel!r}, rule_points={rule_points}, "
                     f"interval_limit={interval_limit})")

"""Families: integrate() over arrays of limits and parameters, as one kestrum_integrate_family
call. The arrays broadcast to one shape S; integral k of the flattened family runs the automatic
method exactly as a call of its own would, and the library gathers the abscissae of many
integrals into each call of f."""

import warnings
from collections import Counter

from . import _kestrum

# NumPy is imported when a family is integrated, as the extension imports it for a batch: the
# package itself imports without it.

LARGEST_BATCH = _kestrum.largest_batch  # the least batch_size: the largest batch of one level
FACTOR_LARGEST_BATCH = _kestrum.factor_largest_batch  # the least with an oscillating factor
DEFAULT_BATCH = _kestrum.default_batch


def is_array(value):
    """Whether a limit or an element of args makes a family: a list, or an ndarray of one
    dimension or more."""
    if isinstance(value, list):
        return True
    numpy = type(value).__module__ == "numpy" and type(value).__name__ == "ndarray"
    return numpy and value.ndim >= 1


_NUMBERS = (float, int)


def makes_family(a, b, args, frequency):
    """Whether a call with these limits, args and frequency integrates a family."""
    if type(a) in _NUMBERS and type(b) in _NUMBERS and not args and frequency is None:
        return False  # the common call, answered without a look at each value
    return is_array(a) or is_array(b) or any(map(is_array, args)) or is_array(frequency)


def batch_limit(batch_size, factor=False):
    """batch_size as the library's batch_limit; None is the library's default. With an
    oscillating factor the least is the largest batch of the factor's levels."""
    if batch_size is None:
        return 0
    if isinstance(batch_size, bool) or not hasattr(batch_size, "__index__"):
        raise TypeError(f"batch_size={batch_size!r} must be an int or None")
    batch_size = batch_size.__index__()
    if batch_size < LARGEST_BATCH:
        raise ValueError(
            f"batch_size={batch_size} is below {LARGEST_BATCH}, the largest batch of one rule "
            "application or level, which a call of f must be able to carry whole")
    if factor and batch_size < FACTOR_LARGEST_BATCH:
        raise ValueError(
            f"batch_size={batch_size} is below {FACTOR_LARGEST_BATCH}, the largest batch of one "
            "level with an oscillating factor, which a call of f must be able to carry whole")
    return int(batch_size)


def point_wrapper(f, params, flags):
    """g(x, index[, xa, xb]) for vectorized=False: f called once per abscissa with Python numbers,
    each array parameter's value at the abscissa's integral and the scalars unchanged. f returns
    a number, real or complex, or a sequence of m of them: g's values then have shape (n,) or
    (m, n), as a vectorised f's would."""
    import numpy as np

    listed = [(p.tolist(), True) if array else (p, False) for p, array in zip(params, flags)]

    def g(x, index, *distances):
        rows = zip(x.tolist(), index.tolist(), *[d.tolist() for d in distances])
        values = np.array([f(row[0], *row[2:], *[p[row[1]] if array else p for p, array in listed])
                           for row in rows])
        return values.T if values.ndim == 2 else values
    return g


def integrate_family(f, a, b, args, *, result_type, error_type, warning_type, status_type,
                     epsabs, epsrel, interval_limit, vectorized, strict, distance, factor,
                     batch_size, norm):
    """The family's Result: value and abserr of shape S, or S + (m,) when f returns m rows (value
    complex128 for complex values), error_norm, status (int32) and evaluations of shape S, and
    calls. factor is (kestrum_oscillation, frequency), the frequency a number or an array that
    broadcasts with the limits and args; norm a kestrum_norm."""
    import numpy as np

    oscillation, frequency = factor
    limit = batch_limit(batch_size, oscillation != 0)
    lower = np.asarray(a, dtype=float)
    upper = np.asarray(b, dtype=float)
    frequencies = np.asarray(frequency, dtype=float) if is_array(frequency) else None
    flags = [is_array(p) for p in args]
    params = [np.asarray(p) if array else p for p, array in zip(args, flags)]
    shape = np.broadcast_shapes(lower.shape, upper.shape,
                                *([] if frequencies is None else [frequencies.shape]),
                                *[p.shape for p, array in zip(params, flags) if array])
    flat = [np.ascontiguousarray(np.broadcast_to(v, shape)).reshape(-1) for v in (lower, upper)]
    frequencies = (np.zeros(0) if frequencies is None else
                   np.ascontiguousarray(np.broadcast_to(frequencies, shape)).reshape(-1))
    params = [np.ascontiguousarray(np.broadcast_to(p, shape)).reshape(-1) if array else p
              for p, array in zip(params, flags)]
    if vectorized:
        call = (f, params, flags, False)
    else:
        call = (point_wrapper(f, params, flags), [], [], True)
    values, errors, statuses, evaluations, calls, norms = _kestrum.integrate_family(
        call[0], flat[0], flat[1], call[1], call[2], call[3], epsabs, epsrel, interval_limit,
        bool(distance), oscillation, frequencies, 0.0 if frequencies.size else frequency, limit,
        norm)
    if statuses is None:  # refused as a whole: the arguments were checked, so this is memory
        raise MemoryError(f"kestrum: {status_type(calls).name}: the family's work area for "
                          f"interval_limit={interval_limit} could not be allocated")
    components = values.shape[1:]  # (m,) when f returned m rows
    result = result_type(values.reshape(shape + components), errors.reshape(shape + components),
                         statuses.reshape(shape), evaluations.reshape(shape), calls,
                         norms.reshape(shape))
    # Counted in NumPy: a loop over 10^4 statuses in Python would cost more than the family.
    failed = Counter(statuses[statuses != 0].tolist())
    if not failed:
        return result
    counts = ", ".join(f"{n} {status_type(s).name}" for s, n in sorted(failed.items(), reverse=True))
    message = (f"kestrum: {sum(failed.values())} of {statuses.size} integrals did not end "
               f"KESTRUM_OK ({counts}); result.status says which")
    if strict:
        raise error_type(message, result)
    warnings.warn(warning_type(message, result), stacklevel=3)
    return result


def check_family_options(method, breakpoints, automatic):
    """What a family does not take: another method, breakpoints."""
    if method != automatic:
        raise ValueError("kestrum: a family (arrays in a, b, args or frequency) needs "
                         "method='automatic'")
    if breakpoints is not None:
        raise ValueError("kestrum: a family (arrays in a, b, args or frequency) takes no "
                         "breakpoints")

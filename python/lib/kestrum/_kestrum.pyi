"""kestrum_integrate with a Python callable as its batch callback."""

from typing import Any, Callable, List, Optional, Tuple

# One integration by kestrum_integrate (or kestrum_integrate_extended, with breakpoints, distances,
# an oscillating factor: oscillation a kestrum_oscillation, or values that are complex or m rows:
# norm a kestrum_norm) without a work area, f's first batch fixing the values' shape; returns
# (value, abserr, status, evaluations, calls, error_norm), value a float, a complex or an ndarray
# of m, abserr a float or an ndarray of m. Arguments are passed to the library as given.
def integrate(
    f: Callable[[Any], Any],
    a: float,
    b: float,
    method: int,
    epsabs: float,
    epsrel: float,
    rule_points: int,
    interval_limit: int,
    vectorized: bool,
    breakpoints: List[float],
    distance: bool,
    oscillation: int,
    frequency: float,
    norm: int,
) -> Tuple[Any, Any, int, int, int, float]: ...

# Why kestrum_integrate_extended refuses these limits, breakpoints, distances and factor, or None.
def problem_refusal(
    a: float,
    b: float,
    breakpoints: List[float],
    distance: bool,
    oscillation: int,
    frequency: float,
) -> Optional[str]: ...

def refusal(
    method: int,
    a: float,
    b: float,
    epsabs: float,
    epsrel: float,
    rule_points: int,
    interval_limit: int,
) -> Optional[str]: ...

# One kestrum_integrate_family call with method 3 over the flat limits a and b: f(x, [index,]
# [xa, xb,] *params), each params[p] with arrays[p] a flat array gathered at the abscissae's
# integrals. f returns shape (n,) or (m, n), real or complex, fixed by its first batch; returns
# (values, errors, statuses, evaluations, calls, error_norms), values and errors of shape (K,) or
# (K, m) (values complex128 for complex values), or (None, None, None, None, status, None) for a
# family refused as a whole. norm is a kestrum_norm.
def integrate_family(
    f: Callable[..., Any],
    a: Any,
    b: Any,
    params: List[Any],
    arrays: List[bool],
    with_index: bool,
    epsabs: float,
    epsrel: float,
    interval_limit: int,
    distance: bool,
    oscillation: int,
    frequencies: Any,
    frequency: float,
    batch_size: int,
    norm: int,
) -> Tuple[Any, Any, Any, Any, int, Any]: ...

version: str
largest_batch: int  # KESTRUM_AUTOMATIC_LARGEST_BATCH
default_batch: int  # KESTRUM_FAMILY_DEFAULT_BATCH
factor_largest_batch: int  # KESTRUM_FACTOR_LARGEST_BATCH
methods: Tuple[Tuple[str, int, str, str], ...]
statuses: Tuple[Tuple[str, int, str], ...]
rule_points: Tuple[int, ...]
norms: Tuple[Tuple[str, int], ...]
oscillations: Tuple[Tuple[str, int], ...]

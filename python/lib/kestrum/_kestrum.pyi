"""kestrum_integrate with a Python callable as its batch callback."""

from typing import Any, Callable, Tuple

# One call of kestrum_integrate without a work area; returns
# (value, abserr, status, evaluations, calls). Arguments are passed to the library as given.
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
) -> Tuple[float, float, int, int, int]: ...

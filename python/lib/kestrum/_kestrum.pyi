"""kestrum_integrate with a Python callable as its batch callback."""

from typing import Any, Callable, List, Optional, Tuple

# One call of kestrum_integrate (or kestrum_integrate_extended, with breakpoints, distances or
# an oscillating factor: oscillation a kestrum_oscillation) without a work area; returns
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
    breakpoints: List[float],
    distance: bool,
    oscillation: int,
    frequency: float,
) -> Tuple[float, float, int, int, int]: ...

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

version: str
methods: Tuple[Tuple[str, int, str, str], ...]
statuses: Tuple[Tuple[str, int, str], ...]
rule_points: Tuple[int, ...]
oscillations: Tuple[Tuple[str, int], ...]

"""kestrum - one-dimensional numerical integration with NumPy batches."""

import enum
from typing import Callable, Literal, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

# The members' values and meanings are in __init__.py and kestrum.h; here only their names.
class Method(enum.IntEnum):
    NONADAPTIVE = ...
    ADAPTIVE = ...
    EXTRAPOLATING = ...
    AUTOMATIC = ...

class Status(enum.IntEnum):
    KESTRUM_OK = ...
    KESTRUM_FAILED = ...
    KESTRUM_BAD_ARGUMENT = ...
    KESTRUM_NO_MEMORY = ...
    KESTRUM_LIMIT_REACHED = ...
    KESTRUM_UNRELIABLE = ...
    KESTRUM_NOT_FINITE = ...
    KESTRUM_DIVERGENT = ...
    KESTRUM_OVERFLOW = ...

__version__: str
__all__: list[str]

class Result:
    value: float
    abserr: float
    status: Status
    evaluations: int
    calls: int
    error_norm: float
    def __init__(
        self,
        value: float,
        abserr: float,
        status: Status,
        evaluations: int,
        calls: int,
        error_norm: Optional[float] = ...,
    ) -> None: ...
    def __float__(self) -> float: ...

class IntegrationWarning(UserWarning):
    result: Result
    def __init__(self, message: str, result: Result) -> None: ...

class IntegrationError(RuntimeError):
    result: Result
    def __init__(self, message: str, result: Result) -> None: ...

MethodName = Literal["automatic", "nonadaptive", "adaptive", "extrapolating"]
BatchIntegrand = Callable[[npt.NDArray[np.float64]], npt.ArrayLike]
PointIntegrand = Callable[[float], float]
# With distance=True: f(x, xa, xb), arrays (vectorized) or floats.
DistanceBatchIntegrand = Callable[
    [npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float64]], npt.ArrayLike
]
DistancePointIntegrand = Callable[[float, float, float], float]
NormName = Literal["max", "l2", "each"]
OscillationName = Literal["sin", "cos"]

def integrate(
    f: Union[BatchIntegrand, PointIntegrand, DistanceBatchIntegrand, DistancePointIntegrand],
    a: float,
    b: float,
    *,
    method: Union[Method, MethodName] = "automatic",
    epsabs: float = 0.0,
    epsrel: float = 1e-10,
    rule_points: int = 0,
    interval_limit: int = 1000,
    vectorized: bool = True,
    strict: bool = False,
    breakpoints: Optional[Sequence[float]] = None,
    norm: NormName = "max",
    distance: bool = False,
    oscillation: Optional[OscillationName] = None,
    frequency: Optional[float] = None,
) -> Result: ...

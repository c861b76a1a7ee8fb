"""kestrum - one-dimensional numerical integration with NumPy batches."""

import enum
from typing import Any, Callable, Literal, Optional, Sequence, Union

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
# The least batch_size of a family: the largest batch of one rule application or level
# (KESTRUM_AUTOMATIC_LARGEST_BATCH).
LARGEST_BATCH: int
# The least batch_size of a family with an oscillating factor: its levels' largest batch
# (KESTRUM_FACTOR_LARGEST_BATCH).
FACTOR_LARGEST_BATCH: int

# One call: value a float, a complex (complex values) or an ndarray of shape (m,) (f returned m
# rows; complex128 for complex values), abserr a float or an ndarray of shape (m,), error_norm the
# norm of the estimates, and a Status. A family of shape S: value and abserr ndarrays of shape S,
# or S + (m,) when f returns m rows (value complex128 for complex values), error_norm and
# evaluations of shape S, status an int32 ndarray of status codes of shape S; calls counts the
# calls of the whole family.
class Result:
    value: Union[float, complex, npt.NDArray[np.float64], npt.NDArray[np.complex128]]
    abserr: Union[float, npt.NDArray[np.float64]]
    status: Union[Status, npt.NDArray[np.int32]]
    evaluations: Union[int, npt.NDArray[np.int64]]
    calls: int
    error_norm: Union[float, npt.NDArray[np.float64]]
    def __init__(
        self,
        value: Union[float, complex, npt.NDArray[Any]],
        abserr: Union[float, npt.NDArray[np.float64]],
        status: Status,
        evaluations: int,
        calls: int,
        error_norm: Optional[float] = ...,
    ) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __float__(self) -> float: ...

class IntegrationWarning(UserWarning):
    result: Result
    def __init__(self, message: str, result: Result) -> None: ...

class IntegrationError(RuntimeError):
    result: Result
    def __init__(self, message: str, result: Result) -> None: ...

MethodName = Literal["automatic", "nonadaptive", "adaptive", "extrapolating"]
# A batch x of shape (n,) gives values of shape (n,) or (m, n), real or complex.
BatchIntegrand = Callable[[npt.NDArray[np.float64]], npt.ArrayLike]
# One abscissa gives a float, a complex or a sequence of m numbers.
PointValues = Union[float, complex, Sequence[Union[float, complex]]]
PointIntegrand = Callable[[float], PointValues]
# With distance=True: f(x, xa, xb), arrays (vectorized) or floats.
DistanceBatchIntegrand = Callable[
    [npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float64]], npt.ArrayLike
]
DistancePointIntegrand = Callable[[float, float, float], PointValues]
NormName = Literal["max", "l2", "each"]
OscillationName = Literal["sin", "cos"]

# With args: f(x, *args) (f(x, xa, xb, *args) with distance=True).
def integrate(
    f: Union[
        BatchIntegrand, PointIntegrand, DistanceBatchIntegrand, DistancePointIntegrand,
        Callable[..., Any],
    ],
    a: Union[float, npt.ArrayLike],
    b: Union[float, npt.ArrayLike],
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
    frequency: Optional[Any] = None,
    args: Sequence[Any] = (),
    batch_size: Optional[int] = None,
) -> Result: ...

"""kestrum - one-dimensional numerical integration with NumPy batches."""

import enum
from typing import Callable, Literal, Union

import numpy as np
import numpy.typing as npt

class Method(enum.IntEnum):
    NONADAPTIVE = 0  # 21/43/87-point nested rules; finite limits only; at most 87 evaluations
    ADAPTIVE = 1  # Gauss-Kronrod bisection; finite limits only
    EXTRAPOLATING = 2  # any range; bisection tree with epsilon extrapolation
    AUTOMATIC = 3  # any range; double-exponential levels, then bisection

class Status(enum.IntEnum):
    KESTRUM_OK = 0  # the error estimate met the tolerance
    KESTRUM_FAILED = -1  # the library does not know the method (raised as ValueError)
    KESTRUM_BAD_ARGUMENT = -2  # an argument test failed (raised as ValueError)
    KESTRUM_NO_MEMORY = -3  # the method's work area was not allocated (raised as MemoryError)
    KESTRUM_LIMIT_REACHED = -101  # the last rule or interval_limit was used up
    KESTRUM_UNRELIABLE = -102  # adaptive, automatic: round-off, or a too small interval
    KESTRUM_NOT_FINITE = -103  # automatic method: f returned a NaN or an infinity; value NaN
    KESTRUM_DIVERGENT = -104  # automatic method: the integral appears not to exist; abserr inf
    KESTRUM_OVERFLOW = -105  # automatic method: f stayed finite, its integral overflows; abserr inf

class Result:
    value: float  # the integral
    abserr: float  # its error estimate
    status: Status  # how the call ended
    evaluations: int  # values of f computed: abscissae handed to f
    calls: int  # batches (rule applications); the calls of f when vectorized=True
    def __init__(
        self, value: float, abserr: float, status: Status, evaluations: int, calls: int
    ) -> None: ...
    def __float__(self) -> float: ...

class IntegrationWarning(UserWarning):
    result: Result  # the call's result, returned to the caller as well
    def __init__(self, message: str, result: Result) -> None: ...

class IntegrationError(RuntimeError):
    result: Result  # the call's result
    def __init__(self, message: str, result: Result) -> None: ...

MethodName = Literal["automatic", "nonadaptive", "adaptive", "extrapolating"]
# vectorized=True: one read-only float64 array in, an array of the same length out.
BatchIntegrand = Callable[[npt.NDArray[np.float64]], npt.ArrayLike]
# vectorized=False: one float in, one number out.
PointIntegrand = Callable[[float], float]

def integrate(
    f: Union[BatchIntegrand, PointIntegrand],
    a: float,  # lower limit: finite, float("inf") or -numpy.inf; not NaN
    b: float,  # upper limit; a > b negates the integral over [b, a]
    *,
    method: Union[Method, MethodName] = "automatic",  # adaptive and nonadaptive: finite limits
    epsabs: float = 0.0,  # absolute tolerance; <= 0 means none
    epsrel: float = 1e-10,  # relative tolerance; must exceed 50 * 2**-52 when epsabs <= 0
    rule_points: int = 0,  # adaptive: 15, 21, 31, 41, 51 or 61 (0 for 21); automatic: 0
    interval_limit: int = 1000,  # subintervals of the adaptive, extrapolating, automatic methods
    vectorized: bool = True,  # f takes a whole batch (True) or one float (False)
    strict: bool = False,  # raise IntegrationError instead of IntegrationWarning
) -> Result: ...

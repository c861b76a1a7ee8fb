"""A sweep of Gaussian integrals e^(-a x^2) over the real line, in chunks through Dask.

One kestrum.integrate call is single-threaded by design; a family (arrays in args) shares the
callback calls of its integrals but still runs on one thread. A sweep too large for one call, or
for one machine, is cut into chunks: each chunk is one family, a task of its own, and Dask runs
the tasks on threads, processes or a cluster. The chunk's Result pickles back to the caller.

    python3 dask_sweep.py [--count N] [--chunk C] [--scheduler threads|processes|synchronous]

On a cluster the same code runs unchanged: create a dask.distributed Client first, and
dask.compute sends the tasks to its workers (pass scheduler=None below to use it).
"""

import argparse
import time

import numpy as np

import kestrum


def gaussian(x, a):
    return np.exp(-a * x * x)


def integrate_chunk(widths, epsrel):
    """One chunk as one family; runs in a worker."""
    return kestrum.integrate(gaussian, -np.inf, np.inf, args=(widths,), epsrel=epsrel)


def sweep(widths, chunk=10_000, epsrel=1e-12, scheduler="threads"):
    """(value, abserr, status, calls) of every width, the chunks computed by Dask."""
    import dask

    tasks = [dask.delayed(integrate_chunk)(widths[i:i + chunk], epsrel)
             for i in range(0, len(widths), chunk)]
    results = dask.compute(*tasks, scheduler=scheduler)
    return (np.concatenate([r.value for r in results]),
            np.concatenate([r.abserr for r in results]),
            np.concatenate([r.status for r in results]),
            sum(r.calls for r in results))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--chunk", type=int, default=10_000)
    parser.add_argument("--scheduler", default="processes")
    options = parser.parse_args()
    widths = np.logspace(-1, 1, options.count)
    start = time.perf_counter()
    value, abserr, status, calls = sweep(widths, options.chunk, scheduler=options.scheduler)
    seconds = time.perf_counter() - start
    exact = np.sqrt(np.pi / widths)
    print(f"{options.count} integrals in chunks of {options.chunk} ({options.scheduler}): "
          f"{seconds:.2f} s, {calls} calls of f, {np.count_nonzero(status == 0)} OK, "
          f"largest relative error {np.max(np.abs(value - exact) / exact):.1e}")


if __name__ == "__main__":
    main()

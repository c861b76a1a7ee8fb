"""The Dask example on a small sweep: its chunks, computed on threads and on processes, give
exactly what one family in this process gives."""

import os
import pathlib
import struct
import sys

import numpy as np
import pytest

import kestrum

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"

dask = pytest.importorskip(
    "dask", reason="Dask is not installed (Debian: python3-dask): the Dask example is not run")


@pytest.fixture
def example(monkeypatch):
    # Worker processes import the example and kestrum as this process does.
    path = [str(EXAMPLES)] + [p for p in sys.path if p]
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(path))
    monkeypatch.syspath_prepend(str(EXAMPLES))
    import dask_sweep

    return dask_sweep


def bits(values):
    return [struct.pack("<d", v) for v in np.ravel(values)]


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_chunks_equal_one_family(example, scheduler):
    widths = np.logspace(-1, 1, 1500)
    value, abserr, status, calls = example.sweep(widths, chunk=400, scheduler=scheduler)
    whole = kestrum.integrate(example.gaussian, -np.inf, np.inf, args=(widths,), epsrel=1e-12)
    assert bits(value) == bits(whole.value) and bits(abserr) == bits(whole.abserr)
    assert (status == whole.status).all() and (status == 0).all()
    assert calls >= whole.calls
    np.testing.assert_allclose(value, np.sqrt(np.pi / widths), rtol=1e-12)

"""Shared fixtures of the package's tests: the exports of the shared library
bound afresh through ctypes (the reference every array element must equal),
and a runner for a fresh interpreter."""
import ctypes
import os
import random
import struct
import subprocess
import sys

import pytest

import kavlon
from kavlon import _table


def bits(x):
    return struct.pack("<d", x)


class Exports:
    """Each export of the library named by KAVLON_EXPORTS_LIBRARY (else the
    package's own) called through ctypes: (status, [outputs]), the outputs
    None where the export left them untouched."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.fns = {}
        for row in _table.ROWS:
            f = getattr(self.lib, row.export)
            f.argtypes = [ctypes.c_int32 if a.name == "mode" else ctypes.c_double for a in row.args] + \
                [ctypes.POINTER(ctypes.c_double)] * len(row.outputs)
            f.restype = ctypes.c_int32
            self.fns[row.name] = (f, len(row.outputs))

    def __call__(self, name, *args):
        f, nout = self.fns[name]
        sentinel = 1234.5
        outs = [ctypes.c_double(sentinel) for _ in range(nout)]
        st = f(*args, *[ctypes.byref(o) for o in outs])
        return st, [None if st and o.value == sentinel else o.value for o in outs]


@pytest.fixture(scope="session")
def exports():
    return Exports(os.environ.get("KAVLON_EXPORTS_LIBRARY") or kavlon.library_path)


def run_python(code, env=None, cwd=None):
    """Runs code in a fresh interpreter; (returncode, stdout, stderr)."""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                       env=dict(os.environ, **(env or {})), cwd=cwd)
    return r.returncode, r.stdout, r.stderr


def pytest_collection_modifyitems(config, items):
    """KAVLON_PYTEST_TARGET=NAME keeps only the cases on that dispatch target
    (the fixture `target`), =none only the others: CTest runs each target
    as a test of its own, reported skipped where the processor does not run
    it."""
    only = os.environ.get("KAVLON_PYTEST_TARGET")
    if only is None:
        return
    keep, drop = [], []
    for item in items:
        params = getattr(item, "callspec", None)
        target = params.params.get("target") if params is not None else None
        (keep if target == (None if only == "none" else only) else drop).append(item)
    if drop:
        config.hook.pytest_deselected(items=drop)
        items[:] = keep


# The seed of the property-based tests (test_properties.py), printed at the
# end of every run; KAVLON_HYPOTHESIS_SEED=N repeats a run.
HYPOTHESIS_SEED = int(os.environ.get("KAVLON_HYPOTHESIS_SEED") or random.SystemRandom().randrange(2 ** 32))


def pytest_terminal_summary(terminalreporter):
    terminalreporter.write_line("hypothesis seed: %d (KAVLON_HYPOTHESIS_SEED=%d repeats the run)"
                                % (HYPOTHESIS_SEED, HYPOTHESIS_SEED))

#!/usr/bin/env python3
"""Small array calls: the package's function beside the bare ufunc of the
extension (kavlon._ufuncs) and a one-element numpy add, for 1 and 10
elements, interleaved (each round times every case once, in turn, so that
a change of clock or load falls on all of them alike); the median of the
rounds, ns per call, and the ratios of one run.

Usage: PYTHONPATH=build/dev/python python3 python/bench_small.py [rounds]"""
import os
import platform
import statistics
import sys
import timeit

# The built or installed package, not the sources next to this script.
if sys.path and os.path.abspath(sys.path[0]) == os.path.dirname(os.path.abspath(__file__)):
    del sys.path[0]
import numpy as np  # noqa: E402

import kavlon  # noqa: E402
from kavlon import _ext  # noqa: E402

NORMAL = (101325.0, 273.15, 0.0)


def cases(n):
    p, T = np.full(n, 101325.0), np.full(n, 293.15)
    nozzle = (p, T, 0.4, *NORMAL, 12.5, 2e-9)
    lfe = (250.0, p, T, 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9)
    return [
        ("density_air", lambda: kavlon.density_air(p, T, 0.5), lambda: _ext.density_air(p, T, 0.5)),
        ("nozzle_qall_ptb", lambda: kavlon.nozzle_qall_ptb(*nozzle), lambda: _ext.nozzle_qall_ptb(*nozzle)),
        ("lfe_qall", lambda: kavlon.lfe_qall(*lfe), lambda: _ext.lfe_qall(*lfe)),
    ]


def processor():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    number = 2000
    choice = _ext._choice()
    print("processor: %s (%s); kernels: %s" % (processor(), choice["processor"], choice["kernels"]))
    one = np.array([1.0])
    add = lambda: np.add(one, 1.0)  # noqa: E731
    for n in (1, 10):
        timers = []
        for name, top, bare in cases(n):
            timers += [(name, "function", top), (name, "ufunc", bare)]
        timers.append(("np.add", "1 element", add))
        times = {(a, b): [] for a, b, _ in timers}
        for _ in range(rounds):
            for a, b, f in timers:
                times[(a, b)].append(min(timeit.repeat(f, number=number, repeat=3)) / number * 1e9)
        med = {k: statistics.median(v) for k, v in times.items()}
        print("\n%d element%s (median of %d rounds, ns per call)" % (n, "" if n == 1 else "s", rounds))
        print("%-16s %10s %10s %16s %14s" % ("", "function", "ufunc", "function/ufunc", "ufunc/np.add"))
        for name, _, _ in cases(n):
            f, u = med[(name, "function")], med[(name, "ufunc")]
            print("%-16s %10.0f %10.0f %16.2f %14.2f" % (name, f, u, f / u, u / med[("np.add", "1 element")]))
        print("%-16s %10s %10.0f" % ("np.add", "", med[("np.add", "1 element")]))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Monte Carlo per draw: the engine (kavlon.uncertainty's mc(), the C++
engine with the vector kernels) against plain numpy doing the same job for
the density of moist air: M normal draws of p, T, rh, the density formula
over the arrays (as documented, src/air), its mean, standard deviation and
the probabilistically symmetric 95 % interval (np.partition, numpy's
selection, and np.sort for the shortest interval too).  Interleaved,
ROUNDS rounds, each the median of both; prints ns per draw and the ratios
min-median-max.

usage: PYTHONPATH=build/.../python bench/mc_against_numpy.py [M] [ROUNDS]"""
import platform
import sys
import time

import numpy as np

import kavlon
from kavlon import uncertainty as unc

M = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 11


def density(p, T, rh):
    t = T - 273.15
    f = 1.00062 + 3.14e-08 * p + 5.6e-07 * t * t
    psv = np.exp(1.2811805e-05 * T * T - 0.019509874 * T + 34.04926034 - 6353.6311 / T)
    x = np.minimum(f * rh * psv / p, 1.0)
    Z = (1 - p / T * (1.62419e-06 - 2.8969e-08 * t + 1.088e-10 * t * t + (5.757e-06 - 2.589e-08 * t) * x
                      + (0.00019297 - 2.285e-06 * t) * x * x)
         + (p / T) ** 2 * (1.73e-11 - 1.034e-08 * x * x))
    return p / (Z * T * 287.0651322) * (1 - 0.378 * x)


def plain_numpy(seed):
    g = np.random.default_rng(seed)
    y = density(101325.0 + 5.0 * g.standard_normal(M), 293.15 + 0.02 * g.standard_normal(M),
                0.5 + 0.01 * g.standard_normal(M))
    mean, u = y.mean(), y.std(ddof=1)
    q = int(round(0.95 * M))
    r = (M - q) // 2
    s = np.sort(y)  # the shortest interval needs the order of every value
    w = s[q:] - s[:M - q]
    i = int(np.argmin(w))
    return mean, u, (s[r], s[r + q]), (s[i], s[i + q])


b = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02), rh=(0.5, 0.01))


def engine(seed):
    return b.mc(draws=M, seed=seed)


def timed(f, seed):
    t = time.perf_counter()
    f(seed)
    return (time.perf_counter() - t) / M * 1e9


ratios, ours, theirs = [], [], []
for k in range(ROUNDS):
    pair = [(engine, ours), (plain_numpy, theirs)]
    if k % 2:
        pair.reverse()
    got = {}
    for f, where in pair:
        got[f] = timed(f, k + 1)
        where.append(got[f])
    ratios.append(got[engine] / got[plain_numpy])
ratios.sort()
print("processor: %s; numpy %s; M = %d, %d rounds interleaved" % (platform.processor() or platform.machine(),
                                                                  np.__version__, M, ROUNDS))
print("engine  %.1f ns/draw (median), plain numpy %.1f ns/draw" % (np.median(ours), np.median(theirs)))
print("engine/numpy: min %.2f, median %.2f, max %.2f" % (ratios[0], ratios[len(ratios) // 2], ratios[-1]))

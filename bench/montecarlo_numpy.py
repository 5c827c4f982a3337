#!/usr/bin/env python3
"""Monte Carlo of fixed fractional sizing with numpy: the outside yardstick of BM_MonteCarlo.

Makes the same 10,000 trades as bench_montecarlo.cpp's BuildSystem would in spirit (risk 100 to
500, 45 % winners of 0.5 to 3.5 times the risk, losers of up to the risk), then for every
iteration a fresh permutation, a compounding walk (units = trunc(equity * 2 % / risk)) with the
peak and the largest drawdown in percent, and finally the percentiles of the final equity and of
the drawdown at 95 % confidence. All the iterations of a block of 1,000 advance together, one
trade step at a time, as vectors over the iterations: the way to write it well in numpy (a
Python loop per iteration would be far slower), in about 100 MB.

    python3 bench/montecarlo_numpy.py [trades] [iterations]     # default 10000 10000

Prints the seconds the run took (the median of three). Compare with the wall time of
BM_MonteCarlo/trades:10000/iterations:10000/workers:0 run just before or after it.
"""
import statistics
import sys
import time

import numpy as np


def make_trades(n, rng):
    risk = 100 + 400 * rng.random(n)
    win = rng.random(n) < 0.45
    pl = np.where(win, risk * (0.5 + 3 * rng.random(n)), -risk * rng.random(n))
    return pl, risk


def run_block(pl, per_equity, iterations, rng, start):
    orders = rng.permuted(np.broadcast_to(np.arange(len(pl)), (iterations, len(pl))), axis=1)
    pls = np.ascontiguousarray(pl[orders].T)
    units = np.ascontiguousarray(per_equity[orders].T)
    equity = np.full(iterations, start)
    peak = equity.copy()
    worst = np.zeros(iterations)
    for k in range(len(pl)):
        equity += np.trunc(equity * units[k]) * pls[k]
        np.maximum(peak, equity, out=peak)
        np.maximum(worst, (peak - equity) / peak, out=worst)
    return equity, worst


def run(pl, risk, iterations, rng, start=100000.0, fraction=0.02, block=1000):
    per_equity = fraction / risk
    finals, worsts = [], []
    for done in range(0, iterations, block):
        e, w = run_block(pl, per_equity, min(block, iterations - done), rng, start)
        finals.append(e)
        worsts.append(w)
    tail = 100 - 95
    return (np.percentile(np.concatenate(finals), tail),
            np.percentile(np.concatenate(worsts), 100 - tail))


def main():
    trades = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    iterations = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    rng = np.random.default_rng(20240611)
    pl, risk = make_trades(trades, rng)
    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        run(pl, risk, iterations, rng)
        times.append(time.perf_counter() - t0)
    print(f"numpy Monte Carlo, {trades} trades x {iterations} iterations: "
          f"{statistics.median(times):.2f} s (median of 3)")


if __name__ == "__main__":
    main()

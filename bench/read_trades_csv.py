#!/usr/bin/env python3
"""Python baseline for the trade-file reader benchmark.

Reads a trade file in the default layout (symbol, entry date, entry price, exit date, exit price,
stop, long/short, profit/loss, risk, size, ATR, conversion, trade type), as BM_ReadTradesFile
writes it, with the csv module: every number becomes a float or int and both dates become
datetimes through a hand-written split of "M/D/YYYY H:MM:SS AM". Prints the median time per
trade over a few runs so it can be set beside the benchmark's figure.

    python3 bench/read_trades_csv.py /tmp/qvx-bench-trades-100000.csv
"""
import csv
import statistics
import sys
import time
from datetime import datetime


def parse_date(text):
    date, clock, half = text.split(" ")
    month, day, year = date.split("/")
    hour, minute, second = clock.split(":")
    hour = int(hour) % 12 + (12 if half == "PM" else 0)
    return datetime(int(year), int(month), int(day), hour, int(minute), int(second))


def read(path):
    trades = []
    with open(path, newline="", encoding="utf-8", errors="replace") as f:
        for row in csv.reader(f):
            trades.append((row[0], parse_date(row[1]), float(row[2]), parse_date(row[3]), float(row[4]),
                           float(row[5]), int(row[6]), float(row[7]), float(row[8]), int(row[9]),
                           float(row[10]), float(row[11]), int(row[12])))
    return trades


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: read_trades_csv.py FILE [RUNS]")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    times = []
    count = 0
    for _ in range(runs):
        start = time.perf_counter()
        count = len(read(sys.argv[1]))
        times.append(time.perf_counter() - start)
    median = statistics.median(times)
    print(f"{count} trades: median {median * 1e3:.1f} ms, {median / count * 1e6:.2f} us per trade")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the sample trade files in examples/. Deterministic: running it again gives the same files.

    python3 tools/make_example_trades.py
"""
import datetime as dt
import os
import random

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def trading_days(start, count, rng):
    day = start
    days = []
    while len(days) < count:
        day += dt.timedelta(days=1)
        if day.weekday() < 5 and rng.random() > 0.15:
            days.append(day)
    return days


def us_datetime(t):
    hour = t.hour % 12 or 12
    return f"{t.month}/{t.day}/{t.year} {hour}:{t.minute:02d}:{t.second:02d} {'AM' if t.hour < 12 else 'PM'}"


def es_default_csv():
    """E-mini S&P futures, the default layout: Symbol, Entry Date, Entry Price, Exit Date, Exit Price,
    Stop Price, Long/Short, Profit/Loss, Risk, Size, ATR, Currency Conv, Trade Type."""
    rng = random.Random(20240307)
    price = 3850.0
    lines = []
    days = trading_days(dt.date(2021, 1, 2), 600, rng)
    i = 0
    # One position at a time: each trade enters on the day after the previous exit.
    while i + 3 < len(days):
        entry_day, exit_day = days[i], days[i + rng.choice([0, 1, 1, 2])]
        i = days.index(exit_day) + 1
        entry = dt.datetime.combine(entry_day, dt.time(9, 30)) + dt.timedelta(minutes=5 * rng.randrange(0, 36))
        exit_ = entry + dt.timedelta(minutes=5 * rng.randrange(1, 40)) if exit_day == entry_day else \
            dt.datetime.combine(exit_day, dt.time(10, 0)) + dt.timedelta(minutes=5 * rng.randrange(0, 70))
        direction = 1 if rng.random() < 0.55 else -1
        atr = round(rng.uniform(35, 70), 2)
        entry_price = round(price * 4) / 4
        move = rng.gauss(0.15 * atr * direction * 0.3, 0.6 * atr)
        exit_price = round((entry_price + move) * 4) / 4
        stop_price = entry_price - direction * round(atr * 0.75 * 4) / 4
        size = rng.choice([1, 1, 1, 2, 2, 3])
        pnl = (exit_price - entry_price) * direction * 50 * size
        risk = abs(entry_price - stop_price) * 50 * size
        price = max(2500.0, exit_price + rng.gauss(0, 8))
        lines.append(f'"ES","{us_datetime(entry)}","{entry_price:.2f}","{us_datetime(exit_)}","{exit_price:.2f}",'
                     f'"{stop_price:.2f}",{direction},"{pnl:.2f}","{risk:.2f}",{size},"{atr:.2f}","1",0')
        if len(lines) % 60 == 59:  # exchange and data fees, once in a while
            fee_time = dt.datetime.combine(exit_day, dt.time(16, 0))
            lines.append(f'"ES","{us_datetime(fee_time)}",,"{us_datetime(fee_time)}",,,0,"-125.00","0",0,'
                         f'"0","1",1')
    with open(os.path.join(ROOT, "es-futures-default.csv"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return len(lines)


def de_amount(value, euro=True):
    text = f"{abs(value):,.2f}".replace(",", "X").replace(".", ",").replace("X", ".")
    return ("-" if value < 0 else "") + text + (" \u20ac" if euro else "")


def dax_semicolon_txt():
    """DAX shares traded from a German account: semicolons, decimal commas, euro amounts, one header line,
    dates and times in separate columns. Written in Windows-1252."""
    rng = random.Random(4711)
    stocks = [("SAP", 118.0), ("Siemens", 132.0), ("Allianz", 214.0), ("BASF", 46.0), ("Bayer", 52.0),
              ("Münchener Rück", 330.0), ("Daimler Truck", 31.0), ("Deutsche Börse", 172.0)]
    header = "Wertpapier;Richtung;Einstieg Datum;Einstieg Zeit;Einstiegskurs;Ausstieg Datum;Ausstieg Zeit;" \
             "Ausstiegskurs;Stück;Gewinn/Verlust"
    lines = [header]
    days = trading_days(dt.date(2023, 1, 8), 260, rng)
    prices = {name: p for name, p in stocks}
    for k in range(120):
        name, _ = rng.choice(stocks)
        d0 = days[2 * k]
        d1 = days[2 * k + rng.choice([0, 1, 1])]
        t0 = dt.time(9, rng.randrange(5, 59), rng.randrange(0, 60))
        t1 = dt.time(rng.randrange(10, 17), rng.randrange(0, 60), rng.randrange(0, 60))
        long = rng.random() < 0.6
        entry = round(prices[name] * rng.uniform(0.98, 1.02), 2)
        exit_ = round(entry * (1 + rng.gauss(0.002 if long else -0.002, 0.025)), 2)
        prices[name] = exit_
        shares = rng.choice([50, 100, 150, 200, 250])
        pnl = (exit_ - entry) * shares * (1 if long else -1)
        lines.append(";".join([name, "Long" if long else "Short", d0.strftime("%d.%m.%Y"), t0.strftime("%H:%M:%S"),
                               de_amount(entry, False), d1.strftime("%d.%m.%Y"), t1.strftime("%H:%M:%S"),
                               de_amount(exit_, False), str(shares), de_amount(pnl)]))
    with open(os.path.join(ROOT, "dax-shares-semicolon.txt"), "w", newline="", encoding="cp1252") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return len(lines) - 1


def xml_executions():
    """Executions of a crude-oil system exported as XML: entries and exits in pairs, the last entry still open."""
    rng = random.Random(99)
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<TradeReport>", "  <Symbol>CL</Symbol>",
           "  <Account>Sim101</Account>", "  <Trades>"]
    t = dt.datetime(2023, 5, 1, 8, 0, 0)
    price = 74.0

    def execution(when, kind, qty, px, profit=None):
        lines = ["    <Trade>", f"      <Year>{when.year}</Year>", f"      <Month>{when.month}</Month>",
                 f"      <Day>{when.day}</Day>", f"      <Hour>{when.hour}</Hour>",
                 f"      <Minute>{when.minute}</Minute>", f"      <Second>{when.second}</Second>",
                 f"      <Type>{kind}</Type>"]
        if profit is not None:
            lines.append(f"      <Profit>{profit:.2f}</Profit>")
        lines += [f"      <Quantity>{qty}</Quantity>", f"      <Price>{px:.2f}</Price>",
                  "      <Signal>System</Signal>", "    </Trade>"]
        return lines

    pairs = 40
    for _ in range(pairs):
        t += dt.timedelta(hours=rng.randrange(3, 30), minutes=rng.randrange(0, 60), seconds=rng.randrange(0, 60))
        long = rng.random() < 0.5
        qty = rng.choice([1, 1, 2])
        entry = round(price + rng.gauss(0, 0.4), 2)
        out += execution(t, "Buy" if long else "Sell", qty, entry)
        t += dt.timedelta(hours=rng.randrange(1, 20), minutes=rng.randrange(0, 60))
        exit_ = round(entry + rng.gauss(0.05 if long else -0.05, 0.9), 2)
        price = exit_
        profit = (exit_ - entry) * (1 if long else -1) * qty * 1000
        out += execution(t, "Sell" if long else "BuyToCover", qty, exit_, profit)
    t += dt.timedelta(hours=5)
    out += execution(t, "Buy", 1, round(price, 2))
    out += ["  </Trades>", "</TradeReport>"]
    with open(os.path.join(ROOT, "cl-executions.xml"), "w", newline="") as f:
        f.write("\n".join(out) + "\n")
    return pairs


if __name__ == "__main__":
    os.makedirs(ROOT, exist_ok=True)
    print("es-futures-default.csv:", es_default_csv(), "records")
    print("dax-shares-semicolon.txt:", dax_semicolon_txt(), "records")
    print("cl-executions.xml:", xml_executions(), "trades")

#!/usr/bin/env python3
"""Writes the measurement files of the published-problem checks (test_published_problems.cpp).

- jaulin_walter.txt: y = 20 exp(-p1 t) - 8 exp(-p2 t) at p = (0.4, 0.1) (the two-exponential
  test case of Jaulin and Walter), t = 0.75 k for k = 1..10, errors 0.4 sin(1.7 k + 0.3)
  bounded by 0.4, columns t, y, e with e = 0.5.
- jaulin_walter_times.txt: the same measurements with uncertain times, T = [t - 1, t + 1],
  columns t_lo, t_hi, y_lo, y_hi.
- power_law.txt: y = 2 t^0.7 at t = 1..10, errors 0.1 sin(2.3 k) bounded by 0.1, e = 0.2, and
  measurement 6 moved up by 3 (one outlier).
Values are rounded to 6 decimals, far inside the margins.
"""
import math
import pathlib

here = pathlib.Path(__file__).parent


def jaulin_walter(t):
    return 20 * math.exp(-0.4 * t) - 8 * math.exp(-0.1 * t)


with open(here / "jaulin_walter.txt", "w") as f, open(here / "jaulin_walter_times.txt", "w") as g:
    for k in range(1, 11):
        t = 0.75 * k
        y = round(jaulin_walter(t) + 0.4 * math.sin(1.7 * k + 0.3), 6)
        f.write(f"{t:.2f} {y:.6f} 0.5\n")
        g.write(f"{t - 1:.2f} {t + 1:.2f} {y - 0.5:.6f} {y + 0.5:.6f}\n")

with open(here / "power_law.txt", "w") as f:
    for k in range(1, 11):
        y = 2 * k ** 0.7 + 0.1 * math.sin(2.3 * k)
        if k == 6:
            y += 3
        f.write(f"{k} {round(y, 6):.6f} 0.2\n")

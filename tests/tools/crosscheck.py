#!/usr/bin/env python3
"""Cross-check of morvelle-batch: runs the tool into a temporary folder, recomputes the same run
here from first principles (own interval arithmetic, contractors, relaxed intersection, paver,
sampler, generators and plot rasteriser, every operation rounded to double in the stated
order), and compares "data.txt", "info.txt" and the bitmaps byte for byte, and the printed
report and the per-estimation counts.

Usage:
  crosscheck.py --batch PATH/morvelle-batch [--q N] [--prob-a N] [--prob-b N]
                [--method sivia|monte-carlo] [--keep DIR] [--no-bitmaps]
                [--data FILE [--y-err E] | --make-data 4|3|2|data.txt [--count N]]
                [--p1=LO:HI] [--p2=LO:HI] [--epsilon E] [--outliers N] [ACTION ...]
Actions as for the tool (generate, estimate-a, estimate-b, report; default estimate-a).
--data passes a measurement file to the tool and reads it here too; --make-data writes one
first (a fixed set of --count measurements in that many columns, or the "data.txt" that the
tool's own "generate" writes at the given sliders) and uses it as --data. --p1, --p2 and
--epsilon set the search domain and the paver's resolution; --outliers N sets q = N in place of
--q.
Exit status 0 when everything matches, 1 on a mismatch, 2 when the tool cannot be run.
"""
import argparse
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
from fractions import Fraction

INF = math.inf

# ---------------------------------------------------------------- generators


class Lcg:
    """The C run-time rand: one 32-bit state from 1, values 0..32767."""

    def __init__(self):
        self.state = 1

    def rand(self):
        self.state = (self.state * 1103515245 + 12345) % 2**32
        return (self.state // 65536) % 32768


class Mt19937:
    def __init__(self, seed=5489):
        mt = [0] * 624
        mt[0] = seed
        for i in range(1, 624):
            prev = mt[i - 1]
            mt[i] = (1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF
        self.mt = mt
        self.index = 624

    def _twist(self):
        mt = self.mt
        for i in range(624):
            y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7FFFFFFF)
            v = mt[(i + 397) % 624] ^ (y >> 1)
            if y & 1:
                v ^= 0x9908B0DF
            mt[i] = v
        self.index = 0

    def next(self):
        if self.index >= 624:
            self._twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF


PI = 3.141592653589793
HALF_PI = 1.5707963267948966
THREE_HALF_PI = 3 * HALF_PI
FIVE_HALF_PI = 5 * HALF_PI
SEVEN_HALF_PI = 7 * HALF_PI
TWO_PI = 4 * HALF_PI


def rand_g(mt, mean, sd):
    a = mt.next()
    b = mt.next()
    u1 = (a + 1) / 2**32
    u2 = b / 2**32
    return mean + sd * math.sqrt(-2 * math.log(u1)) * math.cos(2 * PI * u2)


# ---------------------------------------------------------------- intervals
# A non-empty interval is a tuple (inf, sup); None is the empty interval.

WHOLE = (-INF, INF)
NEG_HALF = (-INF, 0.0)
POS_HALF = (0.0, INF)
UNIT = (-1.0, 1.0)


def iv(a, b):
    return (a, b) if a < b else (b, a)


def isect(a, b):
    if a is None or b is None:
        return None
    if a[0] > b[1] or b[0] > a[1]:
        return None
    return (max(a[0], b[0]), min(a[1], b[1]))


def hull(a, b):
    if a is None:
        return b
    if b is None:
        return a
    return (min(a[0], b[0]), max(a[1], b[1]))


def mul(a, b):
    if a is None or b is None:
        return None
    ai, as_ = a
    bi, bs = b
    ca = 0 if ai >= 0 else (1 if as_ <= 0 else 2)
    cb = 0 if bi >= 0 else (1 if bs <= 0 else 2)
    if ca == 0:
        if cb == 0:
            return iv(ai * bi, as_ * bs)
        if cb == 1:
            return iv(as_ * bi, ai * bs)
        return iv(as_ * bi, as_ * bs)
    if ca == 1:
        if cb == 0:
            return iv(ai * bs, as_ * bi)
        if cb == 1:
            return iv(as_ * bs, ai * bi)
        return iv(ai * bs, ai * bi)
    if cb == 0:
        return iv(ai * bs, as_ * bs)
    if cb == 1:
        return iv(as_ * bi, ai * bi)
    return iv(min(ai * bs, as_ * bi), max(ai * bi, as_ * bs))


def div(a, b):
    if a is None or b is None:
        return None
    ai, as_ = a
    bi, bs = b
    if bi > 0:
        if ai >= 0:
            return iv(ai / bs, as_ / bi)
        if as_ < 0:
            return iv(ai / bi, as_ / bs)
        return iv(ai / bi, as_ / bi)
    if bs < 0:
        if ai >= 0:
            return iv(as_ / bs, ai / bi)
        if as_ < 0:
            return iv(as_ / bi, ai / bs)
        return iv(as_ / bs, ai / bs)
    return WHOLE


def scale(t, x):
    if x is None:
        return None
    return iv(t * x[0], t * x[1])


def belongs(v, x):
    return x is not None and x[0] - 1e-6 <= v <= x[1] + 1e-6


def _exp(v):
    try:
        return math.exp(v)
    except OverflowError:
        return INF


def iexp(x):
    if x is None:
        return None
    return iv(_exp(x[0]), _exp(x[1]))


def ilog(x):
    if x is None or not x[1] > 0:
        return None
    if belongs(0.0, x):
        return (-INF, math.log(x[1]))
    return iv(math.log(abs(x[0])), math.log(abs(x[1])))


def _round_to_bits(fr, bits):
    """fr rounded to nearest (ties to even) with a significand of the given bits."""
    if fr == 0:
        return fr
    sign = -1 if fr < 0 else 1
    a = abs(fr)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    elif Fraction(2) ** (e + 1) <= a:
        e += 1
    sc = Fraction(2) ** (bits - 1 - e)
    return sign * Fraction(round(a * sc)) / sc


def floor_ld_quotient(x, p):
    """Floor of x / p with the quotient rounded to the 64-bit significand of long double."""
    qd = x / p
    n = round(qd)
    if abs(qd - n) > abs(qd) * 1e-14:
        return math.floor(qd)
    q = _round_to_bits(Fraction(x) / Fraction(p), 64)
    return math.floor(q)


def modulo(x, p):
    lo, hi = x
    if 0 <= lo < p:
        return x
    k = floor_ld_quotient(lo, p)
    s = float(k) * p
    return iv(lo - s, hi - s)


def isin(x):
    if x is None:
        return None
    lo, hi = x
    if lo == hi:
        v = math.sin(lo)
        return (v, v)
    xr0, xr1 = modulo(x, TWO_PI)
    if hi - lo > TWO_PI:
        return UNIT
    s0 = math.sin(xr0)
    s1 = math.sin(xr1)
    if (xr0 < THREE_HALF_PI < xr1) or (xr0 < SEVEN_HALF_PI < xr1):
        lower = -1.0
    else:
        lower = min(s0, s1)
    if (xr0 < HALF_PI < xr1) or (xr0 < FIVE_HALF_PI < xr1):
        upper = 1.0
    else:
        upper = max(s0, s1)
    return isect(UNIT, iv(lower, upper))


# ---------------------------------------------------------------- contractors


def sin_backward(y, x):
    """Returns the narrowed (y, x) of y = sin(x)."""
    y = isect(y, UNIT)
    if y is None:
        return None, None
    if x is None:
        return y, None
    r = isect(iv(y[0] - 1e-5, y[1] + 1e-5), UNIT)
    a1 = math.asin(r[0])
    a2 = math.asin(r[1])
    xl, xh = x
    if belongs(math.sin(xl), r):
        lo = xl
    else:
        c1 = float(math.ceil((xl - a1) / TWO_PI)) * TWO_PI + a1
        c2 = (PI - a1) + float(math.ceil((xl + a1 - PI) / TWO_PI)) * TWO_PI
        c3 = float(math.ceil((xl - a2) / TWO_PI)) * TWO_PI + a2
        c4 = (PI - a2) + float(math.ceil((xl + a2 - PI) / TWO_PI)) * TWO_PI
        lo = c1
        if c2 < lo:
            lo = c2
        if c3 < lo:
            lo = c3
        if c4 < lo:
            lo = c4
    if lo > xh:
        return y, None
    if belongs(math.sin(xh), r):
        hi = xh
    else:
        d1 = float(math.floor((xh - a1) / TWO_PI)) * TWO_PI + a1
        d2 = (PI - a1) + float(math.floor((xh + a1 - PI) / TWO_PI)) * TWO_PI
        d3 = float(math.floor((xh - a2) / TWO_PI)) * TWO_PI + a2
        d4 = (PI - a2) + float(math.floor((xh + a2 - PI) / TWO_PI)) * TWO_PI
        hi = d1
        if d2 > hi:
            hi = d2
        if d3 > hi:
            hi = d3
        if d4 > hi:
            hi = d4
    return y, isect(x, iv(lo, hi))


def mul_backward(y, a, b):
    """Returns the narrowed (a, b) of y = a * b; y is not changed."""
    if not belongs(0.0, y) and y is not None and a is not None and b is not None:
        am = isect(a, NEG_HALF)
        ap = isect(a, POS_HALF)
        bm = isect(b, NEG_HALF)
        bp = isect(b, POS_HALF)
        yl, yh = y
        if yl > 0:
            # same signs: (a+, b+) and (a-, b-)
            if ap is None or bp is None or bp[1] * ap[1] < yl:
                ap = bp = None
            elif bp[1] != 0 and ap[1] != 0:
                bp = isect(bp, iv(yl / ap[1], INF))
                ap = None if bp is None else isect(ap, iv(yl / bp[1], INF))
                if ap is None:
                    bp = None
            if am is None or bm is None or bm[0] * am[0] < yl:
                am = bm = None
            elif bm[0] != 0 and am[0] != 0:
                bm = isect(bm, iv(yl / am[0], -INF))
                am = None if bm is None else isect(am, iv(yl / bm[0], -INF))
                if am is None:
                    bm = None
        else:
            # yh < 0, opposite signs: (a+, b-) and (a-, b+)
            if ap is None or bm is None or bm[0] * ap[1] > yh:
                ap = bm = None
            elif bm[0] != 0 and ap[1] != 0:
                bm = isect(bm, iv(yh / ap[1], -INF))
                ap = None if bm is None else isect(ap, iv(yh / bm[0], INF))
                if ap is None:
                    bm = None
            if am is None or bp is None or bp[1] * am[0] > yh:
                am = bp = None
            elif bp[1] != 0 and am[0] != 0:
                bp = isect(bp, iv(yh / am[0], INF))
                am = None if bp is None else isect(am, iv(yh / bp[1], -INF))
                if am is None:
                    bp = None
        b = isect(b, hull(bp, bm))
        a = isect(a, hull(ap, am))
    a = isect(a, div(y, b))
    b = isect(b, div(y, a))
    return a, b


# ---------------------------------------------------------------- relaxed intersection


def relaxed_1d(target, k, items):
    """Hull of the target's points covered by at least k items (items clipped to the target
    first, empty ones left out, lower ends before upper ends of equal value); for k <= 0 the
    hull of the clipped items."""
    if target is None:
        return None
    tl, th = target
    clipped = []
    for it in items:
        if it is None or it[0] > th or tl > it[1]:
            continue
        clipped.append((max(it[0], tl), min(it[1], th)))
    if not clipped:
        return None
    if k <= 0:
        lo = min(c[0] for c in clipped)
        hi = max(c[1] for c in clipped)
        return (lo, hi)
    lows = sorted(c[0] for c in clipped)
    ups = sorted(c[1] for c in clipped)
    n = len(lows)
    if n < k:
        return None
    i = j = 0
    c = 0
    first = None
    last = None
    while j < n:
        if i < n and lows[i] <= ups[j]:
            c += 1
            if first is None and c >= k:
                first = lows[i]
            i += 1
        else:
            c -= 1
            if c >= k - 1:
                last = ups[j]
            j += 1
    if last is None:
        return None
    return iv(first, last)


# ---------------------------------------------------------------- model contractor


class Experiment:
    def __init__(self, q_pos, a_pos, b_pos, outliers=None):
        self.q_pos, self.a_pos, self.b_pos = q_pos, a_pos, b_pos
        self.outliers = outliers  # --outliers: q itself
        self.lcg = Lcg()
        self.mt = Mt19937()
        self.generated = False  # a data set is present (generated or loaded)
        self.loaded = False  # the data set came from a file
        self.T = []
        self.Y = []
        self.refresh()

    def refresh(self):
        self.m = len(self.T) if self.loaded else 500
        self.q = self.outliers if self.outliers is not None else int(self.q_pos * 0.01 * self.m)
        self.prob_a = self.a_pos * 0.01
        self.prob_b = self.b_pos * 0.01
        self.y_err = 0.1
        self.dt = 0.02

    def load(self, T, Y):
        self.T, self.Y = list(T), list(Y)
        self.loaded = True
        self.generated = True
        self.refresh()

    def plot_window(self):
        """(t_min, t_max, y_min, y_max) of the data plot: fixed for generated data, else the
        hull of the times and of the outputs, each widened by 5 % of its width on both sides
        (by 1 when the width is zero)."""
        if not self.loaded:
            return 0.0, 10.0, -10.0, 10.0

        def widened(lo, hi):
            w = hi - lo
            if w == 0:
                return lo - 1.0, hi + 1.0
            return lo - w * 0.05, hi + w * 0.05

        t = widened(min(T[0] for T in self.T), max(T[1] for T in self.T))
        y = widened(min(Y[0] for Y in self.Y), max(Y[1] for Y in self.Y))
        return t + y

    def generate(self):
        self.loaded = False
        self.refresh()
        self.T, self.Y = [], []
        lcg = self.lcg
        for k in range(1, self.m + 1):
            t = k * self.dt
            T = (t + -0.0001, t + 0.0001)
            u = lcg.rand() / 32767
            e = (lcg.rand() / 32767 - 0.5) * self.y_err
            if u < self.prob_a:
                y = 2 * math.sin(2 * t) + e
            elif u < self.prob_a + self.prob_b:
                y = 4 * math.exp(-0.4 * t) + e
            else:
                y = rand_g(self.mt, 2, 3)
            self.T.append(T)
            self.Y.append((y + -self.y_err, y + self.y_err))
        self.generated = True

    def data_text(self):
        lines = ["Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])"]
        for T, Y in zip(self.T, self.Y):
            lines.append("  ".join("%g" % v for v in (T[0], T[1], Y[0], Y[1])))
        return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- measurement files


def parse_number(field):
    """A decimal number in the C locale; "inf", "nan" and hexadecimal floats are refused."""
    low = field.lower()
    if "inf" in low or "nan" in low or "x" in low or "_" in field:
        raise ValueError("not a decimal number: %r" % field)
    v = float(field)
    if not math.isfinite(v):
        raise ValueError("not finite: %r" % field)
    return v


def read_measurements(path, y_err=None):
    """(T, Y) of a measurement file: the program's "data.txt" or delimited text (the delimiter
    found in the first row: comma, else tab, else blanks), an optional header row, and 4
    columns t_lo, t_hi, y_lo, y_hi; 3 columns t, y, e; or 2 columns t, y with Y = y +- y_err.
    Blank lines and lines starting with '#' are skipped."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    delim = None
    width = None
    T, Y = [], []
    for number, line in enumerate(text.split("\n"), 1):
        line = line[:-1] if line.endswith("\r") else line
        if not line.strip() or line.startswith("#"):
            continue
        if delim is None:
            delim = "," if "," in line else ("\t" if "\t" in line else " ")
        fields = [x.strip() for x in line.split(delim)] if delim != " " else line.split()
        if width is None:
            width = len(fields)
            if width not in (2, 3, 4):
                raise ValueError("%s:%d: %d columns" % (path, number, width))
            try:
                [parse_number(x) for x in fields]
            except ValueError:
                continue  # the header row
        if len(fields) != width:
            raise ValueError("%s:%d: %d columns, expected %d" % (path, number, len(fields), width))
        v = [parse_number(x) for x in fields]
        if width == 4:
            t, y = (v[0], v[1]), (v[2], v[3])
        elif width == 3:
            t, y = (v[0], v[0]), (v[1] + -v[2], v[1] + v[2])
        else:
            if y_err is None:
                raise ValueError("%s: two columns need --y-err" % path)
            t, y = (v[0], v[0]), (v[1] + -y_err, v[1] + y_err)
        if t[0] > t[1] or y[0] > y[1]:
            raise ValueError("%s:%d: lower end above upper end" % (path, number))
        T.append(t)
        Y.append(y)
    if not T:
        raise ValueError("%s: no measurement" % path)
    return T, Y


def make_measurements(path, columns, count, seed=7):
    """Writes a fixed set of measurements of model a, (p1, p2) = (2, 2), one in five of them
    an outlier, at times drawn in no order with unequal spacing (two share a time), in the
    given layout: 4 comma-separated columns with a header, a comment, a blank line and CRLF
    line ends, with unequal time widths; 3 tab-separated columns with a header; or 2
    blank-separated columns without one (for --y-err 0.15)."""
    mt = Mt19937(seed)

    def uniform():
        return mt.next() / 2**32

    rows = []
    for k in range(count):
        t = 10 * uniform() if k != 7 else rows[3][0]
        noise = (uniform() - 0.5) * 0.1
        y = rand_g(mt, 2, 3) if k % 5 == 2 else 2 * math.sin(2 * t) + noise
        # time half-widths up to 0.1, their centre at most 0.005 off t
        w = 0.1 * uniform()
        rows.append((t, y, w + 0.01 * uniform(), w + 0.01 * uniform(), 0.1 + 0.05 * uniform()))
    # numbers in a mixture of notations and precisions; both sides read the same text
    fmt = ["%r", "%.6g", "%.4e", "%r", "%.17g"]
    lines = []
    for k, (t, y, a, b, e) in enumerate(rows):
        f = fmt[k % len(fmt)]
        if columns == 4:
            vals = (t - a, t + b, y - e, y + e)
        elif columns == 3:
            vals = (t, y, e)
        else:
            vals = (t, y)
        lines.append([f % v for v in vals])
    if columns == 4:
        body = ["t_lo,t_hi,y_lo,y_hi", "# made by crosscheck.py"] + [",".join(l) for l in lines]
        body.insert(len(body) // 2, "")
        text = "\r\n".join(body) + "\r\n"
    elif columns == 3:
        text = "\n".join(["t\ty\te"] + ["\t".join(l) for l in lines]) + "\n"
    else:
        text = "\n".join("  ".join(l) for l in lines) + "\n"
    with open(path, "w", newline="") as f:
        f.write(text)


def contract_model(box, exp_, model_a):
    """The contracted box (p1, p2); None when a component comes out empty."""
    p1x, p2x = box
    m, q = exp_.m, exp_.q
    k = m - q
    list1 = []
    list2 = []
    empty1 = empty2 = 0
    for T, Y in zip(exp_.T, exp_.Y):
        t = (T[1] + T[0]) * 0.5
        p1 = p1x
        p2 = p2x
        z = scale(t, p2)
        if model_a:
            r = isect(UNIT, isin(z))
        else:
            r = isect((-1000.0, 1000.0), iexp(z))
        y = isect(Y, mul(p1, r))
        p1, r = mul_backward(y, p1, r)
        if model_a:
            r, z = sin_backward(r, z)
        else:
            z = isect(z, ilog(r))
        p2 = isect(p2, div(z, (t, t)))
        list1.append(p1)
        list2.append(p2)
        if k >= 1:
            # more than q empty copies in a coordinate leave fewer than k items: the result is
            # empty whatever the rest gives
            if p1 is None:
                empty1 += 1
            if p2 is None:
                empty2 += 1
            if empty1 > q or empty2 > q:
                return None
    r1 = relaxed_1d(p1x, k, list1)
    r2 = relaxed_1d(p2x, k, list2)
    if r1 is None or r2 is None:
        return None
    return (r1, r2)


# ---------------------------------------------------------------- text forms


class InfoStream:
    """Text stream with the precision state of a C++ ostream (6 until 14 is set)."""

    precision = 6  # survives from run to run, as the stream object does

    def __init__(self):
        self.parts = ["D\xe9but\n\n"]

    def interval(self, x):
        if x is None:
            return "EmptyInterval"
        if x[0] == x[1]:
            return ("%%.%dg" % InfoStream.precision) % x[0]
        InfoStream.precision = 14
        return "[%.14g, %.14g] " % (x[0], x[1])

    def box(self, b):
        s = "box :\t dim=2\n"
        if b is None:
            return s + "EmptyBox" + "  1: EmptyInterval\n  2: EmptyInterval\n"
        s += "  1: " + self.interval(b[0]) + "\n"
        s += "  2: " + self.interval(b[1]) + "\n"
        return s


# ---------------------------------------------------------------- drawing

WHITE = 0xFFFFFF
BLACK = 0x000000
SILVER = 0xC0C0C0
INT_LIMIT = 2**31 - 1


def single(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def trunc_px(v):
    """Truncation toward zero; values beyond the 32-bit range are clamped (far off-image)."""
    if v != v:
        return 0
    if v >= INT_LIMIT:
        return INT_LIMIT
    if v <= -INT_LIMIT:
        return -INT_LIMIT
    return int(v)


class Canvas:
    """Pixels of one image; rectangles and lines with the GDI end-point rules."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.rows = [bytearray(b"\xff" * (3 * w)) for _ in range(h)]
        self.pen = (0, 0)

    @staticmethod
    def _bgr(colour):
        return bytes(((colour >> 16) & 255, (colour >> 8) & 255, colour & 255))

    def rectangle(self, x1, y1, x2, y2, colour):
        # pen and brush always agree here: the rectangle [x1, x2) x [y1, y2) is painted
        if x2 < x1:
            x1, x2 = x2, x1
        if y2 < y1:
            y1, y2 = y2, y1
        x1 = max(x1, 0)
        x2 = min(x2, self.w)
        y1 = max(y1, 0)
        y2 = min(y2, self.h)
        if x1 >= x2 or y1 >= y2:
            return
        run = self._bgr(colour) * (x2 - x1)
        for y in range(y1, y2):
            self.rows[y][3 * x1:3 * x2] = run

    def move_to(self, x, y):
        self.pen = (x, y)

    def line_to(self, x, y, colour):
        x0, y0 = self.pen
        self.pen = (x, y)
        c = self._bgr(colour)
        dx, dy = x - x0, y - y0
        if dx != 0 and dy != 0:
            # general segments never occur: box sides are axis-aligned
            raise RuntimeError("oblique segment")
        n = max(abs(dx), abs(dy))
        sx = (dx > 0) - (dx < 0)
        sy = (dy > 0) - (dy < 0)
        for i in range(n):
            px, py = x0 + i * sx, y0 + i * sy
            if 0 <= px < self.w and 0 <= py < self.h:
                self.rows[py][3 * px:3 * px + 3] = c

    def bmp(self):
        pad = (-3 * self.w) % 4
        body = b"".join(bytes(self.rows[y]) + b"\0" * pad for y in range(self.h - 1, -1, -1))
        head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(body),
                           3780, 3780, 0, 0)
        return head + info + body


class Frame:
    def __init__(self, canvas, x0, x1, y0, y1):
        if x0 == x1:
            x1 = 2 * x0
        if y0 == y1:
            y1 = 2 * y0
        self.xr = iv(x0, x1)
        self.yr = iv(y0, y1)
        self.c = canvas

    def _scales(self):
        W, H = float(self.c.w), float(self.c.h)
        sx = single(W / (self.xr[1] - self.xr[0]))
        ox = single(-sx * self.xr[0])
        sy = single(-H / (self.yr[1] - self.yr[0]))
        oy = single(-sy * self.yr[1])
        return sx, ox, sy, oy

    def clear(self):
        self.c.rectangle(0, 0, self.c.w, self.c.h, WHITE)

    def draw_box(self, b, colour):
        if b is None or b[0] is None or b[1] is None:
            return
        sx, ox, sy, oy = self._scales()
        c1, c2 = b
        self.c.rectangle(trunc_px(sx * c1[0] + ox), trunc_px(sy * c2[0] + oy),
                         trunc_px(sx * c1[1] + ox + 1), trunc_px(sy * c2[1] + oy - 1), colour)

    def draw_line(self, x1, y1, x2, y2, colour):
        sx, ox, sy, oy = self._scales()
        self.c.move_to(trunc_px(sx * x1 + ox), trunc_px(sy * y1 + oy))
        px = sx * x2 + ox
        py = sy * y2 + oy
        if abs(px) + abs(py) < 10000:
            self.c.line_to(trunc_px(px), trunc_px(py), colour)

    def draw_outline(self, b, colour):
        if b is None:
            return
        c1, c2 = b
        self.draw_line(c1[0], c2[0], c1[0], c2[1], colour)
        self.draw_line(c1[0], c2[0], c1[1], c2[0], colour)
        self.draw_line(c1[0], c2[1], c1[1], c2[1], colour)
        self.draw_line(c1[1], c2[0], c1[1], c2[1], colour)


def curve_time(exp_, k, n):
    """Time of step k (0, 0.1, 0.2, ... summed) of a model curve, drawn over measurement n:
    generated data step from n * dt towards the next measurement's time; a loaded
    measurement's steps run over its own time interval, from its lower end by the fraction
    k - (n - 1) of its width."""
    if not exp_.loaded:
        return (k + 1) * exp_.dt
    T = exp_.T[n - 1]
    return T[0] + (k - (n - 1)) * (T[1] - T[0])


def draw_model(frame, exp_, p1, p2, model_a):
    k = 0.0
    m = float(exp_.m)
    while m > k:
        n = int(k) + 1
        t = curve_time(exp_, k, n)
        if model_a:
            y = p1 * math.sin(p2 * t)
        else:
            y = p1 * _exp(p2 * t)
        frame.draw_box((exp_.T[n - 1], (y + -0.001, y + 0.001)), BLACK)
        k = k + 0.1


def draw_data(frame, exp_):
    frame.clear()
    for T, Y in zip(exp_.T, exp_.Y):
        frame.draw_box((T, Y), SILVER)


# ---------------------------------------------------------------- estimators


def cut_axis(a, domain, eps):
    """The component (0 or 1) to cut a across, or None when a is retained. On a domain with
    two equal sides the widest side while it is at least eps; on another the side widest
    relative to the domain's side along it, while some side is at least eps times its domain
    side over the larger one."""
    w1 = a[0][1] - a[0][0]
    w2 = a[1][1] - a[1][0]
    s1 = domain[0][1] - domain[0][0]
    s2 = domain[1][1] - domain[1][0]
    if s1 == s2:
        i = 1 if w2 > w1 else 0
        w = w2 if i == 1 else w1
        return i if w >= eps else None
    larger = max(s1, s2)
    r1 = eps if s1 == larger else eps * (s1 / larger)
    r2 = eps if s2 == larger else eps * (s2 / larger)
    if not (w1 >= r1) and not (w2 >= r2):
        return None
    return 1 if w2 / s2 > w1 / s1 else 0


def sivia(exp_, model_a, info, domain, eps):
    n_cuts = 0
    boxes = 0
    retained = 0
    area = 0.0
    queue = [domain]
    head = 0
    events = []  # outlines ("o") and fills ("f") of the parameter plot, in drawing order
    while head < len(queue):
        a = queue[head]
        head += 1
        boxes += 1
        events.append(("o", a))
        while True:
            b = a
            a = contract_model(a, exp_, model_a)
            if a is None:
                break
            d = 0.0
            for i in (0, 1):
                di = max(abs(b[i][0] - a[i][0]), abs(b[i][1] - a[i][1]))
                d = max(d, di)
            if not d >= 0.03:
                break
        if a is None:
            continue
        w1 = a[0][1] - a[0][0]
        w2 = a[1][1] - a[1][0]
        i = cut_axis(a, domain, eps)
        if i is not None:
            s = a[i]
            c = (s[0] + 1.01 * s[1]) / 2.01
            lower = list(a)
            upper = list(a)
            lower[i] = (s[0], c)
            upper[i] = (c, s[1])
            info.parts.append("P = " + info.box(a) + "\n")
            n_cuts += 1
            queue.append(tuple(lower))
            queue.append(tuple(upper))
        else:
            retained += 1
            area += w1 * w2
            events.append(("f", a))
    info.parts.append("N_bissect = %d\n" % n_cuts)
    return {"cuts": n_cuts, "boxes": boxes, "retained": retained, "area": area,
            "accepted": 0, "events": events}


def montecarlo(exp_, model_a, domain):
    lcg = exp_.lcg
    accepted = 0
    points = []
    (x0, x1), (y0, y1) = domain
    # 1e-5 per 20 of the domain's side along each axis
    ex = 0.00001 * ((x1 - x0) / 20)
    ey = 0.00001 * ((y1 - y0) / 20)
    for _ in range(10000):
        x = x0 + (lcg.rand() * (x1 - x0)) * (1 / 32767)
        y = y0 + (lcg.rand() * (y1 - y0)) * (1 / 32767)
        d = (iv(x - ex, x + ex), iv(y - ey, y + ey))
        if contract_model(d, exp_, model_a) is not None:
            accepted += 1
            points.append((x, y))
    return {"cuts": 0, "boxes": 0, "retained": 0, "area": 0.0, "accepted": accepted,
            "points": points}


# ---------------------------------------------------------------- report


def approx_erf(x):
    c = x * x
    A = (PI - 4) * 3 * (PI - 4)
    B = 2 * PI * (PI - 4) - (PI - 3) * 8 * c
    e = math.exp(c * (A / B - 1))
    r = math.sqrt(1 - e)
    return r if x >= 0 else -r


def prior_feasible_probability(n, p, q):
    if p == 0 or p == 1:
        return p
    x = (n * (1 - p) - q) / math.sqrt((2 * n) * p * (1 - p))
    return 1 - (1 + approx_erf(x)) * 0.5


def float_to_str(v):
    if v == 0:
        return "0"
    s = "%.15g" % v
    mant, _, ex = s.partition("e")
    if "." in mant:
        mant = mant.rstrip("0").rstrip(".")
    ex = int(ex) if ex else 0
    # fixed notation from 1e-5 up to 15 integer digits
    if 1e-5 <= abs(v) and ex < 15:
        digits = mant.replace("-", "").replace(".", "")
        neg = v < 0
        if ex >= 0:
            ip = digits[: ex + 1].ljust(ex + 1, "0")
            fp = digits[ex + 1:]
        else:
            ip = "0"
            fp = "0" * (-ex - 1) + digits
        fp = fp.rstrip("0")
        out = ip + ("." + fp if fp else "")
        return ("-" if neg else "") + out
    return "%sE%d" % (mant, ex)


def report_text(exp_):
    exp_.refresh()
    pa = prior_feasible_probability(exp_.m, exp_.prob_a, exp_.q)
    pb = prior_feasible_probability(exp_.m, exp_.prob_b, exp_.q)
    sep = " \r\n "
    return ("m = %d" % exp_.m + sep + "q = %d" % exp_.q + sep
            + "Prior feasible probability for model a = " + float_to_str(pa) + sep
            + "Prior feasible probability for model b = " + float_to_str(pb) + sep
            + "prob_a = " + float_to_str(exp_.prob_a) + sep
            + "prob_b = " + float_to_str(exp_.prob_b) + sep)


# ---------------------------------------------------------------- the run


DEFAULT_DOMAIN = ((-10.0, 10.0), (-10.0, 10.0))


def simulate(actions, q_pos, a_pos, b_pos, method, bitmaps=True, data=None,
             domain=DEFAULT_DOMAIN, eps=0.04, outliers=None):
    """The files, the summaries and the reports of a run; data is (T, Y, name) of a loaded
    measurement file, or None; domain ((p1_lo, p1_hi), (p2_lo, p2_hi)) and eps those of
    --p1, --p2 and --epsilon, outliers the count of --outliers."""
    exp_ = Experiment(q_pos, a_pos, b_pos, outliers)
    source = "generated"
    if data is not None:
        # Loading draws nothing and writes no file; the data plot spans the data.
        exp_.load(data[0], data[1])
        source = data[2]
    image1 = Canvas(320, 240)
    image2 = Canvas(361, 281)
    data_frame = None
    files = {}
    summaries = []
    reports = []
    for act in actions:
        if act == "report":
            reports.append(report_text(exp_))
            continue
        generated_now = act == "generate" or not exp_.generated
        if generated_now:
            exp_.generate()
            source = "generated"
            files["data.txt"] = exp_.data_text().encode("latin-1")
            if bitmaps:
                data_frame = Frame(image2, 0.0, 10.0, -10.0, 10.0)
                draw_data(data_frame, exp_)
                files["R_data_0.bmp"] = image2.bmp()
        if act == "generate":
            continue
        model_a = act == "estimate-a"
        info = InfoStream()
        if method == "sivia":
            res = sivia(exp_, model_a, info, domain, eps)
        else:
            res = montecarlo(exp_, model_a, domain)
        files["info.txt"] = "".join(info.parts).encode("latin-1")
        if bitmaps:
            if not generated_now:
                # An estimation on data present before (generated earlier or loaded) redraws the
                # data plot from the data alone first, so that its bitmap shows only its own
                # curves.
                data_frame = Frame(image2, *exp_.plot_window())
                draw_data(data_frame, exp_)
            parameter_frame = Frame(image1, domain[0][0], domain[0][1], domain[1][0],
                                    domain[1][1])
            parameter_frame.clear()
            if method == "sivia":
                for kind, b in res["events"]:
                    if kind == "o":
                        parameter_frame.draw_outline(b, SILVER)
                    else:
                        parameter_frame.draw_box(b, BLACK)
                        draw_model(data_frame, exp_, (b[0][1] + b[0][0]) * 0.5,
                                   (b[1][1] + b[1][0]) * 0.5, model_a)
            else:
                for x, y in res["points"]:
                    draw_model(data_frame, exp_, x, y, model_a)
                    parameter_frame.draw_box((iv(x - 0.02, x + 0.02), iv(y - 0.02, y + 0.02)),
                                             BLACK)
            files["Rsivia.bmp"] = image1.bmp()
            name = "R_data_a.bmp" if model_a else "R_data_b.bmp"
            files[name] = image2.bmp()
        res["model"] = "a" if model_a else "b"
        res["method"] = method
        res["q"] = exp_.q
        res["m"] = exp_.m
        res["data"] = source
        summaries.append(res)
    return files, summaries, reports


def read_bmp(data):
    """(width, height, rows top-down of 0xRRGGBB values) of a 24- or 32-bit BMP."""
    if data[:2] != b"BM":
        raise ValueError("not a BMP")
    off = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    if bpp not in (24, 32):
        raise ValueError("%d bits per pixel" % bpp)
    bypp = bpp // 8
    stride = (w * bypp + 3) // 4 * 4
    rows = []
    for r in range(abs(h)):
        base = off + r * stride
        rows.append([data[base + bypp * x + 2] << 16 | data[base + bypp * x + 1] << 8
                     | data[base + bypp * x] for x in range(w)])
    if h > 0:
        rows.reverse()
    return w, abs(h), rows


def bmp_difference(got, want):
    try:
        gw, gh, grows = read_bmp(got)
    except (ValueError, struct.error) as e:
        return "tool's file unreadable (%s)" % e
    ww, wh, wrows = read_bmp(want)
    if (gw, gh) != (ww, wh):
        return "size %dx%d, expected %dx%d" % (gw, gh, ww, wh)
    diffs = [(x, y) for y in range(wh) for x in range(ww) if grows[y][x] != wrows[y][x]]
    if not diffs:
        return "same pixels, different header or padding"
    x, y = diffs[0]
    return ("%d pixels differ; first at column %d, row %d (from the top): tool %06X, "
            "expected %06X" % (len(diffs), x, y, grows[y][x], wrows[y][x]))


def first_difference(a, b):
    la = a.split(b"\n")
    lb = b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return i + 1, x, y
    n = min(len(la), len(lb))
    return n + 1, (la[n] if n < len(la) else b"<end>"), (lb[n] if n < len(lb) else b"<end>")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--batch", required=True, help="path of morvelle-batch")
    ap.add_argument("--q", type=int, default=70)
    ap.add_argument("--prob-a", type=int, default=20)
    ap.add_argument("--prob-b", type=int, default=20)
    ap.add_argument("--method", default="sivia", choices=["sivia", "monte-carlo"])
    ap.add_argument("--keep", help="folder for the tool's files (default: a temporary one)")
    ap.add_argument("--no-bitmaps", action="store_true", help="compare the text files only")
    ap.add_argument("--data", help="measurement file for the tool's --data")
    ap.add_argument("--y-err", type=float, help="the tool's --y-err, for two-column files")
    ap.add_argument("--make-data", choices=["4", "3", "2", "data.txt"],
                    help="write a measurement file of this layout and use it as --data")
    ap.add_argument("--count", type=int, default=60, help="measurements of --make-data")
    ap.add_argument("--p1", default="-10:10", help="the tool's --p1 LO:HI")
    ap.add_argument("--p2", default="-10:10", help="the tool's --p2 LO:HI")
    ap.add_argument("--epsilon", type=float, default=0.04, help="the tool's --epsilon")
    ap.add_argument("--outliers", type=int, help="the tool's --outliers, in place of --q")
    ap.add_argument("actions", nargs="*", default=["estimate-a"])
    args = ap.parse_args()
    if args.data and args.make_data:
        ap.error("--data and --make-data exclude each other")
    actions = args.actions or ["estimate-a"]
    for a in actions:
        if a not in ("generate", "estimate-a", "estimate-b", "report"):
            ap.error("unknown action " + a)

    with tempfile.TemporaryDirectory() as tmp:
        out_dir = args.keep or os.path.join(tmp, "out")
        sliders = ["--q", str(args.q), "--prob-a", str(args.prob_a), "--prob-b",
                   str(args.prob_b)]
        domain = tuple(tuple(float(v) for v in r.split(":")) for r in (args.p1, args.p2))
        search = ["--p1", args.p1, "--p2", args.p2, "--epsilon", repr(args.epsilon)]
        if args.outliers is not None:
            search += ["--outliers", str(args.outliers)]
        data_path = args.data
        if args.make_data == "data.txt":
            gen_dir = os.path.join(tmp, "generated")
            try:
                proc = subprocess.run([args.batch, "--dir", gen_dir, "--quiet"] + sliders
                                      + ["generate"], capture_output=True, timeout=600)
            except OSError as e:
                print("cannot run %s: %s" % (args.batch, e))
                return 2
            if proc.returncode != 0:
                print("%s generate exited with %d" % (args.batch, proc.returncode))
                return 2
            data_path = os.path.join(gen_dir, "data.txt")
            exp_ = Experiment(args.q, args.prob_a, args.prob_b)
            exp_.generate()
            with open(data_path, "rb") as f:
                if f.read() != exp_.data_text().encode("latin-1"):
                    print("data.txt of generate: DIFFERS (run without --make-data for details)")
                    return 1
        elif args.make_data:
            ext = {"4": ".csv", "3": ".tsv", "2": ".txt"}[args.make_data]
            data_path = os.path.join(tmp, "measurements" + ext)
            make_measurements(data_path, int(args.make_data), args.count)
        data = None
        extra = []
        if data_path:
            try:
                T, Y = read_measurements(data_path, args.y_err)
            except (OSError, ValueError) as e:
                print("cannot read the measurements here: %s" % e)
                return 2
            data = (T, Y, data_path)
            extra = ["--data", data_path]
            if args.y_err is not None:
                extra += ["--y-err", repr(args.y_err)]
            print("%s: %d measurements" % (data_path, len(T)))
        estimate_sliders = sliders if args.outliers is None else sliders[2:]
        cmd = ([args.batch, "--dir", out_dir, "--json", "--quiet"] + estimate_sliders + search
               + ["--method", args.method] + extra + actions)
        try:
            proc = subprocess.run(cmd, capture_output=True, timeout=600)
        except OSError as e:
            print("cannot run %s: %s" % (args.batch, e))
            return 2
        if proc.returncode != 0:
            print("%s exited with %d: %s" % (args.batch, proc.returncode,
                                             proc.stderr.decode(errors="replace")))
            return 2
        files, summaries, reports = simulate(actions, args.q, args.prob_a, args.prob_b,
                                             args.method, not args.no_bitmaps, data, domain,
                                             args.epsilon, args.outliers)
        ok = True
        if not args.keep and not args.no_bitmaps:
            # the tool writes these files and no others (loading a file writes none)
            written = set(os.listdir(out_dir)) if os.path.isdir(out_dir) else set()
            if written != set(files):
                print("files written: %s, expected %s" % (sorted(written), sorted(files)))
                ok = False
        for name in ("data.txt", "info.txt", "R_data_0.bmp", "Rsivia.bmp", "R_data_a.bmp",
                     "R_data_b.bmp"):
            if name not in files:
                continue
            path = os.path.join(out_dir, name)
            try:
                with open(path, "rb") as f:
                    got = f.read()
            except OSError as e:
                print("%s: cannot read (%s)" % (name, e))
                ok = False
                continue
            want = files[name]
            if got == want:
                print("%s: identical (%d bytes)" % (name, len(got)))
                continue
            ok = False
            if name.endswith(".bmp"):
                print("%s: DIFFERS: %s" % (name, bmp_difference(got, want)))
            else:
                line, g, w = first_difference(got, want)
                print("%s: DIFFERS at line %d\n  tool:     %r\n  expected: %r"
                      % (name, line, g, w))

        stdout = proc.stdout.decode("latin-1")
        objs = [json.loads(l) for l in stdout.splitlines() if l.startswith("{")]
        if len(objs) != len(summaries):
            print("summaries: tool printed %d, expected %d" % (len(objs), len(summaries)))
            ok = False
        for got, want in zip(objs, summaries):
            label = "model %s, %s" % (want["model"], want["method"])
            keys = ("cuts", "boxes", "retained") if want["method"] == "sivia" else ("accepted",)
            for key in ("model", "method", "m", "q", "data") + keys:
                if key in got and got[key] != want[key]:
                    print("%s: %s is %r, expected %r" % (label, key, got[key], want[key]))
                    ok = False
            ga, wa = float(got.get("area", 0)), want["area"]
            if abs(ga - wa) > 1e-12 * max(1.0, abs(wa)):
                print("%s: area is %r, expected %r" % (label, ga, wa))
                ok = False
            if want["method"] == "sivia":
                print("%s: %d cuts, %d boxes, %d retained, area %r"
                      % (label, want["cuts"], want["boxes"], want["retained"], wa))
            else:
                print("%s: %d accepted" % (label, want["accepted"]))
        if reports:
            text = "".join(r.replace("\r\n", "\n") + "\n" for r in reports)
            got_text = "".join(l + "\n" for l in stdout.split("\n") if not l.startswith("{"))
            got_text = got_text[:-1] if got_text.endswith("\n\n") else got_text
            if text in stdout:
                print("report: identical")
            else:
                ok = False
                print("report differs:\n  tool:     %r\n  expected: %r" % (got_text, text))
        print("MATCH" if ok else "MISMATCH")
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

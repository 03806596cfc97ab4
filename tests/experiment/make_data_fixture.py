#!/usr/bin/env python3
"""Independent reference of "data.txt" for given slider positions, from generators at their
start state: the C-style LCG (state 1), a hand-written MT19937 (seed 5489) for the normal draws,
and the generation formulas, each operation rounded to double as the C++ code does.

Usage: make_data_fixture.py [q_position a_position b_position] > data.txt
The fixture lines in test_experiment.cpp were printed by this script for 70 20 20.
"""
import math
import sys


class Lcg:
    def __init__(self):
        self.state = 1

    def rand(self):
        self.state = (self.state * 1103515245 + 12345) % 2**32
        return (self.state // 65536) % 32768


class Mt19937:
    def __init__(self, seed=5489):
        self.mt = [0] * 624
        self.mt[0] = seed
        for i in range(1, 624):
            prev = self.mt[i - 1]
            self.mt[i] = (1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF
        self.index = 624

    def twist(self):
        for i in range(624):
            y = (self.mt[i] & 0x80000000) | (self.mt[(i + 1) % 624] & 0x7FFFFFFF)
            v = self.mt[(i + 397) % 624] ^ (y >> 1)
            if y & 1:
                v ^= 0x9908B0DF
            self.mt[i] = v
        self.index = 0

    def next(self):
        if self.index >= 624:
            self.twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF


PI = 3.141592653589793


def rand_g(mt, mean, sd):
    a = mt.next()
    b = mt.next()
    u1 = (a + 1) / 2**32
    u2 = b / 2**32
    return mean + sd * math.sqrt(-2 * math.log(u1)) * math.cos(2 * PI * u2)


def main():
    qp, ap, bp = (int(v) for v in sys.argv[1:4]) if len(sys.argv) >= 4 else (70, 20, 20)
    m = 500
    prob_a = ap * 0.01
    prob_b = bp * 0.01
    y_err = 0.1
    dt = 0.02
    lcg, mt = Lcg(), Mt19937()
    out = ["Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])"]
    for k in range(1, m + 1):
        t = k * dt
        t_lo, t_hi = t + -0.0001, t + 0.0001
        u = lcg.rand() / 32767.0
        e = (lcg.rand() / 32767.0 - 0.5) * y_err
        if u < prob_a:
            y = 2 * math.sin(2 * t) + e
        elif u < prob_a + prob_b:
            y = 4 * math.exp(-0.4 * t) + e
        else:
            y = rand_g(mt, 2, 3)
        y_lo, y_hi = y + -y_err, y + y_err
        out.append("  ".join("%g" % v for v in (t_lo, t_hi, y_lo, y_hi)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

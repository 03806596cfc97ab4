// The contractor of typed expressions: an expression built from the input (written out as text,
// so it goes through the parser too), a box and a measurement (its time a point or an
// interval). Besides crashes and undefined behaviour it checks that the pass only narrows the
// box and, in the range the estimation works in (boxes within [-10, 10]^2 no narrower than
// 1e-6, t in [0, 10], every value of the expression at the point zero or between 1e-100 and
// 1e100 in magnitude, the result below 1e6), that a point of the box and a time of the
// measurement whose value in long double lies inside the output interval by a margin survive
// exactly: the pass is guaranteed in real arithmetic. The outward enclosure of the expression
// over the box holds the value at the point, within a margin of 1e-6 (the value in doubles is
// rounded too), unless it is empty. A pass that certifies its measurement dead leaves its copy
// empty, and so does the pass over the point and over a half of the box; the bounds of the
// expression in doubles over the measurement's time hold its value at the point.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "expression/expression.h"
#include "fuzz_input.h"
#include "support/long_value.h"

namespace {

std::string number(fuzz::input& in) {
    const int v = static_cast<int>(in.byte()) - 128;
    return std::to_string(v / 16.0);
}

// An expression of bounded depth: leaves, functions, operators and integer powers.
std::string build(fuzz::input& in, int depth) {
    const std::uint8_t c = in.byte();
    if (depth == 0 || in.done() || c % 16 < 5) {
        switch (c % 5) {
            case 0:
                return "p1";
            case 1:
                return "p2";
            case 2:
                return "t";
            case 3:
                return "pi";
            default:
                return number(in);
        }
    }
    static const char* const functions[] = {"sin",  "cos", "tan", "exp", "log",
                                            "sqrt", "sqr", "abs", "-"};
    static const char* const operators[] = {"+", "-", "*", "/"};
    switch (c % 4) {
        case 0:
            return std::string(functions[in.byte() % 9]) + "(" + build(in, depth - 1) + ")";
        case 1: {
            const std::string a = build(in, depth - 1);
            return "(" + a + operators[in.byte() % 4] + build(in, depth - 1) + ")";
        }
        case 2: {
            const std::uint8_t k = in.byte();
            if (k % 3 == 0) {
                // A real power: any exponent expression.
                const std::string a = build(in, depth - 1);
                return "(" + a + ")^(" + build(in, depth - 1) + ")";
            }
            const int n = static_cast<int>(k % 11) - 5;
            return "(" + build(in, depth - 1) + ")^" + std::to_string(n);
        }
        default: {
            const std::string a = build(in, depth - 1);
            return std::string(in.byte() % 2 ? "min(" : "max(") + a + "," + build(in, depth - 1) +
                   ")";
        }
    }
}

double fraction(fuzz::input& in) {
    return in.raw<std::uint16_t>() / 65535.0;
}

interval side(fuzz::input& in) {
    const double c = -10 + 20 * fraction(in);
    const double r = std::pow(10.0, -6 + 7 * fraction(in));
    double lo = c - r * fraction(in), hi = c + r * fraction(in);
    if (lo < -10) lo = -10;
    if (hi > 10) hi = 10;
    if (hi - lo < 1e-6) hi = lo + 1e-6;
    return interval(lo, hi);
}

bool kept(const interval& x, double v) {
    const double tol = 1e-6 * (1 + std::fabs(v));
    return !x.empty && x.inf - tol <= v && v <= x.sup + tol;
}

bool inside(const interval& x, double v) {
    return !x.empty && x.inf <= v && v <= x.sup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    const std::string text = build(in, 5);
    const expression::compiled r = expression::compile(text);
    if (!r) return 0;  // uses neither p1 nor p2
    const expression::program& p = *r.program;
    expression::workspace w;
    while (!in.done()) {
        const interval x1 = side(in), x2 = side(in);
        // Points of the box (the sum may round past its upper bound).
        const double v1 = std::fmin(x1.sup, x1.inf + (x1.sup - x1.inf) * fraction(in));
        const double v2 = std::fmin(x2.sup, x2.inf + (x2.sup - x2.inf) * fraction(in));
        const double t = 10 * fraction(in);
        // The measurement's time: t itself or an interval around it that holds t.
        const std::uint8_t spread = in.byte();
        const interval time = spread % 2 == 0 ? interval(t)
                                              : interval(t - (spread / 255.0) * fraction(in),
                                                         t + (spread / 255.0) * fraction(in));
        const double f = p.value(v1, v2, t, w);
        // Every value along the way moderate: an overflow to infinity or an underflow to zero is
        // not inverted.
        bool moderate = std::isfinite(f) && std::fabs(f) < 1e6;
        for (std::uint32_t k = 0; k < p.tape().slot_count; ++k) {
            const double v = std::fabs(w.doubles()[k]);
            if (!(v < 1e100) || (v != 0 && v < 1e-100)) moderate = false;
        }
        for (const auto& s : p.tape().var_steps) {
            using expression::detail::op;
            const double* d = w.doubles();
            if (s.kind == op::exp && !(d[s.a] > -230)) moderate = false;
            // A product, quotient or power of non-zero values that comes out zero underflowed.
            const bool product = s.kind == op::mul || s.kind == op::scale || s.kind == op::div ||
                                 s.kind == op::pow || s.kind == op::sqr;
            if (product && d[s.out] == 0 && d[s.a] != 0 && (s.kind == op::div || d[s.b] != 0))
                moderate = false;
        }
        interval y = in.byte() % 4 == 0 ? in.any_interval() : interval(-1, 1);
        if (moderate && in.byte() % 4 != 0) {
            const double half = std::pow(10.0, -5 + 5 * fraction(in)) * (1 + std::fabs(f));
            y = interval(f - half * fraction(in), f + half * fraction(in));
        }
        const interval o = expression::outward_value(p, x1, x2, t, w);
        if (moderate && !o.empty && !kept(o, f))
            fuzz::fail("the enclosure misses a value", text + " at" + fuzz::show(interval(v1, v2)) +
                                                           " t" + fuzz::show(interval(t)) + " in " +
                                                           fuzz::show(x1) + fuzz::show(x2) +
                                                           " -> " + fuzz::show(o));
        // The bounds of f in doubles over the measurement's time hold its value at t.
        const interval vb = expression::value_bounds(p, v1, v2, time, w);
        if (!vb.empty && !inside(vb, p.value(v1, v2, t, w)))
            fuzz::fail("the bounds in doubles miss a value",
                       text + " at" + fuzz::show(interval(v1, v2)) + " t" + fuzz::show(time) +
                           " -> " + fuzz::show(vb));
        interval a = x1, b = x2;
        const bool dead = expression::contract_measurement(p, time, y, a, b, w);
        if (dead) {
            // Certified empty for every sub-box: the point and a half of the box too.
            interval c1 = interval(v1), c2 = interval(v2);
            interval h1 = interval(x1.inf, v1), h2 = x2;
            expression::contract_measurement(p, time, y, c1, c2, w);
            expression::contract_measurement(p, time, y, h1, h2, w);
            if (!a.empty || !b.empty || !c1.empty || !c2.empty || !h1.empty || !h2.empty)
                fuzz::fail("a dead measurement keeps a copy",
                           text + " in " + fuzz::show(x1) + fuzz::show(x2) +
                               " y = " + fuzz::show(y) + " at" + fuzz::show(interval(v1, v2)));
        }
        if (!a.empty && !(a.inf >= x1.inf && a.sup <= x1.sup))
            fuzz::fail("p1 grew", text + " " + fuzz::show(x1) + " -> " + fuzz::show(a));
        if (!b.empty && !(b.inf >= x2.inf && b.sup <= x2.sup))
            fuzz::fail("p2 grew", text + " " + fuzz::show(x2) + " -> " + fuzz::show(b));
        // The point satisfies the measurement in real arithmetic when its long double value,
        // close to the double one, lies inside y by a margin.
        const double tol = 1e-6 * (1 + std::fabs(f));
        long double largest = 0, smallest = 0;
        const long double fl = test_support::long_value(p, v1, v2, t, &largest, &smallest);
        if (!moderate || !fuzz::well_formed(y) || !(y.inf + tol <= fl && fl <= y.sup - tol) ||
            !(std::fabs(fl - f) <= 1e-3 * tol) || !(largest < 1e100L) || smallest < 1e-100L)
            continue;
        if (!inside(a, v1) || !inside(b, v2))
            fuzz::fail("a solution was lost",
                       text + " at" + fuzz::show(interval(v1, v2)) + " t" +
                           fuzz::show(interval(t)) + " in " + fuzz::show(x1) + fuzz::show(x2) +
                           " y = " + fuzz::show(y) + " -> " + fuzz::show(a) + fuzz::show(b));
    }
    return 0;
}

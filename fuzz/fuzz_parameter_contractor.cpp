// The pass of typed expressions over every parameter (p1 .. p6): an expression built from the
// input, written out as text, a box of its parameters and a measurement. Besides crashes and
// undefined behaviour it checks that the pass only narrows the box and leaves the parameters the
// expression does not name as they are (unless the copy is empty, then all are), that for a
// model of two parameters it gives the bits of the two-parameter pass (or an empty copy where
// that one empties a coordinate), and, in the range the
// estimation works in (as fuzz_expression_contractor), that a point of the box whose long
// double value lies inside the output interval by a margin survives exactly, and that the
// outward enclosure over the box holds the point's value.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "expression/expression.h"
#include "expression_cases.h"
#include "fuzz_input.h"
#include "support/long_value.h"

namespace {

using fuzz::fraction;
using fuzz::side;

// Leaves p1 .. p6 (half of them), t or a number; a leaf for c % 16 < 6.
std::string build(fuzz::input& in, int depth) {
    return fuzz::expression_text(in, depth, 6, [](std::uint8_t c, fuzz::input& i) {
        switch (c % 4) {
            case 0:
            case 1:
                return "p" + std::to_string(1 + i.byte() % max_parameters);
            case 2:
                return std::string("t");
            default:
                return fuzz::number(i);
        }
    });
}

bool same(const interval& a, const interval& b) {
    return a.empty == b.empty &&
           (a.empty ||
            (std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
             std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup)));
}

std::string show_box(const interval* x, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += fuzz::show(x[i]);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    const std::string text = build(in, 5);
    const expression::compiled r = expression::compile(text);
    if (!r) return 0;
    const expression::program& p = *r.program;
    const int n = p.parameters();
    expression::workspace w;
    while (!in.done()) {
        interval x[max_parameters], a[max_parameters];
        double v[max_parameters];
        long double lv[max_parameters];
        for (int i = 0; i < n; ++i) {
            x[i] = side(in);
            v[i] = std::fmin(x[i].sup, x[i].inf + (x[i].sup - x[i].inf) * fraction(in));
            lv[i] = v[i];
            a[i] = x[i];
        }
        const double t = 10 * fraction(in);
        const double f = p.value(v, t, w);
        const bool moderate = fuzz::moderate(p, w, f);
        interval y = in.byte() % 4 == 0 ? in.any_interval() : interval(-1, 1);
        if (moderate && in.byte() % 4 != 0) {
            const double half = std::pow(10.0, -5 + 5 * fraction(in)) * (1 + std::fabs(f));
            y = interval(f - half * fraction(in), f + half * fraction(in));
        }
        const interval o = expression::outward_value(p, x, t, w);
        const double tol = 1e-6 * (1 + std::fabs(f));
        if (moderate && !o.empty && !(o.inf - tol <= f && f <= o.sup + tol))
            fuzz::fail("the enclosure misses a value",
                       text + " in " + show_box(x, n) + " -> " + fuzz::show(o));
        const expression::time_table table(p, std::vector<double>{t});
        expression::contract_measurement(p, table, 0, y, a, w);
        bool any_empty = false;
        for (int i = 0; i < n; ++i) any_empty = any_empty || a[i].empty;
        for (int i = 0; i < n; ++i) {
            if (any_empty && !a[i].empty)
                fuzz::fail("an empty copy kept a parameter", text + " " + show_box(a, n));
            if (!a[i].empty && !(a[i].inf >= x[i].inf && a[i].sup <= x[i].sup))
                fuzz::fail("a parameter grew",
                           text + " " + show_box(x, n) + " -> " + show_box(a, n));
            if (!any_empty && !p.uses(i + 1) && !same(a[i], x[i]))
                fuzz::fail("a parameter not named moved", text + " " + show_box(a, n));
        }
        if (n == 2) {
            interval b1 = x[0], b2 = x[1];
            expression::contract_measurement(p, table, 0, y, b1, b2, w);
            // The same bits, or both empty (the two-parameter pass may keep the other
            // coordinate of a copy that one coordinate empties).
            const bool agree = any_empty ? b1.empty || b2.empty : same(b1, a[0]) && same(b2, a[1]);
            if (!agree)
                fuzz::fail("the two passes differ",
                           text + " " + show_box(a, n) + " vs " + fuzz::show(b1) + fuzz::show(b2));
        }
        long double largest = 0, smallest = 0;
        const long double fl = test_support::long_value(p, lv, t, &largest, &smallest);
        if (!moderate || !fuzz::well_formed(y) || !(y.inf + tol <= fl && fl <= y.sup - tol) ||
            !(std::fabs(fl - f) <= 1e-3 * tol) || !(largest < 1e100L) || smallest < 1e-100L)
            continue;
        for (int i = 0; i < n; ++i) {
            if (a[i].empty || !(a[i].inf <= v[i] && v[i] <= a[i].sup))
                fuzz::fail("a solution was lost", text + " at p" + std::to_string(i + 1) + " = " +
                                                      fuzz::show(interval(v[i])) + " in " +
                                                      show_box(x, n) + " y = " + fuzz::show(y) +
                                                      " -> " + show_box(a, n));
        }
    }
    return 0;
}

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
// expression in doubles over the measurement's time hold its value at the point. The block
// screen agrees with the pass, with and without its four- and eight-lane steps, and so does
// its count of open lanes in each form.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "expression/expression.h"
#include "expression/lanes.h"
#include "expression_cases.h"
#include "fuzz_input.h"
#include "support/long_value.h"

namespace {

using fuzz::fraction;
using fuzz::side;

// Leaves p1, p2, t, pi or a number; a leaf for c % 16 < 5.
std::string build(fuzz::input& in, int depth) {
    return fuzz::expression_text(in, depth, 5, [](std::uint8_t c, fuzz::input& i) {
        switch (c % 5) {
            case 0:
                return std::string("p1");
            case 1:
                return std::string("p2");
            case 2:
                return std::string("t");
            case 3:
                return std::string("pi");
            default:
                return fuzz::number(i);
        }
    });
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
        const bool moderate = fuzz::moderate(p, w, f);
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
        // The block screen, with and without its four-lane steps, over copies of the
        // measurement: the same state in every lane and for both forms; a lane it empties is
        // emptied by the pass, a dead one certified dead by it too.
        if (!x1.empty && !x2.empty) {
            const std::vector<interval> times(9, time);
            const expression::time_table table(p, std::span<const interval>(times));
            const std::size_t lanes = 1 + in.byte() % 9;
            std::uint32_t rows[9] = {};
            expression::screened plain[9], fast[9];
            expression::screen_measurements(p, table, rows, lanes, &y, x1, x2, w, true, plain,
                                            false);
            expression::screen_measurements(p, table, rows, lanes, &y, x1, x2, w, true, fast,
                                            expression::screen_has_vector_lanes());
            for (std::size_t k = 0; k < lanes; ++k) {
                const bool opened = plain[k] == expression::screened::open;
                if (plain[k] != fast[k] || plain[k] != plain[0] ||
                    (!opened &&
                     (!a.empty || !b.empty || (plain[k] == expression::screened::dead) != dead)))
                    fuzz::fail("the block screen differs from the pass",
                               text + " in " + fuzz::show(x1) + fuzz::show(x2) +
                                   " y = " + fuzz::show(y) + " t" + fuzz::show(time));
                // The rest of the pass of an open lane: the copy and answer of the whole pass.
                if (!opened) continue;
                interval a2 = x1, b2 = x2;
                const bool dead2 =
                    expression::contract_screened(p, table, 0, y, a2, b2, w, true, k);
                const auto same = [](const interval& u, const interval& v) {
                    return u.empty == v.empty &&
                           (u.empty || (std::bit_cast<std::uint64_t>(u.inf) ==
                                            std::bit_cast<std::uint64_t>(v.inf) &&
                                        std::bit_cast<std::uint64_t>(u.sup) ==
                                            std::bit_cast<std::uint64_t>(v.sup)));
                };
                if (dead2 != dead || !same(a2, a) || !same(b2, b))
                    fuzz::fail("the rest of the pass after the screen differs from the pass",
                               text + " in " + fuzz::show(x1) + fuzz::show(x2) +
                                   " y = " + fuzz::show(y) + " t" + fuzz::show(time) + " -> " +
                                   fuzz::show(a2) + fuzz::show(b2) + " against " + fuzz::show(a) +
                                   fuzz::show(b));
            }
            // Its count of open lanes, in every form, on the states' side of each `enough`
            // (all of them where the first stage differs between measurements).
            std::size_t want = 0;
            for (std::size_t k = 0; k < lanes; ++k)
                want += plain[k] == expression::screened::open ? 1 : 0;
            if ((w.block_varies()[p.tape().root] & 1u) != 0) want = lanes;
            const double ylo[9] = {y.inf, y.inf, y.inf, y.inf, y.inf, y.inf, y.inf, y.inf, y.inf};
            const double yhi[9] = {y.sup, y.sup, y.sup, y.sup, y.sup, y.sup, y.sup, y.sup, y.sup};
            unsigned char yempty[9];
            for (unsigned char& e : yempty) e = y.empty ? 1 : 0;
            using expression::detail::lanes_form;
            for (const lanes_form f : {lanes_form::scalar, lanes_form::avx2, lanes_form::avx512}) {
                if (!expression::detail::lanes_have(f)) continue;
                for (const std::size_t enough : {std::size_t{1}, want, want + 1, lanes}) {
                    const std::size_t got = expression::detail::count_open(
                        p, table, 0, lanes, ylo, yhi, yempty, x1, x2, w, enough, f);
                    if ((got >= enough) != (want >= enough))
                        fuzz::fail("the count of open lanes differs from the block screen",
                                   text + " in " + fuzz::show(x1) + fuzz::show(x2) +
                                       " y = " + fuzz::show(y) + " t" + fuzz::show(time));
                }
            }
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

// The four contractors on arbitrary intervals and directions. Besides crashes and undefined
// behaviour it checks that a contractor only narrows its arguments, and, for finite arguments,
// that a point satisfying the constraint inside them survives both directions. The allowance
// is 4 ulps of the point (plus 1e-15 for the logarithm near 1, and an error growing with the
// angle for the sine); a point counts as a solution when its image lies inside the target by
// that allowance, and quotients of subnormal results are not checked.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "fuzz_input.h"
#include "interval/contractors.h"
#include "interval/functions.h"
#include "support/soundness.h"

namespace {

using fuzz::fail;
using fuzz::show;
using test_support::holds;
using test_support::kept;
using test_support::ulps;
using test_support::well_inside;

// True when some argument is ill-formed (not-a-number or reversed stored bounds) or has an
// infinite bound: then the results' bounds are not judged when they are not numbers.
bool has_infinite_bound(std::initializer_list<interval> xs) {
    for (const interval& x : xs)
        if (!x.empty && (!fuzz::finite(x))) return true;
    return false;
}

// Narrowed: empty, or within the original (whose stored bounds are read as they are). With an
// infinite bound among the arguments, a product 0 * inf leaves not-a-number bounds (the
// arithmetic follows double arithmetic); such results, and those of ill-formed arguments,
// are not judged.
void check_narrowed(const interval& before, const interval& after, const char* what,
                    bool infinite_args) {
    if (after.empty) return;
    if (infinite_args && (std::isnan(after.inf) || std::isnan(after.sup))) return;
    if (before.empty) fail(what, "an empty argument came back non-empty");
    if (!fuzz::well_formed(before)) return;
    if (!(after.inf >= before.inf && after.sup <= before.sup && after.inf <= after.sup))
        fail(what, show(before) + " -> " + show(after));
}

double point_in(const interval& x, std::uint8_t f) {
    const double u = x.inf + (x.sup - x.inf) * (f / 255.0);
    if (!std::isfinite(u) || u < x.inf) return x.inf;
    return u > x.sup ? x.sup : u;
}

bool usable(double v) {
    return v == 0 || std::isnormal(v);
}

// A product p = u * v that is a true solution's value: normal, or zero from a zero factor
// (an underflow to zero or to a subnormal is not the product).
bool exact_zero_or_normal(double p, double u, double v) {
    return std::isnormal(p) || (p == 0 && (u == 0 || v == 0));
}

// y built around value v when the selector asks for it, so that points often satisfy the
// constraint; otherwise the arbitrary interval read from the input.
interval target(fuzz::input& in, double v) {
    const std::uint8_t s = in.byte();
    const interval any = in.any_interval();
    if (s % 2 == 0 || !std::isfinite(v)) return any;
    const double below = std::ldexp(static_cast<double>(in.byte()), in.in_range(-60, 4));
    const double above = std::ldexp(static_cast<double>(in.byte()), in.in_range(-60, 4));
    return interval(v - below, v + above);
}

void fuzz_exp(fuzz::input& in, int dir) {
    interval x = in.any_interval();
    const double u = point_in(x, in.byte());
    interval y = target(in, std::exp(u));
    const interval x0 = x, y0 = y;
    contract_exp(y, x, dir);
    const bool inf = has_infinite_bound({x0, y0});
    check_narrowed(y0, y, "exp: y", inf);
    check_narrowed(x0, x, "exp: x", inf);
    if (!fuzz::finite(x0) || !fuzz::well_formed(y0)) return;
    const double e = std::exp(u);
    if (!std::isnormal(e) || !well_inside(y0, e, ulps(e, 4))) return;  // exp(u) = 0 is none
    if (dir == 1 && !holds(y, e, ulps(e, 4))) fail("exp forward lost a point", show(x0) + show(y0));
    if (dir == -1 && !kept(x, x0, u, ulps(u, 4) + 1e-15))
        fail("exp backward lost a point", show(x0) + show(y0));
}

void fuzz_sin(fuzz::input& in, int dir) {
    interval x = in.any_interval();
    const double u = point_in(x, in.byte());
    interval y = target(in, std::sin(u));
    const interval x0 = x, y0 = y;
    contract_sin(y, x, dir);
    const bool inf = has_infinite_bound({x0, y0});
    check_narrowed(y0, y, "sin: y", inf);
    check_narrowed(x0, x, "sin: x", inf);
    if (!fuzz::finite(x0) || !fuzz::well_formed(y0)) return;
    const double s = std::sin(u);
    const double tol = 1e-12 + std::fabs(u) * 1e-15;
    if (!well_inside(y0, s, tol)) return;
    if (!holds(y, s, tol)) fail("sin lost a value", show(x0) + show(y0));
    if (dir == -1 && !kept(x, x0, u, tol)) fail("sin backward lost a point", show(x0) + show(y0));
}

void fuzz_scale(fuzz::input& in, int dir) {
    interval x = in.any_interval();
    double t = in.real();
    const double u = point_in(x, in.byte());
    interval z = target(in, t * u);
    const double t0 = t;
    const interval x0 = x, z0 = z;
    contract_scale(z, t, x, dir);
    if (!(t == t0 || (std::isnan(t) && std::isnan(t0)))) fail("scale changed t");
    const bool inf = has_infinite_bound({x0, z0, interval(t0)}) || std::isnan(t0);
    check_narrowed(z0, z, "scale: z", inf);
    check_narrowed(x0, x, "scale: x", inf);
    if (!fuzz::finite(x0) || !fuzz::well_formed(z0) || !std::isfinite(t0)) return;
    const double w = t0 * u;
    if (!well_inside(z0, w, ulps(w, 4)) || !exact_zero_or_normal(w, t0, u)) return;
    if (dir == 1 && !holds(z, w, 0)) fail("scale forward lost a point", show(x0) + show(z0));
    if (dir == -1 && !kept(x, x0, u, ulps(u, 4)))
        fail("scale backward lost a point", show(x0) + show(z0));
}

void fuzz_mul(fuzz::input& in, int dir) {
    interval a = in.any_interval();
    interval b = in.any_interval();
    const double u = point_in(a, in.byte());
    const double v = point_in(b, in.byte());
    interval y = target(in, u * v);
    const interval a0 = a, b0 = b, y0 = y;
    contract_mul(y, a, b, dir);
    const bool inf = has_infinite_bound({a0, b0, y0});
    check_narrowed(y0, y, "mul: y", inf);
    check_narrowed(a0, a, "mul: a", inf);
    check_narrowed(b0, b, "mul: b", inf);
    if (dir == -1 && (y.empty != y0.empty || std::memcmp(&y.inf, &y0.inf, sizeof y.inf) != 0 ||
                      std::memcmp(&y.sup, &y0.sup, sizeof y.sup) != 0))
        fail("mul backward changed y");
    if (!fuzz::finite(a0) || !fuzz::finite(b0) || !fuzz::well_formed(y0)) return;
    const double w = u * v;
    if (!well_inside(y0, w, ulps(w, 4)) || !exact_zero_or_normal(w, u, v) || !usable(u) ||
        !usable(v))
        return;
    if (dir == 1 && !holds(y, w, 0))
        fail("mul forward lost a point", show(a0) + show(b0) + show(y0));
    if (dir == -1 && !(kept(a, a0, u, ulps(u, 4)) && kept(b, b0, v, ulps(v, 4))))
        fail("mul backward lost a point",
             show(a0) + show(b0) + show(y0) + " -> " + show(a) + show(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    while (!in.done()) {
        const std::uint8_t op = in.byte();
        const std::uint8_t d = in.byte();
        // Mostly the two real directions, sometimes any other value.
        const int dir = d % 8 == 7 ? in.integer() : (d % 2 == 0 ? 1 : -1);
        switch (op % 4) {
            case 0:
                fuzz_exp(in, dir);
                break;
            case 1:
                fuzz_sin(in, dir);
                break;
            case 2:
                fuzz_scale(in, dir);
                break;
            default:
                fuzz_mul(in, dir);
                break;
        }
    }
    return 0;
}

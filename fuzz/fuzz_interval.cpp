// Interval arithmetic and the elementary functions on arbitrary doubles. Besides crashes and
// undefined behaviour it checks, for finite well-formed operands, that every result is a
// well-formed interval holding the rounded point results at the operands' ends and middles:
// exactly for the arithmetic (rounding to nearest is monotone), within a few ulps for the
// library functions, and within an error growing with the angle for the sine. The outward
// enclosures (interval/outward.h) must hold the real values at the same points, computed in
// long double, with no margin at all; an empty one must come from an argument where the
// function may be undefined.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>

#include "fuzz_input.h"
#include "interval/functions.h"
#include "interval/interval.h"
#include "interval/outward.h"

namespace {

using fuzz::fail;
using fuzz::show;

// Expects finite ordered bounds. For [0, 2] the points are 0, 2 and 1.
void sample_points(const interval& x, double out[3]) {
    out[0] = x.inf;
    out[1] = x.sup;
    const double mid = x.inf + (x.sup - x.inf) * 0.5;  // stays inside, also for huge bounds
    // When the width overflows, as between minus and plus the largest double, the middle is not
    // finite and the lower end is used a second time.
    out[2] = std::isfinite(mid) && mid >= x.inf && mid <= x.sup ? mid : x.inf;
}

// The tolerance widens both ends. An infinite v, from a point result that overflowed, is covered
// only by an infinite bound when tol is finite.
bool holds(const interval& r, double v, double tol) {
    if (std::isnan(v)) return true;  // no claim on points without a value
    return !r.empty && r.inf - tol <= v && v <= r.sup + tol;
}

// The relative part is at least n units in the last place for a normal v; for v = 1 and n = 4 it
// is about 8.9e-16. The added denormal keeps the tolerance above zero when v is zero or the
// product underflows.
double ulps(double v, int n) {
    return n * std::fabs(v) * std::numeric_limits<double>::epsilon() +
           std::numeric_limits<double>::denorm_min();
}

// Needs a and b finite and well formed, which the fuzz entry checks first; t may be anything, so
// the checks on t * a depend on it being finite.
void check_arithmetic(const interval& a, const interval& b, double t) {
    double pa[3], pb[3];
    sample_points(a, pa);
    sample_points(b, pb);
    const interval sum = a + b, product = a * b, scaled = t * a, quotient = a / b;
    // Closed comparison: a divisor that only touches zero, such as [0, 1], counts as holding it.
    const bool b_holds_zero = b.inf <= 0 && 0 <= b.sup;
    const char* names[] = {"sum", "product", "t * x", "quotient"};
    const interval* results[] = {&sum, &product, &scaled, &quotient};
    // names and results run in parallel. Index 2 is t * x, excused when t is infinite or NaN
    // because its bounds may then be NaN.
    for (int i = 0; i < 4; ++i)
        if (!fuzz::well_formed(*results[i]) && !(i == 2 && !std::isfinite(t)))
            fail(names[i], "not well formed: " + show(a) + show(b) + " -> " + show(*results[i]));
    if (b_holds_zero && !(quotient.inf == -INFINITY && quotient.sup == INFINITY))
        fail("quotient by an interval holding zero is not the whole line", show(quotient));
    for (double u : pa) {
        if (std::isfinite(t) && !holds(scaled, t * u, 0)) fail("t * x lost a point", show(scaled));
        for (double v : pb) {
            if (!holds(sum, u + v, 0)) fail("sum lost a point", show(a) + show(b));
            if (!holds(product, u * v, 0)) fail("product lost a point", show(a) + show(b));
            // Point quotients are compared only when b excludes zero, so that v is never a zero
            // divisor; the other case is settled by the whole-line check above.
            if (!b_holds_zero && !holds(quotient, u / v, 0))
                fail("quotient lost a point", show(a) + show(b));
        }
    }
    const interval meet = intersect(a, b), join = hull(a, b);
    if (!meet.empty && (meet.inf < a.inf || meet.inf < b.inf || meet.sup > a.sup ||
                        meet.sup > b.sup || meet.inf > meet.sup))
        fail("intersection outside its operands", show(meet));
    // Empty is right only for operands that are strictly apart. [0, 1] and [1, 2] share the point
    // 1, so their intersection must not be empty.
    if (meet.empty && !(a.inf > b.sup || b.inf > a.sup)) fail("overlapping operands gave empty");
    if (join.inf > a.inf || join.inf > b.inf || join.sup < a.sup || join.sup < b.sup)
        fail("hull does not hold its operands", show(join));
}

void check_functions(const interval& x) {
    double px[3];
    sample_points(x, px);
    const interval ax = abs(x), ex = exp(x), lx = log(x), sx = sin(x);
    // The logarithm is missing here because it may be empty for arguments that are not positive.
    // The loop below still demands a nonempty one as soon as a sampled point is positive.
    if (!fuzz::well_formed(ax) || !fuzz::well_formed(ex) || !fuzz::well_formed(sx))
        fail("function result not well formed", show(x));
    if (sx.inf < -1 || sx.sup > 1) fail("sine outside [-1, 1]", show(sx));
    if (!lx.empty && !fuzz::well_formed(lx)) fail("log result not well formed", show(lx));
    for (double u : px) {
        if (!holds(ax, std::fabs(u), 0)) fail("abs lost a point", show(x));
        const double e = std::exp(u);
        // An exponential that overflows at the point, as for u = 1000, is skipped, because its
        // tolerance would be infinite too.
        if (std::isfinite(e) && !holds(ex, e, ulps(e, 4))) fail("exp lost a point", show(x));
        if (u > 0) {
            const double l = std::log(u);
            if (!holds(lx, l, ulps(l, 4))) fail("log lost a point", show(x));
        }
        // The shift into the first period costs about |u| * 2^-52.
        const double s = std::sin(u);
        // The tolerance is about 2e-12 at u = 1000. Beyond roughly |u| = 2e15 it exceeds 2, the
        // whole range of the sine, and the test then asks only that the result is not empty.
        if (!holds(sx, s, 1e-12 + std::fabs(u) * 1e-15)) fail("sine lost a point", show(x));
    }
}

// The strict counterpart of holds(): no tolerance, with both bounds widened exactly to long
// double. An empty r fails for any v that is a number, so callers skip results that are allowed to
// be empty.
bool encloses(const interval& r, long double v) {
    if (std::isnan(v)) return true;
    return !r.empty && static_cast<long double>(r.inf) <= v && v <= static_cast<long double>(r.sup);
}

void check_outward(const interval& a, const interval& b, int n) {
    double pa[3], pb[3];
    sample_points(a, pa);
    sample_points(b, pb);
    const interval sum = outward::add(a, b), difference = outward::sub(a, b),
                   product = outward::mul(a, b), quotient = outward::div(a, b);
    const bool b_holds_zero = b.inf <= 0 && 0 <= b.sup;
    // Here a divisor holding zero must give an empty quotient, whereas operator/ must return the
    // whole line for it.
    if (sum.empty || difference.empty || product.empty || quotient.empty != b_holds_zero)
        fail("outward arithmetic: wrong emptiness", show(a) + show(b));
    const interval r_sqr = outward::sqr(a), r_pow = outward::pow(a, n), r_sqrt = outward::sqrt(a),
                   r_exp = outward::exp(a), r_log = outward::log(a), r_sin = outward::sin(a),
                   r_cos = outward::cos(a), r_tan = outward::tan(a);
    const bool a_holds_zero = a.inf <= 0 && 0 <= a.sup;
    // Emptiness is required exactly when part of the argument lies outside the domain: the square
    // root of [-1, 4] must be empty although 4 has a root, and a logarithm needs a lower bound
    // above zero. The tangent is not tested here, so either outcome is accepted for it.
    if (r_sqr.empty || r_exp.empty || r_sin.empty || r_cos.empty ||
        r_pow.empty != (n < 0 && a_holds_zero) || r_sqrt.empty != (a.inf < 0) ||
        r_log.empty != (a.inf <= 0))
        fail("outward function: wrong emptiness", show(a));
    for (const interval* r : {&sum, &difference, &product, &r_sqr, &r_pow, &r_sqrt, &r_exp, &r_log,
                              &r_sin, &r_cos, &r_tan, &quotient})
        if (!r->empty && !fuzz::well_formed(*r)) fail("outward result not well formed", show(*r));
    for (const double u : pa) {
        // Widening first makes the operations below run in long double; with double operands they
        // could be rounded to double before the comparison.
        const long double x = u;
        for (const double v : pb) {
            const long double y = v;
            if (!encloses(sum, x + y)) fail("outward sum missed a value", show(a) + show(b));
            if (!encloses(difference, x - y))
                fail("outward difference missed a value", show(a) + show(b));
            if (!encloses(product, x * y))
                fail("outward product missed a value", show(a) + show(b));
            // A nonempty quotient implies that b excludes zero, by the emptiness check above, so y
            // is never zero here.
            if (!quotient.empty && !encloses(quotient, x / y))
                fail("outward quotient missed a value", show(a) + show(b));
        }
        if (!encloses(r_sqr, x * x)) fail("outward square missed a value", show(a));
        if (!r_pow.empty && !encloses(r_pow, std::pow(x, n)))
            fail("outward power missed a value", show(a) + " n " + std::to_string(n));
        if (!r_sqrt.empty && !encloses(r_sqrt, std::sqrt(x)))
            fail("outward sqrt missed a value", show(a));
        if (!encloses(r_exp, std::exp(x))) fail("outward exp missed a value", show(a));
        if (!r_log.empty && !encloses(r_log, std::log(x)))
            fail("outward log missed a value", show(a));
        if (!encloses(r_sin, std::sin(x))) fail("outward sine missed a value", show(a));
        if (!encloses(r_cos, std::cos(x))) fail("outward cosine missed a value", show(a));
        if (!r_tan.empty && !encloses(r_tan, std::tan(x)))
            fail("outward tan missed a value", show(a));
    }
}

}  // namespace

// The reads come in a fixed order: two intervals, three doubles, then one byte each for
// random_point and the exponent. Adding or moving one changes the meaning of every stored input.
// The first half runs the plain operations, the second the outward ones, each on unfiltered
// operands as well as in property checks on finite ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    const interval a = in.any_interval();
    const interval b = in.any_interval();
    const double t = in.real();
    const double e = in.real();
    const double p = in.real();

    // Every operation on whatever came in: only crashes and undefined behaviour count here.
    volatile double sink = 0;
    // Writes to a volatile object must be carried out, so the results that reach sink are needed
    // and the calls cannot simply be dropped. The sum itself means nothing and may be NaN.
    sink = sink + Inf(a) + Sup(b) + width(a) + center(b) + (belongs(t, a) ? 1 : 0);
    // r gathers the results through hull, which is thereby also run on whatever odd intervals the
    // other operations return.
    interval r = intersect(a, b);
    r = hull(r, a + b);
    r = hull(r, a * b);
    r = hull(r, t * a);
    r = hull(r, a / b);
    r = hull(r, inflate(a, e));
    r = hull(r, abs(a));
    r = hull(r, exp(a));
    r = hull(r, log(a));
    r = hull(r, sin(a));
    // The period must be positive and the interval not empty; the comparison also turns away a NaN
    // p. The call after it uses a fixed period, so modulo runs on every nonempty a whatever p is.
    if (!a.empty && p > 0) r = hull(r, modulo(a, p));
    if (!a.empty) r = hull(r, modulo(a, 6.283185307179586));
    if (in.byte() % 16 == 0) sink = sink + random_point(a);
    std::ostringstream text;
    text << a << b << r;
    sink = sink + static_cast<double>(text.str().size());

    // The raw operands may be empty, reversed, infinite or NaN, and the containment properties are
    // stated only for finite ordered ones.
    if (fuzz::finite(a) && fuzz::finite(b)) {
        check_arithmetic(a, b, t);
        check_functions(a);
        // A fixed positive amount is used because e may be negative or NaN. Equality is allowed:
        // at a bound like 1e300 adding 0.5 rounds back to the same double.
        const interval wide = inflate(a, 0.5);
        if (wide.inf > a.inf || wide.sup < a.sup) fail("inflate shrank", show(wide));
    }
    // Holds for any e and any a, so it stands outside the finite check: inflating must neither
    // empty an interval nor revive an empty one.
    if (inflate(a, e).empty != a.empty) fail("inflate changed the flag");

    // Exponents from -20 to 20: byte 0 gives -20 and byte 20 gives 0, so negative, zero and
    // positive powers all occur.
    const int n = static_cast<int>(in.byte() % 41) - 20;
    r = hull(outward::add(a, b), outward::sub(a, b));
    r = hull(r, outward::mul(a, b));
    r = hull(r, outward::div(a, b));
    r = hull(r, outward::min(a, b));
    r = hull(r, outward::max(a, b));
    r = hull(r, outward::pow(a, n));
    r = hull(r, outward::sqr(a));
    r = hull(r, outward::sqrt(a));
    r = hull(r, outward::exp(a));
    r = hull(r, outward::log(a));
    r = hull(r, outward::sin(a));
    r = hull(r, outward::cos(a));
    r = hull(r, outward::tan(a));
    r = hull(r, outward::abs(a));
    r = hull(r, outward::neg(a));
    r = hull(r, outward::around(t));
    // Passing on one bound of the accumulated hull is enough to make the chain of outward results
    // count as used.
    sink = sink + r.inf;
    if (fuzz::finite(a) && fuzz::finite(b)) check_outward(a, b, n);
    return 0;
}

// The guaranteed steps of the typed models' contractor (interval/guaranteed.h) on arbitrary
// intervals, points and operations. Besides crashes and undefined behaviour it checks, against
// the value at the points in long double: a forward step holds the value; a backward step with
// an output interval holding the value (by a margin of long double ulps) keeps the points,
// exactly; any backward step leaves its arguments inside themselves, with no bound that is not
// a number.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz_input.h"
#include "interval/guaranteed.h"

namespace {

using ld = long double;

// The order of the enumerators is relied on twice: name() indexes its table with them, and the
// fuzz entry reduces an input byte modulo count to choose one. So count must stay last, and a new
// operation needs an entry at the same place in that table as well as a case in value(), forward()
// and backward(). Inserting one in the middle also changes which operation a stored input selects.
enum class kind : std::uint8_t {
    neg,
    add,
    sub,
    mul,
    scale,
    div,
    min,
    max,
    sqr,
    sqrt,
    exp,
    log,
    sin,
    cos,
    tan,
    abs,
    pow,
    rpow,
    count
};

// Tells whether the operation has a second interval argument. pow is left out because its exponent
// is the integer n, while rpow takes an interval exponent. For the kinds not listed, the fuzz
// entry sets b to a copy of a and leaves the second argument out of its checks.
bool binary(kind k) {
    return k == kind::add || k == kind::sub || k == kind::mul || k == kind::scale ||
           k == kind::div || k == kind::min || k == kind::max || k == kind::rpow;
}

// The reference result at one point. NaN marks a point outside the domain, and the caller drops
// such points before asking anything of the interval steps.
ld value(kind k, ld a, ld b, int n) {
    const ld nan = std::numeric_limits<ld>::quiet_NaN();
    switch (k) {
        case kind::neg:
            return -a;
        case kind::add:
            return a + b;
        case kind::sub:
            return a - b;
        case kind::mul:
        case kind::scale:
            return a * b;
        case kind::div:
            // A zero divisor of either sign gives NaN rather than an infinity, so the point counts
            // as undefined.
            return b == 0 ? nan : a / b;
        case kind::min:
            return a < b ? a : b;
        case kind::max:
            return a > b ? a : b;
        case kind::sqr:
            return a * a;
        case kind::sqrt:
            return a < 0 ? nan : std::sqrt(a);
        case kind::exp:
            return std::exp(a);
        case kind::log:
            return a <= 0 ? nan : std::log(a);
        case kind::sin:
            return std::sin(a);
        case kind::cos:
            return std::cos(a);
        case kind::tan:
            return std::tan(a);
        case kind::abs:
            return std::fabs(a);
        case kind::pow:
            // Zero to a negative power is undefined here, not infinite. With n == 0 the result is
            // 1 for every a, zero included.
            if (n < 0 && a == 0) return nan;
            return n == 0 ? 1.0L : std::pow(a, static_cast<ld>(n));
        case kind::rpow:
            // Only positive bases have a value, so a zero base is skipped even when the exponent
            // is positive.
            return a > 0 ? std::pow(a, b) : nan;
        case kind::count:
            break;
    }
    return nan;
}

interval forward(kind k, const interval& a, const interval& b, int n) {
    switch (k) {
        case kind::neg:
            return guaranteed::neg(a);
        case kind::add:
            return guaranteed::add(a, b);
        case kind::sub:
            return guaranteed::sub(a, b);
        // scale has no forward step of its own: it shares the product with mul, and the two kinds
        // differ only in backward().
        case kind::mul:
        case kind::scale:
            return guaranteed::mul(a, b);
        case kind::div:
            return guaranteed::div(a, b);
        case kind::min:
            return guaranteed::min(a, b);
        case kind::max:
            return guaranteed::max(a, b);
        case kind::sqr:
            return guaranteed::sqr(a);
        case kind::sqrt:
            return guaranteed::sqrt(a);
        case kind::exp:
            return guaranteed::exp(a);
        case kind::log:
            return guaranteed::log(a);
        case kind::sin:
            return guaranteed::sin(a);
        case kind::cos:
            return guaranteed::cos(a);
        case kind::tan:
            return guaranteed::tan(a);
        case kind::abs:
            return guaranteed::abs(a);
        case kind::pow:
            return guaranteed::pow(a, n);
        case kind::rpow:
            return guaranteed::rpow(a, b);
        case kind::count:
            break;
    }
    return interval();
}

// Narrows a and b in place, given that the result lies in r. The operations with one argument
// never touch b.
void backward(kind k, const interval& r, interval& a, interval& b, int n) {
    switch (k) {
        case kind::neg:
            return guaranteed::neg_backward(r, a);
        case kind::add:
            return guaranteed::add_backward(r, a, b);
        case kind::sub:
            return guaranteed::sub_backward(r, a, b);
        case kind::mul:
            return guaranteed::mul_backward(r, a, b);
        case kind::scale:
            return guaranteed::scale_backward(r, a, b);
        case kind::div:
            return guaranteed::div_backward(r, a, b);
        case kind::min:
            return guaranteed::min_backward(r, a, b);
        case kind::max:
            return guaranteed::max_backward(r, a, b);
        case kind::sqr:
            return guaranteed::sqr_backward(r, a);
        case kind::sqrt:
            return guaranteed::sqrt_backward(r, a);
        case kind::exp:
            return guaranteed::exp_backward(r, a);
        case kind::log:
            return guaranteed::log_backward(r, a);
        case kind::sin:
            return guaranteed::sin_backward(r, a);
        case kind::cos:
            return guaranteed::cos_backward(r, a);
        case kind::tan:
            return guaranteed::tan_backward(r, a);
        case kind::abs:
            return guaranteed::abs_backward(r, a);
        case kind::pow:
            return guaranteed::pow_backward(r, a, n);
        case kind::rpow:
            return guaranteed::rpow_backward(r, a, b);
        case kind::count:
            break;
    }
}

// An ordered interval with number bounds (infinite ones allowed).
interval some_interval(fuzz::input& in) {
    double lo = in.real(), hi = in.real();
    // A NaN bound becomes 0 so that the interval can serve as a reference: inside() compares
    // against these bounds, and any comparison with NaN would fail.
    if (std::isnan(lo)) lo = 0;
    if (std::isnan(hi)) hi = 0;
    return interval(lo, hi);
}

// A finite point of x (x well formed): an end, or a fraction of the way between finite ends.
bool point_of(fuzz::input& in, const interval& x, double& v) {
    // Half of the byte values pick an end of the interval, where rounding mistakes in a bound show
    // first; the other half pick a point between.
    const std::uint8_t c = in.byte();
    if (c % 4 == 0) {
        v = x.inf;
    } else if (c % 4 == 1) {
        v = x.sup;
    } else {
        // Dividing by 65535 makes both 0 and 1 reachable, so f covers the closed range from end to
        // end.
        const double f = in.raw<std::uint16_t>() / 65535.0;
        // fmin caps a sum that rounds past the upper end. It also handles a width that overflows:
        // for bounds of minus and plus the largest double the product is infinite, or NaN when f
        // is 0, and fmin returns x.sup in both cases. With an infinite end there is no fraction to
        // take, so an arbitrary double is tried.
        v = std::isfinite(x.inf) && std::isfinite(x.sup)
                ? std::fmin(x.sup, x.inf + (x.sup - x.inf) * f)
                : in.real();
    }
    // Rejects infinite ends and arbitrary doubles that fell outside x. On false v must not be
    // used; the caller goes on to the next operation.
    return std::isfinite(v) && x.inf <= v && v <= x.sup;
}

bool inside(const interval& x, const interval& before) {
    // Narrowing to nothing is still narrowing, so an empty result passes whatever its stored
    // bounds are.
    if (x.empty) return true;
    return !std::isnan(x.inf) && !std::isnan(x.sup) && x.inf <= x.sup && before.inf <= x.inf &&
           x.sup <= before.sup;
}

// Compares without tolerance; the double bounds convert to long double exactly. An empty interval
// holds no value.
bool holds(const interval& x, ld v) {
    return !x.empty && x.inf <= v && v <= x.sup;
}

// Comparing bit patterns tells 0.0 from -0.0, which == would treat as equal. Two empty intervals
// match whatever bounds they store.
bool same_bits(const interval& a, const interval& b) {
    return a.empty == b.empty &&
           (a.empty ||
            (std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
             std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup)));
}

std::string name(kind k, int n) {
    // Same order as the enumerators of kind. There is no entry for count, so it must not be
    // passed.
    static const char* const names[] = {"neg", "add", "sub", "mul",  "scale", "div",
                                        "min", "max", "sqr", "sqrt", "exp",   "log",
                                        "sin", "cos", "tan", "abs",  "pow",   "rpow"};
    return std::string(names[static_cast<int>(k)]) + (k == kind::pow ? std::to_string(n) : "");
}

}  // namespace

// Decodes one operation after another until the bytes run out. Each pass reads at least one byte,
// so the loop ends; an operation begun near the end of the input is completed with zeros, which
// the reader supplies.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    while (!in.done()) {
        const auto k = static_cast<kind>(in.byte() % static_cast<int>(kind::count));
        // Exponents from -8 to 8: byte 0 gives -8, byte 8 gives 0, byte 16 gives 8. The byte is
        // read for every kind, used or not.
        const int n = static_cast<int>(in.byte() % 17) - 8;
        const interval a = some_interval(in);
        const interval b = binary(k) ? some_interval(in) : a;
        const std::string what = name(k, n) + " of " + fuzz::show(a) + fuzz::show(b);
        // Any output interval: the arguments only narrow.
        {
            const interval r = in.any_interval();
            interval x = a, y = b;
            // A reversed or NaN output interval is replaced by a default-constructed one. An
            // interval flagged empty goes through with its arbitrary bounds, so the step has to go
            // by the flag and not by the numbers.
            backward(k, fuzz::well_formed(r) || r.empty ? r : interval(), x, y, n);
            if (!inside(x, a) || (binary(k) && !inside(y, b)))
                fuzz::fail("an argument grew",
                           what + " r = " + fuzz::show(r) + " -> " + fuzz::show(x) + fuzz::show(y));
            // The backward sine and cosine give the bits of the forms verified by the library.
            if (k == kind::sin || k == kind::cos) {
                // Each variant starts from a fresh copy of a and the same output interval rr,
                // since the steps overwrite their argument; x already holds the result of the
                // ordinary step.
                interval plain = a;
                const interval rr = fuzz::well_formed(r) || r.empty ? r : interval();
                if (k == kind::sin) {
                    guaranteed::sin_backward_by_library(rr, plain);
                } else {
                    guaranteed::cos_backward_by_library(rr, plain);
                }
                if (!same_bits(x, plain))
                    fuzz::fail("the backward step differs from the library-verified one",
                               what + " r = " + fuzz::show(r) + " -> " + fuzz::show(x) +
                                   " against " + fuzz::show(plain));
                // The forms that take the forward step's values at the ends: the same bits.
                guaranteed::wave_ends ends;
                // The forward step fills ends, which the kept backward step below then reads, so
                // it has to run first and on the same interval a.
                const interval f = k == kind::sin ? guaranteed::sin_keeping(a, ends)
                                                  : guaranteed::cos_keeping(a, ends);
                interval kept = a;
                if (k == kind::sin) {
                    guaranteed::sin_backward_kept(rr, kept, ends);
                } else {
                    guaranteed::cos_backward_kept(rr, kept, ends);
                }
                // The forward result is compared too: recording the values at the ends must not
                // change the enclosure itself.
                if (!same_bits(f, k == kind::sin ? guaranteed::sin(a) : guaranteed::cos(a)) ||
                    !same_bits(kept, plain))
                    fuzz::fail("the steps with the ends' values differ",
                               what + " r = " + fuzz::show(r) + " -> " + fuzz::show(kept) +
                                   " against " + fuzz::show(plain));
            }
        }
        double u = 0, v = 0;
        // Without a usable point in each argument there is nothing to compare, so only the
        // narrowing checks above count for this operation.
        if (!point_of(in, a, u) || (binary(k) && !point_of(in, b, v))) continue;
        if (!binary(k)) v = u;
        const ld f = value(k, u, v, n);
        // Drops undefined points and huge values. The cap keeps the output interval built below
        // finite: w is at most 255, so the widening stays near 2.6e302, well under the largest
        // double.
        if (!std::isfinite(f) || std::fabs(f) > 1e300L) continue;
        const std::string at = " at (" + fuzz::show(interval(u)) + fuzz::show(interval(v)) + ")";
        const interval fx = forward(k, a, b, n);
        if (!holds(fx, f))
            fuzz::fail("the enclosure misses the value", what + at + " -> " + fuzz::show(fx));
        // An output interval around the value, from its two neighbouring doubles to wider.
        const double d = static_cast<double>(f);
        // A byte times a power of two from 1 down to 2^-255. A factor of 1 with exponent 4 gives
        // 0.0625; a factor of 0 leaves just the two neighbours of d.
        const double w = std::ldexp(static_cast<double>(in.byte()), -static_cast<int>(in.byte()));
        // Stepping to the neighbours makes up for the rounding of f to d. The widening is relative
        // for large values and absolute near zero: with f = 2 and w = 0.5 it adds 1.5 on each
        // side, about [0.5, 3.5].
        const interval r(std::nextafter(d, -guaranteed::inf) - w * (1 + std::fabs(d)),
                         std::nextafter(d, guaranteed::inf) + w * (1 + std::fabs(d)));
        // f carries a rounding error of its own, so r must hold it with room to spare before a
        // lost point can be blamed on the backward step. With f = 0 and w = 0, r reaches only one
        // denormal to each side, far less than the margin, and the case is skipped.
        const ld margin = 16 * std::numeric_limits<ld>::epsilon() * (1 + std::fabs(f));
        if (!(r.inf <= f - margin && f + margin <= r.sup)) continue;
        interval x = a, y = b;
        backward(k, r, x, y, n);
        // The point solves the equation with a result inside r, so narrowing must not remove it,
        // and an empty argument fails as well. For scale only the first argument is held to this;
        // its second one is merely checked not to grow.
        if (!holds(x, u) || (binary(k) && k != kind::scale && !holds(y, v)))
            fuzz::fail("a solution was lost", what + at + " r = " + fuzz::show(r) + " -> " +
                                                  fuzz::show(x) + fuzz::show(y));
    }
    return 0;
}

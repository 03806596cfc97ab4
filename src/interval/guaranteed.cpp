#include "interval/guaranteed.h"

#include <bit>
#include <cstdint>

#include "interval/contractors.h"
#include "interval/functions.h"
#include "interval/steps.h"

namespace guaranteed {

namespace {

using interval_detail::max2;
using interval_detail::min2;

// The C library's sine and cosine with the last values of each thread kept: a pass asks for
// the same ends in its forward step, its backward step and the check of a cut. 64 places: with
// 8, the two ends of an argument often took the same place, and the backward step called the
// library again for the one pushed out (0.4 million more calls in the 95/20/20 paving).
template <double (*F)(double)>
double remembered(double v) {
    struct entry {
        std::uint64_t bits = ~std::uint64_t{0};
        double value = 0;
    };
    thread_local entry memo[64];
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    entry& e = memo[(bits ^ (bits >> 29) ^ (bits >> 45)) & 63u];
    if (e.bits != bits) {
        e.bits = bits;
        e.value = F(v);
    }
    return e.value;
}
double sine(double v) {
    return std::sin(v);
}
double cosine(double v) {
    return std::cos(v);
}

interval non_negative(const interval& x) {
    return intersect(x, make(0.0, inf));
}

// The part of x whose magnitude lies in m (m at or above zero), as one interval.
interval magnitude_within(const interval& x, const interval& m) {
    if (x.empty || m.empty) return interval();
    return hull(intersect(x, make(-m.sup, -m.inf)), intersect(x, m));
}

void empty_both(interval& a, interval& b) {
    a = interval();
    b = interval();
}

// A quotient of bounds of known sign (both halves of the extended division): inf / inf, whose
// sign is known, is bounded by 0.
double quotient(double a, double b) {
    const double q = a / b;
    return q != q ? 0.0 : q;
}

// a^m for a >= 0 and m > 0 by squarings, each product rounded down (clamped at 0) or up.
double power_bound(double a, unsigned m, bool upward) {
    if (a == inf) return inf;
    double r = 1.0;
    double b = a;
    for (;;) {
        if ((m & 1u) != 0) r = upward ? up(r * b) : max2(0.0, down(r * b));
        m >>= 1u;
        if (m == 0) return r;
        b = upward ? up(b * b) : max2(0.0, down(b * b));
    }
}

interval positive_power(const interval& x, unsigned m) {
    if ((m & 1u) == 0) {
        const interval a = guaranteed::abs(x);
        return make(power_bound(a.inf, m, false), power_bound(a.sup, m, true));
    }
    const double lo = x.inf >= 0 ? power_bound(x.inf, m, false) : -power_bound(-x.inf, m, true);
    const double hi = x.sup >= 0 ? power_bound(x.sup, m, true) : -power_bound(-x.sup, m, false);
    return make(lo, hi);
}

// Bounds of v^(1/m) for v >= 0, through exp(log(v) / m), each step rounded away.
double root_down(double v, unsigned m) {
    if (!(v > 0)) return 0.0;
    if (v == inf) v = max_double;
    const double q = down(down2(std::log(v)) / m);
    return max2(0.0, down2(std::exp(q)));
}
double root_up(double v, unsigned m) {
    if (v == inf) return inf;
    if (!(v > 0)) return 0.0;
    return up2(std::exp(up(up2(std::log(v)) / m)));
}

// The range of sin or cos (f) over x, whose peaks lie at shift + j pi: +1 for even j, -1 for
// odd j. The quotients locating the peaks (products by the rounded 1 / pi, cheaper than
// divisions) are within a few ulps of the true ones; the margin, some million ulps, takes in
// every peak that may lie in x (and maybe a neighbour, which only widens).
}  // namespace

// The reduction by quarter periods with pi / 2 in three parts of 33 bits each (their sum is
// within 1e-31 of pi / 2): for |x| <= 1e5 the count n (|n| < 2^16) times each part is exact, and
// x - n * part1 is exact (x and n * part1 are within a factor 2 of each other, or n is 0), so
// the remainder r is x - n pi / 2 within two roundings of numbers below 1 (2^-53 in all) and
// |r| < 0.786. On that range the series of the sine to r^17 and of the cosine to r^18 leave out
// less than 1e-19, and their evaluation (terms below 0.09 and 0.32 besides the leading 1 or r,
// each with a few relative roundings, and the last one or two additions) errs by less than
// 2e-16. So the value lies within 3e-16 of the true sine, and within 4e-16 of the library's
// (glibc's sin and cos are within one ulp, 1.1e-16 here); close_trig_error (3.6e-15) is nine
// times that, which also covers the rounding of a value plus or minus it.
[[gnu::always_inline]] inline bool close_trig_of(double x, unsigned quarter, double& value) {
    if (!(std::fabs(x) <= 1e5)) return false;
    constexpr double round_magic = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to whole
    constexpr double two_over_pi = 0.63661977236758134308;
    constexpr double part1 = 1.57079632673412561417e+00;
    constexpr double part2 = 6.07710050630396597660e-11;
    constexpr double part3 = 2.02226624871116645580e-21;
    const double n = (x * two_over_pi + round_magic) - round_magic;
    const double r = ((x - n * part1) - n * part2) - n * part3;
    const double z = r * r;
    const unsigned turn = (static_cast<unsigned>(static_cast<int>(n)) + quarter) & 3u;
    double v;
    if ((turn & 1u) == 0) {
        double s = 1.0 / 355687428096000.0;  // 17!
        s = s * z - 1.0 / 1307674368000.0;   // 15!
        s = s * z + 1.0 / 6227020800.0;      // 13!
        s = s * z - 1.0 / 39916800.0;        // 11!
        s = s * z + 1.0 / 362880.0;          // 9!
        s = s * z - 1.0 / 5040.0;            // 7!
        s = s * z + 1.0 / 120.0;             // 5!
        s = s * z - 1.0 / 6.0;               // 3!
        v = r + r * z * s;
    } else {
        double c = -1.0 / 6402373705728000.0;  // 18!
        c = c * z + 1.0 / 20922789888000.0;    // 16!
        c = c * z - 1.0 / 87178291200.0;       // 14!
        c = c * z + 1.0 / 479001600.0;         // 12!
        c = c * z - 1.0 / 3628800.0;           // 10!
        c = c * z + 1.0 / 40320.0;             // 8!
        c = c * z - 1.0 / 720.0;               // 6!
        c = c * z + 1.0 / 24.0;                // 4!
        v = (1.0 - 0.5 * z) + z * z * c;
    }
    value = (turn & 2u) == 0 ? v : -v;
    return true;
}

bool close_trig(double x, unsigned quarter, double& value) {
    return close_trig_of(x, quarter, value);
}

namespace {

// The peaks that wave counts in x: none, one at +1 or at -1, or the whole of [-1, 1] (two
// opposite peaks, or x too wide or too far out to tell).
enum class peaks { none, top, bottom, unit };

[[gnu::always_inline]] inline peaks peaks_in(const interval& x, double shift) {
    if (!(x.sup - x.inf < 6.0) || !(std::fabs(x.inf) <= 1e15) || !(std::fabs(x.sup) <= 1e15))
        return peaks::unit;
    constexpr double inv_pi = 1 / PI;
    const double u_lo = (x.inf - shift) * inv_pi;
    const double u_hi = (x.sup - shift) * inv_pi;
    const double margin = 1e-9 * max2(1.0, max2(std::fabs(u_lo), std::fabs(u_hi)));
    // The ceiling and the floor as whole numbers: |u| stays below 4e14, so the truncation
    // toward zero and its conversion back are exact (the library's forms test for larger
    // magnitudes first).
    const double a = u_lo - margin, b = u_hi + margin;
    const auto t_lo = static_cast<long long>(a), t_hi = static_cast<long long>(b);
    const long long j_lo = t_lo + (a > static_cast<double>(t_lo) ? 1 : 0);
    const long long j_hi = t_hi - (b < static_cast<double>(t_hi) ? 1 : 0);
    if (j_hi > j_lo) return peaks::unit;  // two opposite peaks
    if (j_lo != j_hi) return peaks::none;
    return (j_lo & 1) == 0 ? peaks::top : peaks::bottom;
}

// wave's bounds from the values a and b of f at the ends of x and its peaks in x (not unit).
[[gnu::always_inline]] inline interval wave_bounds(double a, double b, peaks in) {
    double lo = max2(-1.0, down2(min2(a, b)));
    double hi = min2(1.0, up2(max2(a, b)));
    if (in == peaks::top) hi = 1.0;
    if (in == peaks::bottom) lo = -1.0;
    return make(lo, hi);
}

template <class F>
interval wave(const interval& x, F f, double shift) {
    if (x.empty) return x;
    const peaks in = peaks_in(x, shift);
    if (in == peaks::unit) return make(-1.0, 1.0);
    return wave_bounds(f(x.inf), f(x.sup), in);
}

// Whether wave([lo, hi]) misses r (not empty), bit for bit as wave and intersect decide it,
// where f's value at the end `fresh` (hi when fresh_hi, lo otherwise) is not known yet: it is
// first taken as anything within close_trig_error of close_trig(v, quarter), and f(v) itself
// only when that range does not decide. The bounds grow with the value at either end (down2,
// up2, min2 and max2 do not decrease with their operands), so r above the bounds holds for the
// whole range when it holds at the range's top, r below them when it holds at its bottom, and
// neither holds anywhere in the range when neither holds at the end that favours it.
// known, when given, is f at the end that is not fresh.
template <class F>
bool wave_misses(double lo, double hi, bool fresh_hi, F f, double shift, unsigned quarter,
                 const interval& r, const double* given = nullptr) {
    const peaks in = peaks_in(make(lo, hi), shift);
    if (in == peaks::unit) return r.inf > 1.0 || -1.0 > r.sup;
    const double known = given != nullptr ? *given : fresh_hi ? f(lo) : f(hi);
    const double v = fresh_hi ? hi : lo;
    double near = 0;
    if (close_trig_of(v, quarter, near)) {
        // The order of min2's and max2's operands changes at most the sign of a zero, which
        // no comparison below sees.
        const double bottom = near - close_trig_error, top = near + close_trig_error;
        const auto upper = [&](double b) {
            return in == peaks::top ? 1.0 : min2(1.0, up2(max2(known, b)));
        };
        const auto lower = [&](double b) {
            return in == peaks::bottom ? -1.0 : max2(-1.0, down2(min2(known, b)));
        };
        if (r.inf > upper(top) || lower(bottom) > r.sup) return true;
        if (!(r.inf > upper(bottom)) && !(lower(top) > r.sup)) return false;
    }
    const interval w = fresh_hi ? wave_bounds(known, f(v), in) : wave_bounds(f(v), known, in);
    return w.inf > r.sup || r.inf > w.sup;
}

// Narrows x to the proposal p of a fast step that is not itself guaranteed: each end moves
// only as far as the slab it cuts off is proven to miss r by the guaranteed forward step f
// (first a little short of the proposal, then further short); an empty proposal empties x
// only when f proves all of x misses r.
//
// misses(lo, hi, fresh_hi) tells whether f([lo, hi]) misses r; the end at fresh_hi (hi when true)
// is the new one, the other an end of x.
template <class Misses>
void verified_cut(const interval& r, interval& x, const interval& p, Misses misses) {
    if (x.empty) return;
    if (r.empty) {
        x = interval();
        return;
    }
    if (p.empty) {
        if (misses(x.inf, x.sup, true)) x = interval();
        return;
    }
    double lo = x.inf, hi = x.sup;
    constexpr double shortfalls[] = {0x1p-44, 0x1p-30};
    if (p.inf > x.inf) {
        for (const double s : shortfalls) {
            const double c = p.inf - (std::fabs(p.inf) + 1) * s;
            if (c > x.inf && misses(x.inf, c, true)) {
                lo = c;
                break;
            }
        }
    }
    if (p.sup < x.sup) {
        for (const double s : shortfalls) {
            const double c = p.sup + (std::fabs(p.sup) + 1) * s;
            if (c < x.sup && misses(c, x.sup, false)) {
                hi = c;
                break;
            }
        }
    }
    x = make(lo, hi);
}

// A verification of cuts by the guaranteed forward step f, for verified_cut.
template <class F>
auto by_forward(const interval& r, F f) {
    return [&r, f](double lo, double hi, bool) { return intersect(f(make(lo, hi)), r).empty; };
}

// Where the sine meets r first from x.inf up and last from x.sup down (not guaranteed: the
// crossings are rounded). Divided: the period counts by divisions (the same bits).
// ends, when given, holds the library's sines at x's ends.
template <bool Divided = false>
interval sin_proposal(const interval& r, const interval& x, const wave_ends* ends = nullptr) {
    const interval rr = intersect(r, make(-1.0, 1.0));
    if (rr.empty || x.empty) return interval();
    if (rr.inf <= -1 && rr.sup >= 1) return x;
    // The sine at x.inf, or at x.sup when upper.
    const auto sine_at = [&](bool upper) {
        if (ends == nullptr) return remembered<sine>(upper ? x.sup : x.inf);
        return upper ? ends->hi : ends->lo;
    };
    // -1 where the sine lies below rr, 1 above, 0 within.
    const auto side = [&](bool upper) {
        if (!std::isfinite(upper ? x.sup : x.inf)) return 0;
        const double s = sine_at(upper);
        return s < rr.inf ? -1 : s > rr.sup ? 1 : 0;
    };
    const int lo_side = side(false), hi_side = side(true);
    const bool lo_out = lo_side != 0, hi_out = hi_side != 0;
    if (!lo_out && !hi_out) return x;
    if constexpr (!Divided) {
        // An end outside rr (below, say) meets the near level (rr.inf) at least rr.sup - rr.inf
        // before it can meet the far one (the sine moves no faster than its argument), so the far
        // level's crossings, some 1e-9 at most off the true ones for arguments up to 1e6, are
        // never its first or last: only the near level's arc sine is needed for that end, and
        // ends on opposite sides each take their own level. The counts fit there. Each outside
        // end's sine keeps 1e-8 clear of its level, so every crossing lies at least that far
        // from the end and no rounded period count can step past the one at the end (which the
        // far level's crossings would otherwise stand in for).
        const auto clear = [&](bool upper, int side) {
            const double s = sine_at(upper);
            return side < 0 ? rr.inf - s > 1e-8 : s - rr.sup > 1e-8;
        };
        if (rr.sup - rr.inf > 0x1p-20 && std::fabs(x.inf) <= 1e6 && std::fabs(x.sup) <= 1e6 &&
            (!lo_out || clear(false, lo_side)) && (!hi_out || clear(true, hi_side))) {
            const auto arc = [&](int side) { return std::asin(side < 0 ? rr.inf : rr.sup); };
            const double a_lo = lo_out ? arc(lo_side) : 0.0;
            const double a_hi = !hi_out ? 0.0 : lo_out && hi_side == lo_side ? a_lo : arc(hi_side);
            double lo = x.inf, hi = x.sup;
            if (lo_out) interval_detail::level_crossing<true>(x.inf, a_lo, lo);
            if (hi_out) interval_detail::level_crossing<false>(x.sup, a_hi, hi);
            if (!(lo <= hi)) return interval();
            return intersect(x, make(lo, hi));
        }
    }
    const double a1 = std::asin(rr.inf);
    const double a2 = std::asin(rr.sup);
    double lo = x.inf, hi = x.sup;
    if constexpr (Divided) {
        if (lo_out && !interval_detail::first_crossing(x.inf, a1, a2, lo)) lo = x.inf;
        if (hi_out && !interval_detail::last_crossing(x.sup, a1, a2, hi)) hi = x.sup;
    } else {
        if (lo_out && !interval_detail::counted_crossing<true>(x.inf, a1, a2, lo)) lo = x.inf;
        if (hi_out && !interval_detail::counted_crossing<false>(x.sup, a1, a2, hi)) hi = x.sup;
    }
    if (!(lo <= hi)) return interval();
    return intersect(x, make(lo, hi));
}

// div, inlined into the backward products (two calls a pass otherwise).
[[gnu::always_inline]] inline interval quotient_of(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    if (b.inf > 0 || b.sup < 0) {
        if (a.inf == a.sup && b.inf == b.sup) {
            const double q = a.inf / b.inf;
            if (std::isfinite(q) && (q != 0 || a.inf == 0) && std::fabs(a.inf) >= 0x1p-900 &&
                std::fma(q, b.inf, -a.inf) == 0)
                return make(q, q);
        }
        // By the signs, as interval.h's quotient; inf / inf leaves a bound that is not a
        // number, and rounded() gives the whole line then.
        if (b.inf > 0) {
            if (a.inf >= 0) return rounded(a.inf / b.sup, a.sup / b.inf);
            if (a.sup < 0) return rounded(a.inf / b.inf, a.sup / b.sup);
            return rounded(a.inf / b.inf, a.sup / b.inf);
        }
        if (a.inf >= 0) return rounded(a.sup / b.sup, a.inf / b.inf);
        if (a.sup < 0) return rounded(a.sup / b.inf, a.inf / b.sup);
        return rounded(a.sup / b.sup, a.inf / b.sup);
    }
    if (b.inf == 0 && b.sup == 0) return interval();
    if (a.inf == 0 && a.sup == 0) return make(0.0, 0.0);
    double lo = inf, hi = -inf;
    if (b.sup > 0) {  // a / (0, b.sup]
        lo = min2(lo, a.inf >= 0 ? down(quotient(a.inf, b.sup)) : -inf);
        hi = max2(hi, a.sup <= 0 ? up(quotient(a.sup, b.sup)) : inf);
    }
    if (b.inf < 0) {  // a / [b.inf, 0)
        lo = min2(lo, a.sup <= 0 ? down(quotient(a.sup, b.inf)) : -inf);
        hi = max2(hi, a.inf >= 0 ? up(quotient(a.inf, b.inf)) : inf);
    }
    return make(lo, hi);
}

// x intersected with {a / b : b in B, b != 0}: where B holds 0 the quotient is two half-lines,
// each intersected with x on its own, and x narrows to the hull of the two parts.
[[gnu::always_inline]] inline interval div_within(const interval& a, const interval& b,
                                                  const interval& x) {
    if (x.empty || a.empty || b.empty) return interval();
    if (b.inf > 0 || b.sup < 0 || (b.inf == 0 && b.sup == 0) || (a.inf == 0 && a.sup == 0))
        return intersect(x, quotient_of(a, b));
    interval part;
    if (b.sup > 0) {  // a / (0, b.sup]
        const double lo = a.inf >= 0 ? down(quotient(a.inf, b.sup)) : -inf;
        const double hi = a.sup <= 0 ? up(quotient(a.sup, b.sup)) : inf;
        part = intersect(x, make(lo, hi));
    }
    if (b.inf < 0) {  // a / [b.inf, 0)
        const double lo = a.sup <= 0 ? down(quotient(a.sup, b.inf)) : -inf;
        const double hi = a.inf >= 0 ? up(quotient(a.inf, b.inf)) : inf;
        part = hull(part, intersect(x, make(lo, hi)));
    }
    return part;
}

}  // namespace

interval div(const interval& a, const interval& b) {
    return quotient_of(a, b);
}

interval sin(const interval& x) {
    return wave(
        x, [](double v) { return remembered<sine>(v); }, HALF_PI);
}

namespace {

// wave with f's values at x's ends kept in ends (known only where they were needed).
template <double (*F)(double)>
interval wave_keeping(const interval& x, double shift, wave_ends& ends) {
    ends.known = false;
    if (x.empty) return x;
    const peaks in = peaks_in(x, shift);
    if (in == peaks::unit) return make(-1.0, 1.0);
    ends.lo = F(x.inf);
    ends.hi = F(x.sup);
    ends.known = true;
    return wave_bounds(ends.lo, ends.hi, in);
}

}  // namespace

interval sin_keeping(const interval& x, wave_ends& ends) {
    return wave_keeping<sine>(x, HALF_PI, ends);
}

interval cos_keeping(const interval& x, wave_ends& ends) {
    return wave_keeping<cosine>(x, 0.0, ends);
}

interval cos(const interval& x) {
    return wave(
        x, [](double v) { return remembered<cosine>(v); }, 0.0);
}

interval tan(const interval& x) {
    if (x.empty) return x;
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup) || x.sup - x.inf >= PI ||
        std::fabs(x.inf) > 1e15 || std::fabs(x.sup) > 1e15)
        return whole();
    const double u_lo = (x.inf - HALF_PI) / PI;
    const double u_hi = (x.sup - HALF_PI) / PI;
    const double margin = 1e-9 * max2(1.0, max2(std::fabs(u_lo), std::fabs(u_hi)));
    if (std::floor(u_hi + margin) >= std::ceil(u_lo - margin)) return whole();  // a pole
    const double a = std::tan(x.inf);
    const double b = std::tan(x.sup);
    if (!(a <= b)) return whole();
    return make(down2(a), up2(b));
}

interval pow(const interval& x, int n) {
    if (x.empty) return x;
    if (n == 0) return make(1.0, 1.0);
    const unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    if (x.inf == x.sup && (x.inf == 0 || x.inf == 1)) {
        if (x.inf == 0 && n < 0) return interval();
        return x;
    }
    if (n > 0) return positive_power(x, m);
    if (x.inf == 0 && x.sup == 0) return interval();
    return div(make(1.0, 1.0), positive_power(x, m));
}

interval rpow(const interval& x, const interval& y) {
    if (x.empty || y.empty || x.sup <= 0) return interval();
    const double xl = max2(x.inf, 0.0), xu = x.sup;
    if (xl == xu && xl == 1) return make(1.0, 1.0);
    if (y.inf == 0 && y.sup == 0) return make(1.0, 1.0);
    // x^y is monotone in x for a fixed y and in y for a fixed x: its extremes over the box are
    // among the corners (0 and infinite ends by their limits).
    const double c1 = std::pow(xl, y.inf), c2 = std::pow(xl, y.sup);
    const double c3 = std::pow(xu, y.inf), c4 = std::pow(xu, y.sup);
    if (c1 != c1 || c2 != c2 || c3 != c3 || c4 != c4) return make(0.0, inf);
    const double lo = min2(min2(c1, c2), min2(c3, c4));
    const double hi = max2(max2(c1, c2), max2(c3, c4));
    return make(max2(0.0, down2(lo)), up2(hi));
}

void neg_backward(const interval& r, interval& x) {
    x = intersect(x, neg(r));
}

void add_backward(const interval& r, interval& a, interval& b) {
    a = intersect(a, sub(r, b));
    b = intersect(b, sub(r, a));
    if (a.empty || b.empty) empty_both(a, b);
}

void sub_backward(const interval& r, interval& a, interval& b) {
    a = intersect(a, add(r, b));
    b = intersect(b, sub(a, r));
    if (a.empty || b.empty) empty_both(a, b);
}

void mul_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    // Where r and b may both be 0, any a is a solution.
    if (!(holds_zero(r) && holds_zero(b))) a = div_within(r, b, a);
    if (a.empty) return empty_both(a, b);
    if (!(holds_zero(r) && holds_zero(a))) b = div_within(r, a, b);
    if (b.empty) empty_both(a, b);
}

void scale_backward(const interval& r, interval& a, const interval& k) {
    if (r.empty || k.empty) {
        a = interval();
        return;
    }
    if (!(holds_zero(r) && holds_zero(k))) a = div_within(r, k, a);
}

void div_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    a = intersect(a, mul(r, b));  // a = r b
    if (a.empty) return empty_both(a, b);
    // b = a / r where r is not 0; where r and a may both be 0, any b (not 0) is a solution.
    if (!(holds_zero(r) && holds_zero(a))) b = div_within(a, r, b);
    if (b.empty || (b.inf == 0 && b.sup == 0)) empty_both(a, b);
}

// Both arguments are at least the minimum; one that lies above every value of the minimum
// cannot be it, so the other one is (min and max round nothing).
void min_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    const interval above = make(r.inf, inf);
    a = intersect(a, above);
    b = intersect(b, above);
    if (a.empty || b.empty) return empty_both(a, b);
    const bool a_above = a.inf > r.sup;
    const bool b_above = b.inf > r.sup;
    if (a_above) b = intersect(b, r);
    if (b_above) a = intersect(a, r);
    if (a.empty || b.empty) empty_both(a, b);
}

void max_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    const interval below = make(-inf, r.sup);
    a = intersect(a, below);
    b = intersect(b, below);
    if (a.empty || b.empty) return empty_both(a, b);
    const bool a_below = a.sup < r.inf;
    const bool b_below = b.sup < r.inf;
    if (a_below) b = intersect(b, r);
    if (b_below) a = intersect(a, r);
    if (a.empty || b.empty) empty_both(a, b);
}

void sqr_backward(const interval& r, interval& x) {
    x = magnitude_within(x, guaranteed::sqrt(non_negative(r)));
}

void sqrt_backward(const interval& r, interval& x) {
    const interval rr = non_negative(r);
    x = rr.empty ? interval() : intersect(x, guaranteed::sqr(rr));
}

void exp_backward(const interval& r, interval& x) {
    x = intersect(x, guaranteed::log(r));
}

void log_backward(const interval& r, interval& x) {
    x = intersect(x, guaranteed::exp(r));
    if (!x.empty && x.sup <= 0) x = interval();
}

namespace {

// cos(x) = sin(x + pi/2): the sine's crossings, shifted back (the verification takes in the
// rounding of the shifts); x not empty.
interval cos_proposal(const interval& r, const interval& x) {
    const interval z = make(x.inf + HALF_PI, x.sup + HALF_PI);
    const interval pz = sin_proposal(r, z);
    return pz.empty ? interval() : intersect(x, make(pz.inf - HALF_PI, pz.sup - HALF_PI));
}

// The backward sine (or cosine) with every cut verified by wave_misses; ends, when given, the
// library's values at x's ends, for the verification's end that is not fresh (always an end
// of x) and the sine's proposal.
template <bool Cosine>
void wave_backward(const interval& r, interval& x, const wave_ends* ends) {
    if (Cosine && x.empty) return;
    const double lo = x.inf, hi = x.sup;
    const auto misses = [&r, ends, lo, hi](double a, double b, bool fresh_hi) {
        const double* known = ends == nullptr ? nullptr
                              : fresh_hi      ? (a == lo ? &ends->lo : nullptr)
                                              : (b == hi ? &ends->hi : nullptr);
        if constexpr (Cosine) {
            return wave_misses(
                a, b, fresh_hi, [](double v) { return remembered<cosine>(v); }, 0.0, 1, r, known);
        } else {
            return wave_misses(
                a, b, fresh_hi, [](double v) { return remembered<sine>(v); }, HALF_PI, 0, r, known);
        }
    };
    if constexpr (Cosine) {
        verified_cut(r, x, cos_proposal(r, x), misses);
    } else {
        verified_cut(r, x, sin_proposal(r, x, ends), misses);
    }
}

}  // namespace

void sin_backward(const interval& r, interval& x) {
    wave_backward<false>(r, x, nullptr);
}

void sin_backward_kept(const interval& r, interval& x, const wave_ends& ends) {
    wave_backward<false>(r, x, ends.known ? &ends : nullptr);
}

void cos_backward(const interval& r, interval& x) {
    wave_backward<true>(r, x, nullptr);
}

void cos_backward_kept(const interval& r, interval& x, const wave_ends& ends) {
    wave_backward<true>(r, x, ends.known ? &ends : nullptr);
}

void tan_backward(const interval& r, interval& x) {
    interval rr = r, p = x;
    contract_tan(rr, p, -1);
    verified_cut(r, x, p, by_forward(r, [](const interval& v) { return guaranteed::tan(v); }));
}

void sin_backward_by_library(const interval& r, interval& x) {
    verified_cut(r, x, sin_proposal<true>(r, x),
                 by_forward(r, [](const interval& v) { return guaranteed::sin(v); }));
}

void cos_backward_by_library(const interval& r, interval& x) {
    if (x.empty) return;
    const interval z = make(x.inf + HALF_PI, x.sup + HALF_PI);
    const interval pz = sin_proposal<true>(r, z);
    const interval p =
        pz.empty ? interval() : intersect(x, make(pz.inf - HALF_PI, pz.sup - HALF_PI));
    verified_cut(r, x, p, by_forward(r, [](const interval& v) { return guaranteed::cos(v); }));
}

void abs_backward(const interval& r, interval& x) {
    x = magnitude_within(x, non_negative(r));
}

void pow_backward(const interval& r, interval& x, int n) {
    if (r.empty) {
        x = interval();
        return;
    }
    if (n == 0) {
        if (!(r.inf <= 1 && 1 <= r.sup)) x = interval();
        return;
    }
    interval w = r;
    if (n < 0) w = div(make(1.0, 1.0), r);  // x^|n| = 1 / r, r not 0
    if (w.empty) {
        x = interval();
        return;
    }
    const unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    if (m == 1) {
        x = intersect(x, w);
        return;
    }
    if ((m & 1u) == 0) {
        w = non_negative(w);
        x = w.empty ? interval()
                    : magnitude_within(x, make(root_down(w.inf, m), root_up(w.sup, m)));
        return;
    }
    const double lo = w.inf >= 0 ? root_down(w.inf, m) : -root_up(-w.inf, m);
    const double hi = w.sup >= 0 ? root_up(w.sup, m) : -root_down(-w.sup, m);
    x = intersect(x, make(lo, hi));
}

// log r = y log x for x > 0: the product's backward step on the logarithms.
void rpow_backward(const interval& r, interval& x, interval& y) {
    const interval rr = non_negative(r);
    const interval xx = non_negative(x);
    if (rr.empty || rr.sup <= 0 || xx.empty || xx.sup <= 0 || y.empty) return empty_both(x, y);
    interval lx = guaranteed::log(xx);
    mul_backward(guaranteed::log(rr), y, lx);
    if (y.empty || lx.empty) return empty_both(x, y);
    x = intersect(xx, guaranteed::exp(lx));
    if (x.empty || x.sup <= 0) empty_both(x, y);
}

}  // namespace guaranteed

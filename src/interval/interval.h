// The closed interval [inf, sup] of doubles with an explicit emptiness flag.
//
// Conventions of this system, on purpose different from the usual interval libraries:
// - emptiness is the flag alone; an empty interval stores the placeholder -999 in both bounds;
// - bounds are ordinary round-to-nearest results, with no outward rounding; the only margins
//   are explicit (the 1e-6 tolerance of belongs, the widenings asked for through inflate).
//
// Everything the contractors call per measurement is inline here: the estimation runs these
// operations billions of times.
#pragma once

#include <limits>
#include <ostream>
#include <type_traits>

struct interval {
    double inf;
    double sup;
    bool empty;

    // The empty interval.
    constexpr interval() : inf(-999), sup(-999), empty(true) {}
    // The single point [v, v].
    constexpr explicit interval(double v) : inf(v), sup(v), empty(false) {}
    // [a, b] with the bounds put in ascending order; never empty.
    constexpr interval(double a, double b) : inf(a < b ? a : b), sup(a < b ? b : a), empty(false) {}
};

static_assert(std::is_trivially_copyable_v<interval>);
static_assert(sizeof(interval) <= 24);

namespace platform {
class rand_generator;
}

namespace interval_detail {
// The larger and the smaller of two values; on a tie the second one is returned. Every
// max/min of bounds in the interval code goes through these two, so ties (signed zeros) are
// settled the same way everywhere.
constexpr double max2(double a, double b) {
    return a > b ? a : b;
}
constexpr double min2(double a, double b) {
    return a < b ? a : b;
}
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
}  // namespace interval_detail

// Bounds as stored, the smaller first; -999 for the empty interval (the flag is not tested).
inline double Inf(const interval& x) {
    return x.inf <= x.sup ? x.inf : x.sup;
}
inline double Sup(const interval& x) {
    return x.inf <= x.sup ? x.sup : x.inf;
}

inline double width(const interval& x) {
    return x.empty ? -1.0 : x.sup - x.inf;
}
inline double center(const interval& x) {
    return x.empty ? interval_detail::kInfinity : (x.sup + x.inf) * 0.5;
}

// inf + (r * (sup - inf)) * (1/32767) for the next value r of the generator g (the shared one
// when not given); +inf for the empty interval, which draws nothing.
double random_point(const interval& x, platform::rand_generator& g);
double random_point(const interval& x);

inline interval intersect(const interval& a, const interval& b) {
    if (a.empty || b.empty || a.inf > b.sup || b.inf > a.sup) return interval();
    interval r;
    r.inf = interval_detail::max2(a.inf, b.inf);
    r.sup = interval_detail::min2(a.sup, b.sup);
    r.empty = false;
    return r;
}

inline interval hull(const interval& a, const interval& b) {
    if (a.empty) return b;
    if (b.empty) return a;
    interval r;
    r.inf = interval_detail::min2(a.inf, b.inf);
    r.sup = interval_detail::max2(a.sup, b.sup);
    r.empty = false;
    return r;
}

inline interval operator+(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    interval r;
    r.inf = a.inf + b.inf;
    r.sup = a.sup + b.sup;
    r.empty = false;
    return r;
}

inline interval operator-(const interval& x) {
    if (x.empty) return interval();
    interval r;
    r.inf = -x.sup;
    r.sup = -x.inf;
    r.empty = false;
    return r;
}

inline interval operator-(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    interval r;
    r.inf = a.inf - b.sup;
    r.sup = a.sup - b.inf;
    r.empty = false;
    return r;
}

inline interval operator*(double t, const interval& x) {
    if (x.empty) return interval();
    return interval(t * x.inf, t * x.sup);
}

// Product by sign cases: a bound equal to 0 counts as non-negative for inf and as
// non-positive for sup. The two candidates go through interval(lo, hi), which orders them.
inline interval operator*(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    if (a.inf >= 0) {
        if (b.inf >= 0) return interval(a.inf * b.inf, a.sup * b.sup);
        if (b.sup <= 0) return interval(a.sup * b.inf, a.inf * b.sup);
        return interval(a.sup * b.inf, a.sup * b.sup);
    }
    if (a.sup <= 0) {
        if (b.inf >= 0) return interval(a.inf * b.sup, a.sup * b.inf);
        if (b.sup <= 0) return interval(a.sup * b.sup, a.inf * b.inf);
        return interval(a.inf * b.sup, a.inf * b.inf);
    }
    if (b.inf >= 0) return interval(a.inf * b.sup, a.sup * b.sup);
    if (b.sup <= 0) return interval(a.sup * b.inf, a.inf * b.inf);
    return interval(interval_detail::min2(a.inf * b.sup, a.sup * b.inf),
                    interval_detail::max2(a.inf * b.inf, a.sup * b.sup));
}

// Quotient: the divisor is settled first, so no bound is ever divided by zero; a divisor that
// contains zero gives the whole line (not empty).
inline interval operator/(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    if (b.inf > 0) {
        if (a.inf >= 0) return interval(a.inf / b.sup, a.sup / b.inf);
        if (a.sup < 0) return interval(a.inf / b.inf, a.sup / b.sup);
        return interval(a.inf / b.inf, a.sup / b.inf);
    }
    if (b.sup < 0) {
        if (a.inf >= 0) return interval(a.sup / b.sup, a.inf / b.inf);
        if (a.sup < 0) return interval(a.sup / b.inf, a.inf / b.sup);
        return interval(a.sup / b.sup, a.inf / b.sup);
    }
    return interval(-interval_detail::kInfinity, interval_detail::kInfinity);
}

inline bool belongs(double v, const interval& x) {
    if (x.empty) return false;
    const double lo = x.inf - 1e-6;
    const double hi = x.sup + 1e-6;
    return lo <= v && v <= hi;
}

inline interval inflate(const interval& x, double e) {
    interval r(x.inf - e, x.sup + e);
    r.empty = x.empty;
    return r;
}

// Text form: "EmptyInterval"; a degenerate interval as the bare number with the stream's current
// settings; otherwise "[lo, hi] " with the precision set to 14 (and left at 14).
std::ostream& operator<<(std::ostream& os, const interval& x);

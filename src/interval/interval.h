// The closed interval [inf, sup] of doubles with an explicit emptiness flag.
//
// Conventions of this system, on purpose different from the usual interval libraries:
// - emptiness is the flag alone; an empty interval stores the placeholder -999 in both bounds;
// - bounds are ordinary round-to-nearest results, with no outward rounding; the only margins
//   are explicit (the 1e-6 tolerance of belongs, the widenings asked for through inflate).
#pragma once

#include <ostream>

struct interval {
    double inf;
    double sup;
    bool empty;

    // The empty interval.
    constexpr interval() : inf(-999), sup(-999), empty(true) {}
    // The single point [v, v].
    constexpr explicit interval(double v) : inf(v), sup(v), empty(false) {}
    // [a, b] with the bounds put in ascending order; never empty.
    constexpr interval(double a, double b)
        : inf(a < b ? a : b), sup(a < b ? b : a), empty(false) {}
};

// Bounds as stored, the smaller first; -999 for the empty interval (the flag is not tested).
inline double Inf(const interval& x) { return x.inf <= x.sup ? x.inf : x.sup; }
inline double Sup(const interval& x) { return x.inf <= x.sup ? x.sup : x.inf; }

inline double width(const interval& x) { return x.empty ? -1.0 : x.sup - x.inf; }
inline double center(const interval& x) {
    return x.empty ? __builtin_huge_val() : (x.sup + x.inf) * 0.5;
}

// inf + (r * (sup - inf)) * (1/32767) for the next value r of the shared generator;
// +inf for the empty interval, which draws nothing.
double random_point(const interval& x);

inline interval intersect(const interval& a, const interval& b) {
    if (a.empty || b.empty || a.inf > b.sup || b.inf > a.sup) return interval();
    interval r;
    r.inf = a.inf > b.inf ? a.inf : b.inf;
    r.sup = a.sup < b.sup ? a.sup : b.sup;
    r.empty = false;
    return r;
}

inline interval hull(const interval& a, const interval& b) {
    if (a.empty) return b;
    if (b.empty) return a;
    interval r;
    r.inf = a.inf < b.inf ? a.inf : b.inf;
    r.sup = a.sup > b.sup ? a.sup : b.sup;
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

inline interval operator*(double t, const interval& x) {
    if (x.empty) return interval();
    return interval(t * x.inf, t * x.sup);
}

interval operator*(const interval& a, const interval& b);
interval operator/(const interval& a, const interval& b);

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

#include "interval/outward.h"

#include <cmath>
#include <limits>

#include "interval/functions.h"

namespace outward {

namespace {

constexpr double inf_ = std::numeric_limits<double>::infinity();

const interval whole_line(-inf_, inf_);

double min4(double a, double b, double c, double d) {
    return std::fmin(std::fmin(a, b), std::fmin(c, d));
}
double max4(double a, double b, double c, double d) {
    return std::fmax(std::fmax(a, b), std::fmax(c, d));
}

// [down(lo), up(hi)], or the whole line when a bound is not a number.
interval widened(double lo, double hi, int steps = 1) {
    if (std::isnan(lo) || std::isnan(hi)) return whole_line;
    return interval(down(lo, steps), up(hi, steps));
}

// The whole numbers j for which shift + j pi may lie in x (finite): [j_lo, j_hi], none when
// j_lo > j_hi. The quotients are within a few ulps of the true ones; the margin takes in every
// j whose point may lie in x, and maybe a neighbour. False when j is too large to settle.
bool multiples(const interval& x, double shift, double& j_lo, double& j_hi) {
    const double u_lo = (x.inf - shift) / PI;
    const double u_hi = (x.sup - shift) / PI;
    const double margin = 1e-9 * std::fmax(1.0, std::fmax(std::fabs(u_lo), std::fabs(u_hi)));
    j_lo = std::ceil(u_lo - margin);
    j_hi = std::floor(u_hi + margin);
    return std::fabs(j_lo) <= 1e15 && std::fabs(j_hi) <= 1e15;
}

// The range of sin or cos (f) over x, whose peaks lie at shift + j pi: +1 for even j, -1 for
// odd j.
template <class F>
interval wave(const interval& x, F f, double shift) {
    if (x.empty) return interval();
    const interval whole(-1.0, 1.0);
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup) || x.sup - x.inf >= 4.0) return whole;
    double j_lo = 0, j_hi = 0;
    if (!multiples(x, shift, j_lo, j_hi) || j_hi > j_lo) return whole;  // two opposite peaks
    const double a = f(x.inf);
    const double b = f(x.sup);
    double lo = std::fmax(-1.0, down(std::fmin(a, b), 2));
    double hi = std::fmin(1.0, up(std::fmax(a, b), 2));
    if (j_lo == j_hi) {
        if (std::fmod(std::fabs(j_lo), 2.0) == 0.0) {
            hi = 1.0;
        } else {
            lo = -1.0;
        }
    }
    return interval(lo, hi);
}

// a^m for a >= 0 and m > 0, by squarings, each product rounded toward -inf (clamped at 0,
// which keeps every factor non-negative) or toward +inf.
double power_bound(double a, unsigned m, bool upward) {
    if (a == inf_) return inf_;
    double r = 1.0;
    double b = a;
    for (;;) {
        if ((m & 1u) != 0) r = upward ? up(r * b) : std::fmax(0.0, down(r * b));
        m >>= 1u;
        if (m == 0) return r;
        b = upward ? up(b * b) : std::fmax(0.0, down(b * b));
    }
}

// x^m for m > 0.
interval positive_power(const interval& x, unsigned m) {
    if ((m & 1u) == 0) {
        const interval a = outward::abs(x);
        return interval(power_bound(a.inf, m, false), power_bound(a.sup, m, true));
    }
    const double lo = x.inf >= 0 ? power_bound(x.inf, m, false) : -power_bound(-x.inf, m, true);
    const double hi = x.sup >= 0 ? power_bound(x.sup, m, true) : -power_bound(-x.sup, m, false);
    return interval(lo, hi);
}

}  // namespace

double down(double v, int steps) {
    for (int i = 0; i < steps; ++i) v = std::nextafter(v, -inf_);
    return v;
}

double up(double v, int steps) {
    for (int i = 0; i < steps; ++i) v = std::nextafter(v, inf_);
    return v;
}

interval around(double v) {
    return widened(v, v);
}

interval neg(const interval& x) {
    if (x.empty) return interval();
    return interval(-x.sup, -x.inf);
}

interval add(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return widened(a.inf + b.inf, a.sup + b.sup);
}

interval sub(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return widened(a.inf - b.sup, a.sup - b.inf);
}

interval mul(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    const double p[4] = {a.inf * b.inf, a.inf * b.sup, a.sup * b.inf, a.sup * b.sup};
    // 0 * inf is not a number: the product is then unbounded.
    for (const double v : p)
        if (std::isnan(v)) return whole_line;
    return widened(min4(p[0], p[1], p[2], p[3]), max4(p[0], p[1], p[2], p[3]));
}

interval div(const interval& a, const interval& b) {
    if (a.empty || b.empty || (b.inf <= 0 && b.sup >= 0)) return interval();
    const double q[4] = {a.inf / b.inf, a.inf / b.sup, a.sup / b.inf, a.sup / b.sup};
    // inf / inf: unbounded.
    for (const double v : q)
        if (std::isnan(v)) return whole_line;
    return widened(min4(q[0], q[1], q[2], q[3]), max4(q[0], q[1], q[2], q[3]));
}

interval sqr(const interval& x) {
    if (x.empty) return interval();
    return positive_power(x, 2);
}

interval pow(const interval& x, int n) {
    if (x.empty) return interval();
    if (n == 0) return interval(1.0);
    const unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    if (n > 0) return positive_power(x, m);
    if (x.inf <= 0 && x.sup >= 0) return interval();
    // x^m keeps one sign over x; an end that underflowed to 0 makes the reciprocal unbounded
    // on that side.
    const interval q = positive_power(x, m);
    if (q.inf > 0 || q.sup < 0) return outward::div(interval(1.0), q);
    if (q.inf >= 0) return interval(down(1.0 / q.sup), inf_);
    return interval(-inf_, up(1.0 / q.inf));
}

interval sqrt(const interval& x) {
    if (x.empty || x.inf < 0) return interval();
    return interval(std::fmax(0.0, down(std::sqrt(x.inf))), up(std::sqrt(x.sup)));
}

interval exp(const interval& x) {
    if (x.empty) return interval();
    const double lo = std::fmax(0.0, down(std::exp(x.inf), 2));
    const double hi = up(std::exp(x.sup), 2);
    return interval(lo, hi);
}

interval log(const interval& x) {
    if (x.empty || x.inf <= 0) return interval();
    return interval(down(std::log(x.inf), 2), up(std::log(x.sup), 2));
}

interval sin(const interval& x) {
    return wave(
        x, [](double v) { return std::sin(v); }, HALF_PI);
}

interval cos(const interval& x) {
    return wave(
        x, [](double v) { return std::cos(v); }, 0.0);
}

interval tan(const interval& x) {
    if (x.empty || !std::isfinite(x.inf) || !std::isfinite(x.sup) || x.sup - x.inf >= PI)
        return interval();
    double j_lo = 0, j_hi = 0;
    if (!multiples(x, HALF_PI, j_lo, j_hi) || j_lo <= j_hi) return interval();
    // One branch: tan increases over x.
    const double a = std::tan(x.inf);
    const double b = std::tan(x.sup);
    if (!(a <= b)) return interval();
    return interval(down(a, 2), up(b, 2));
}

interval abs(const interval& x) {
    if (x.empty) return interval();
    if (x.inf >= 0) return interval(x.inf, x.sup);
    if (x.sup <= 0) return interval(-x.sup, -x.inf);
    return interval(0.0, std::fmax(-x.inf, x.sup));
}

interval min(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return interval(std::fmin(a.inf, b.inf), std::fmin(a.sup, b.sup));
}

interval max(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return interval(std::fmax(a.inf, b.inf), std::fmax(a.sup, b.sup));
}

}  // namespace outward

#include "estimation/inside.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "interval/functions.h"
#include "model/model.h"

namespace outward {

namespace {

constexpr double inf_ = std::numeric_limits<double>::infinity();

double down(double v, int steps = 1) {
    for (int i = 0; i < steps; ++i) v = std::nextafter(v, -inf_);
    return v;
}
double up(double v, int steps = 1) {
    for (int i = 0; i < steps; ++i) v = std::nextafter(v, inf_);
    return v;
}

double min4(double a, double b, double c, double d) {
    return std::fmin(std::fmin(a, b), std::fmin(c, d));
}
double max4(double a, double b, double c, double d) {
    return std::fmax(std::fmax(a, b), std::fmax(c, d));
}

}  // namespace

interval add(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return interval(down(a.inf + b.inf), up(a.sup + b.sup));
}

interval mul(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    const double p[4] = {a.inf * b.inf, a.inf * b.sup, a.sup * b.inf, a.sup * b.sup};
    // 0 * inf is not a number: the product is then unbounded.
    for (const double v : p)
        if (std::isnan(v)) return interval(-inf_, inf_);
    return interval(down(min4(p[0], p[1], p[2], p[3])), up(max4(p[0], p[1], p[2], p[3])));
}

interval sin(const interval& x) {
    if (x.empty) return interval();
    const interval whole(-1.0, 1.0);
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup) || x.sup - x.inf >= 4.0) return whole;
    double lo = std::fmin(std::sin(x.inf), std::sin(x.sup));
    double hi = std::fmax(std::sin(x.inf), std::sin(x.sup));
    lo = std::fmax(-1.0, down(lo, 2));
    hi = std::fmin(1.0, up(hi, 2));
    // The peaks lie at pi/2 + j pi (+1 for even j, -1 for odd j). The quotients below are
    // within a few ulps of the true ones; the margin takes in any peak that may lie in x.
    const double u_lo = (x.inf - HALF_PI) / PI;
    const double u_hi = (x.sup - HALF_PI) / PI;
    const double margin = 1e-9 * std::fmax(1.0, std::fmax(std::fabs(u_lo), std::fabs(u_hi)));
    const double j_lo = std::ceil(u_lo - margin);
    const double j_hi = std::floor(u_hi + margin);
    if (std::fabs(j_lo) > 1e15 || std::fabs(j_hi) > 1e15) return whole;
    for (double j = j_lo; j <= j_hi; ++j) {
        if (std::fmod(std::fabs(j), 2.0) == 0.0) {
            hi = 1.0;
        } else {
            lo = -1.0;
        }
    }
    return interval(lo, hi);
}

interval exp(const interval& x) {
    if (x.empty) return interval();
    const double lo = std::fmax(0.0, down(std::exp(x.inf), 2));
    const double hi = up(std::exp(x.sup), 2);
    return interval(lo, hi);
}

}  // namespace outward

interval outward_output(const model_description& model, const interval& p1, const interval& p2,
                        double t) {
    const interval z = outward::mul(p2, interval(t));
    switch (model.kind) {
        case model_kind::sine:
            return outward::mul(p1, outward::sin(z));
        case model_kind::exponential:
            return outward::mul(p1, outward::exp(z));
        case model_kind::expression:
            break;
    }
    throw std::logic_error("model " + model.name + ": no outward enclosure for this kind");
}

bool proven_inside(const model_constants& c, const box& X) {
    const model_description& model = *c.model;
    return satisfies_enough(c.t, c.y, c.k, X,
                            [&model](const interval& p1, const interval& p2, double t) {
                                return outward_output(model, p1, p2, t);
                            });
}

// The body of screen_sine over a vector of lanes, included once per instruction set by
// screen.cpp (no include guard on purpose): each inclusion sits in a namespace that defines the
// type v, the lane count `lanes` and the lane-by-lane operations below (splat, add, sub, mul,
// min2v, max2v, the ordered comparisons gt, ge, lt, le, the masks and_v, or_v, andnot_v,
// select, load and fired_bits). Every operation is the IEEE operation of the scalar code on
// each lane, so every inclusion gives the same bits.

// near_sin, lane by lane, with its operations in its order.
inline v near_sin_v(v x) {
    v s;
    near_sin_of(x, s);
    return s;
}

// The sign-case interval product a * b (a fixed, b per lane) for a's case; see operator* in
// interval/interval.h.
template <sign_case A>
inline void product(double ainf, double asup, v binf, v bsup, v& lo, v& hi) {
    const v ai = splat(ainf);
    const v as = splat(asup);
    const v zero = splat(0.0);
    const v b_nonneg = ge(binf, zero);                      // b.inf >= 0
    const v b_nonpos = andnot_v(b_nonneg, le(bsup, zero));  // else b.sup <= 0
    v u, w;
    if constexpr (A == sign_case::nonnegative) {
        u = select(b_nonneg, mul(ai, binf), mul(as, binf));
        w = select(b_nonneg, mul(as, bsup), select(b_nonpos, mul(ai, bsup), mul(as, bsup)));
    } else if constexpr (A == sign_case::nonpositive) {
        u = select(b_nonneg, mul(ai, bsup), select(b_nonpos, mul(as, bsup), mul(ai, bsup)));
        w = select(b_nonneg, mul(as, binf), mul(ai, binf));
    } else {
        const v is = mul(ai, bsup);
        const v si = mul(as, binf);
        const v ii = mul(ai, binf);
        const v ss = mul(as, bsup);
        u = select(b_nonneg, is, select(b_nonpos, si, min2v(is, si)));
        w = select(b_nonneg, ss, select(b_nonpos, ii, max2v(ii, ss)));
    }
    // interval(u, w)
    lo = min2v(u, w);
    hi = max2v(w, u);
}

template <sign_case A>
void screen(const interval& x1, const interval& x2, const double* t, const double* ylo,
            const double* yhi, std::size_t n, unsigned char* fired) {
    const double M = interval_detail::max2(std::fabs(x1.inf), std::fabs(x1.sup));
    const v m = splat(M);
    const v minus_m = splat(-M);
    const v tol = splat(M * relative_margin);  // product_tol(p1)
    const v x2i = splat(x2.inf);
    const v x2s = splat(x2.sup);
    const v bound = splat(near_bound);
    const v minus_bound = splat(-near_bound);
    const v half = splat(0.5);
    const v slack = splat(sine_slack);
    const v one = splat(1.0);
    const v minus_one = splat(-1.0);
    for (std::size_t j = 0; j < n; j += lanes) {
        const v tj = load(t + j);
        const v yi = load(ylo + j);
        const v ys = load(yhi + j);
        // Output beyond p1 * [-1, 1].
        const v beyond = or_v(gt(yi, m), lt(ys, minus_m));
        // z = t * p2, then the enclosure of the sine over z from its centre.
        const v a = mul(tj, x2i);
        const v b = mul(tj, x2s);
        const v zi = min2v(a, b);
        const v zs = max2v(b, a);
        const v in_range = and_v(and_v(le(zi, bound), ge(zi, minus_bound)),
                                 and_v(le(zs, bound), ge(zs, minus_bound)));
        const v c = mul(half, add(zi, zs));
        const v radius = add(max2v(sub(c, zi), sub(zs, c)), slack);
        const v s = near_sin_v(c);
        const v lower = max2v(minus_one, sub(s, radius));
        const v upper = min2v(one, add(s, radius));
        v plo, phi;
        product<A>(x1.inf, x1.sup, min2v(lower, upper), max2v(upper, lower), plo, phi);
        const v miss = or_v(gt(yi, add(phi, tol)), lt(ys, sub(plo, tol)));
        fired_bits(or_v(beyond, and_v(in_range, miss)), fired + j);
    }
}

inline void screen_all(const interval& x1, const interval& x2, const double* t, const double* ylo,
                       const double* yhi, std::size_t n, unsigned char* fired) {
    if (x1.inf >= 0) {
        screen<sign_case::nonnegative>(x1, x2, t, ylo, yhi, n, fired);
    } else if (x1.sup <= 0) {
        screen<sign_case::nonpositive>(x1, x2, t, ylo, yhi, n, fired);
    } else {
        screen<sign_case::straddles>(x1, x2, t, ylo, yhi, n, fired);
    }
}

#include "estimation/screen.h"

#include <emmintrin.h>

#include <cmath>

namespace estimation_detail {

namespace {

using v2 = __m128d;

inline v2 splat(double v) {
    return _mm_set1_pd(v);
}
// a > b ? a : b and a < b ? a : b, lane by lane: max2 and min2.
inline v2 max2v(v2 a, v2 b) {
    return _mm_max_pd(a, b);
}
inline v2 min2v(v2 a, v2 b) {
    return _mm_min_pd(a, b);
}
inline v2 select(v2 mask, v2 a, v2 b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// near_sin, lane by lane, with its operations in its order.
inline v2 near_sin2(v2 x) {
    const v2 round_magic = splat(6755399441055744.0);
    const v2 p1 = splat(4 * 1.57079632673412561417e+00);
    const v2 p2 = splat(4 * 6.07710050630396597660e-11);
    const v2 p3 = splat(4 * 2.02226624871116645580e-21);
    const v2 k =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(x, splat(0.15915494309189535)), round_magic), round_magic);
    const v2 r = _mm_sub_pd(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(k, p1)), _mm_mul_pd(k, p2)),
                            _mm_mul_pd(k, p3));
    const v2 z = _mm_mul_pd(r, r);
    v2 s = splat(1.0 / 15511210043330985984000000.0);
    s = _mm_sub_pd(_mm_mul_pd(s, z), splat(1.0 / 25852016738884976640000.0));
    s = _mm_add_pd(_mm_mul_pd(s, z), splat(1.0 / 51090942171709440000.0));
    s = _mm_sub_pd(_mm_mul_pd(s, z), splat(1.0 / 121645100408832000.0));
    s = _mm_add_pd(_mm_mul_pd(s, z), splat(1.0 / 355687428096000.0));
    s = _mm_sub_pd(_mm_mul_pd(s, z), splat(1.0 / 1307674368000.0));
    s = _mm_add_pd(_mm_mul_pd(s, z), splat(1.0 / 6227020800.0));
    s = _mm_sub_pd(_mm_mul_pd(s, z), splat(1.0 / 39916800.0));
    s = _mm_add_pd(_mm_mul_pd(s, z), splat(1.0 / 362880.0));
    s = _mm_sub_pd(_mm_mul_pd(s, z), splat(1.0 / 5040.0));
    s = _mm_add_pd(_mm_mul_pd(s, z), splat(1.0 / 120.0));
    s = _mm_sub_pd(_mm_mul_pd(s, z), splat(1.0 / 6.0));
    return _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), s));
}

// Which products of the sign-case interval product a * b (a fixed, b per lane) give its two
// candidate bounds, for a's case; see operator* in interval/interval.h.
enum class sign_case { nonnegative, nonpositive, straddles };

template <sign_case A>
inline void product(double ainf, double asup, v2 binf, v2 bsup, v2& lo, v2& hi) {
    const v2 ai = splat(ainf);
    const v2 as = splat(asup);
    const v2 zero = _mm_setzero_pd();
    const v2 b_nonneg = _mm_cmpge_pd(binf, zero);                           // b.inf >= 0
    const v2 b_nonpos = _mm_andnot_pd(b_nonneg, _mm_cmple_pd(bsup, zero));  // else b.sup <= 0
    v2 u, v;
    if constexpr (A == sign_case::nonnegative) {
        u = select(b_nonneg, _mm_mul_pd(ai, binf), _mm_mul_pd(as, binf));
        v = select(b_nonneg, _mm_mul_pd(as, bsup),
                   select(b_nonpos, _mm_mul_pd(ai, bsup), _mm_mul_pd(as, bsup)));
    } else if constexpr (A == sign_case::nonpositive) {
        u = select(b_nonneg, _mm_mul_pd(ai, bsup),
                   select(b_nonpos, _mm_mul_pd(as, bsup), _mm_mul_pd(ai, bsup)));
        v = select(b_nonneg, _mm_mul_pd(as, binf), _mm_mul_pd(ai, binf));
    } else {
        const v2 is = _mm_mul_pd(ai, bsup);
        const v2 si = _mm_mul_pd(as, binf);
        const v2 ii = _mm_mul_pd(ai, binf);
        const v2 ss = _mm_mul_pd(as, bsup);
        u = select(b_nonneg, is, select(b_nonpos, si, min2v(is, si)));
        v = select(b_nonneg, ss, select(b_nonpos, ii, max2v(ii, ss)));
    }
    // interval(u, v)
    lo = min2v(u, v);
    hi = max2v(v, u);
}

template <sign_case A>
void screen(const interval& x1, const interval& x2, const double* t, const double* ylo,
            const double* yhi, std::size_t n, unsigned char* fired) {
    const double M = interval_detail::max2(std::fabs(x1.inf), std::fabs(x1.sup));
    const v2 m = splat(M);
    const v2 minus_m = splat(-M);
    const v2 tol = splat(M * 1e-12);  // product_tol(p1)
    const v2 x2i = splat(x2.inf);
    const v2 x2s = splat(x2.sup);
    const v2 bound = splat(1e4);
    const v2 minus_bound = splat(-1e4);
    const v2 half = splat(0.5);
    const v2 slack = splat(1e-9);
    const v2 one = splat(1.0);
    const v2 minus_one = splat(-1.0);
    for (std::size_t j = 0; j < n; j += 2) {
        const v2 tj = _mm_loadu_pd(t + j);
        const v2 yi = _mm_loadu_pd(ylo + j);
        const v2 ys = _mm_loadu_pd(yhi + j);
        // Output beyond p1 * [-1, 1].
        const v2 beyond = _mm_or_pd(_mm_cmpgt_pd(yi, m), _mm_cmplt_pd(ys, minus_m));
        // z = t * p2, then the enclosure of the sine over z from its centre.
        const v2 a = _mm_mul_pd(tj, x2i);
        const v2 b = _mm_mul_pd(tj, x2s);
        const v2 zi = min2v(a, b);
        const v2 zs = max2v(b, a);
        const v2 in_range =
            _mm_and_pd(_mm_and_pd(_mm_cmple_pd(zi, bound), _mm_cmpge_pd(zi, minus_bound)),
                       _mm_and_pd(_mm_cmple_pd(zs, bound), _mm_cmpge_pd(zs, minus_bound)));
        const v2 c = _mm_mul_pd(half, _mm_add_pd(zi, zs));
        const v2 radius = _mm_add_pd(max2v(_mm_sub_pd(c, zi), _mm_sub_pd(zs, c)), slack);
        const v2 s = near_sin2(c);
        const v2 lower = max2v(minus_one, _mm_sub_pd(s, radius));
        const v2 upper = min2v(one, _mm_add_pd(s, radius));
        v2 plo, phi;
        product<A>(x1.inf, x1.sup, min2v(lower, upper), max2v(upper, lower), plo, phi);
        const v2 miss = _mm_or_pd(_mm_cmpgt_pd(yi, _mm_add_pd(phi, tol)),
                                  _mm_cmplt_pd(ys, _mm_sub_pd(plo, tol)));
        const int bits = _mm_movemask_pd(_mm_or_pd(beyond, _mm_and_pd(in_range, miss)));
        fired[j] = static_cast<unsigned char>(bits & 1);
        fired[j + 1] = static_cast<unsigned char>((bits >> 1) & 1);
    }
}

}  // namespace

void screen_sine(const interval& x1, const interval& x2, const double* t, const double* ylo,
                 const double* yhi, std::size_t n, unsigned char* fired) {
    if (x1.inf >= 0) {
        screen<sign_case::nonnegative>(x1, x2, t, ylo, yhi, n, fired);
    } else if (x1.sup <= 0) {
        screen<sign_case::nonpositive>(x1, x2, t, ylo, yhi, n, fired);
    } else {
        screen<sign_case::straddles>(x1, x2, t, ylo, yhi, n, fired);
    }
}

}  // namespace estimation_detail

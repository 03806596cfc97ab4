/*
 * Evaluates the steps of a compiled tape over blocks of intervals, one interval per lane, either
 * lane by lane or in groups of four (AVX2) or eight (AVX-512). A vector form hands a group it
 * cannot treat, such as one with an empty operand, to the scalar step. The forward, centre and
 * miss dispatchers choose the form; count_open and value_enclosures drive them in tape order, so
 * that operands are ready before the steps that read them. Both work in the block slots of the
 * caller's workspace, where lane k of slot s lies at s * lanes_per_block + k, so one workspace
 * serves one call at a time.
 */
#include "expression/lanes.h"

// GCC 12 warns of the undefined operand its AVX-512 min and max intrinsics pass (an unused
// source); the warning is placed in the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/cpu.h"

namespace expression::detail {

namespace {

// The vector forms fall back on this for a group of lanes, hence the range [from, to) instead of a
// whole block. It also writes the emptiness of the lanes it covers, so a caller has no flags to
// clear afterwards.
void forward_scalar(const step& s, const block_slots& b, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
        b.set(s.out, k, forward_value(s, b.get(s.a, k), b.get(s.b, k)));
}

void centre_scalar(const step& s, const block_slots& b, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) b.set(s.out, k, centre_value(s.kind, b.get(s.a, k)));
}

// True when none of the four lanes from e is empty, of the first `count` of them (the others,
// past the block's lanes in use, are computed too but mean nothing: every slot holds
// lanes_per_block lanes, a multiple of four).
inline bool none_empty(const unsigned char* e, std::size_t count = 4) {
    // The four flags are read as one word; memcpy keeps that legal at any alignment. With count =
    // 3 the mask is 2^24 - 1, which keeps the bytes of lanes 0 to 2 since x86 stores the lowest
    // byte first. The test count < 4 is needed because a shift of the 32-bit one by 32 is
    // undefined.
    std::uint32_t word;
    std::memcpy(&word, e, sizeof word);
    if (count < 4) word &= (std::uint32_t{1} << (8 * count)) - 1;
    return word == 0;
}
// The same for eight lanes from e.
inline bool none_empty8(const unsigned char* e, std::size_t count = 8) {
    // Reads eight bytes whatever the count, so the slot must hold them; for a full group the mask
    // is skipped, as a shift by 64 is undefined.
    std::uint64_t word;
    std::memcpy(&word, e, sizeof word);
    if (count < 8) word &= (std::uint64_t{1} << (8 * count)) - 1;
    return word == 0;
}
// Bit k set where lane k of either emptiness array is set, k < n.
inline std::uint64_t empty_bits(const unsigned char* a, const unsigned char* b, std::size_t n) {
    // n may be 64 at most, one bit per lane of the result.
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < n; ++k)
        if ((a[k] | b[k]) != 0) bits |= std::uint64_t{1} << k;
    return bits;
}

// Every function of the namespace is compiled for AVX2 (GCC's pragma, clang's attribute); the
// target adds no FMA, so no product and sum are fused.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

using v = __m256d;

inline v splat(double x) {
    return _mm256_set1_pd(x);
}
// m ? a : b, lane by lane (m from a comparison: all ones or all zeros).
inline v sel(v m, v a, v b) {
    return _mm256_blendv_pd(b, a, m);
}
// -0.0 has the sign bit alone set, so clearing that bit gives the magnitude, for infinities as
// well.
inline v abs_v(v x) {
    return _mm256_andnot_pd(splat(-0.0), x);
}
// Flipping the sign bit is exact, so a negated bound needs no outward rounding.
inline v neg_v(v x) {
    return _mm256_xor_pd(splat(-0.0), x);
}
// An ordered comparison: false for a value that is not a number, true for -0.0.
inline v ge0(v x) {
    return _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_GE_OQ);
}
inline v le0(v x) {
    return _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LE_OQ);
}
inline bool any(v m) {
    return _mm256_movemask_pd(m) != 0;
}
// empty_bits over 64 lanes, 32 bytes at a time.
inline std::uint64_t empty_bits64(const unsigned char* a, const unsigned char* b) {
    // Reads 64 bytes from both arrays, so it is for full blocks only; empty_bits does the shorter
    // ones.
    std::uint64_t bits = 0;
    for (std::size_t h = 0; h < 64; h += 32) {
        const __m256i x =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + h)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + h)));
        // The comparison marks the bytes that are zero, so its complement marks the empty lanes.
        // The cast to 32 unsigned bits matters: as a signed int, a mask with its top bit set would
        // spread ones into the upper half when widened to 64 bits.
        const auto zero = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_setzero_si256())));
        bits |= static_cast<std::uint64_t>(~zero) << h;
    }
    return bits;
}

// guaranteed::down and up.
inline v down(v x) {
    // The step |x| * 2^-52 is at least one unit in the last place of a normal x: 1 goes to 1 -
    // 2^-52. For tiny x that product may round to 0, and the added 2^-1074, the smallest
    // subnormal, still moves the bound: 0 goes to -2^-1074. This counts on rounding to nearest and
    // on subnormals not being flushed to zero.
    const v a = abs_v(x);
    const v finite = _mm256_cmp_pd(a, splat(guaranteed::max_double), _CMP_LE_OQ);
    const v moved =
        _mm256_sub_pd(x, _mm256_add_pd(_mm256_mul_pd(a, splat(0x1p-52)), splat(0x1p-1074)));
    // A lower bound of +inf can come from an overflow whose real value is finite, so it drops to
    // the largest double. -inf and values that are not numbers pass through unchanged.
    const v other =
        sel(_mm256_cmp_pd(x, splat(guaranteed::inf), _CMP_EQ_OQ), splat(guaranteed::max_double), x);
    return sel(finite, moved, other);
}
inline v up(v x) {
    // The mirror of down: 0 goes to 2^-1074, and an upper bound of -inf rises to the most negative
    // finite double.
    const v a = abs_v(x);
    const v finite = _mm256_cmp_pd(a, splat(guaranteed::max_double), _CMP_LE_OQ);
    const v moved =
        _mm256_add_pd(x, _mm256_add_pd(_mm256_mul_pd(a, splat(0x1p-52)), splat(0x1p-1074)));
    const v other = sel(_mm256_cmp_pd(x, splat(-guaranteed::inf), _CMP_EQ_OQ),
                        splat(-guaranteed::max_double), x);
    return sel(finite, moved, other);
}
// guaranteed::rounded: the whole line where a bound is not a number.
inline void rounded(v lo, v hi, v& out_lo, v& out_hi) {
    const v nan = _mm256_cmp_pd(lo, hi, _CMP_UNORD_Q);
    out_lo = sel(nan, splat(-guaranteed::inf), down(lo));
    out_hi = sel(nan, splat(guaranteed::inf), up(hi));
}
// guaranteed::times: 0 * inf is 0.
inline v times(v a, v b) {
    // With bounds that are numbers, a product is not a number only for 0 * inf. An infinite bound
    // stands for an operand without limit, not for a value it takes, so 0 times it contributes 0.
    const v p = _mm256_mul_pd(a, b);
    return sel(_mm256_cmp_pd(p, p, _CMP_UNORD_Q), _mm256_setzero_pd(), p);
}

// guaranteed::mul over non-empty lanes, b no single point: the sign cases as masks.
inline void product(v ai, v as, v bi, v bs, v& lo, v& hi) {
    // The names give the bound of a, then that of b: i for the lower, s for the upper. All four
    // products are made and the signs choose among them. For a = [-1, 2] and b = [3, 4], a
    // straddles zero and b0 holds, so lo is is = -4 and hi is ss = 8. Just the case where both
    // straddle zero has two candidates a bound and needs min and max.
    const v ii = times(ai, bi), is = times(ai, bs), si = times(as, bi), ss = times(as, bs);
    const v a0 = ge0(ai);
    const v a1 = _mm256_andnot_pd(a0, le0(as));
    const v b0 = ge0(bi);
    const v b1 = _mm256_andnot_pd(b0, le0(bs));
    const v lo0 = sel(b0, ii, si);
    const v hi0 = sel(b1, is, ss);
    const v lo1 = sel(b1, ss, is);
    const v hi1 = sel(b0, si, ii);
    const v lo2 = sel(b0, is, sel(b1, si, _mm256_min_pd(is, si)));
    const v hi2 = sel(b0, ss, sel(b1, ii, _mm256_max_pd(ii, ss)));
    rounded(sel(a0, lo0, sel(a1, lo1, lo2)), sel(a0, hi0, sel(a1, hi1, hi2)), lo, hi);
}

// guaranteed::scale(k, a) over non-empty lanes, a no single point.
inline void scaled(v k, v ai, v as, v& lo, v& hi) {
    // A negative factor swaps the ends: k = -2 and a = [1, 3] give p = -2 and q = -6, hence [-6,
    // -2] before the outward rounding.
    const v p = times(k, ai), q = times(k, as);
    const v k0 = ge0(k);
    rounded(sel(k0, p, q), sel(k0, q, p), lo, hi);
}

// Four lanes from i of a product or a scaling (forward_value's op::mul and op::scale: a
// single point b scales a); false when a lane needs the scalar step.
inline bool product_lanes(const double* al, const double* ah, const double* bl, const double* bh,
                          double* ol, double* oh) {
    // Returns false before anything is stored, and the caller then redoes the whole group with the
    // scalar step; one lane with two single points is enough for that.
    const v ai = _mm256_loadu_pd(al), as = _mm256_loadu_pd(ah);
    const v bi = _mm256_loadu_pd(bl), bs = _mm256_loadu_pd(bh);
    const v b_point = _mm256_cmp_pd(bi, bs, _CMP_EQ_OQ);
    const v a_point = _mm256_cmp_pd(ai, as, _CMP_EQ_OQ);
    // An exact product of two points is the scalar step's.
    if (any(_mm256_and_pd(a_point, b_point))) return false;
    v lo, hi;
    if (_mm256_movemask_pd(b_point) == 0xf) {
        // Every lane scaled (most often a time value as the factor): no products to select.
        scaled(bi, ai, as, lo, hi);
    } else {
        // A mixed group: the general product is made for the four lanes, then the lanes where b is
        // a single point are replaced by the scaled result, as product is not meant for them.
        product(ai, as, bi, bs, lo, hi);
        if (any(b_point)) {
            v slo, shi;
            scaled(bi, ai, as, slo, shi);
            lo = sel(b_point, slo, lo);
            hi = sel(b_point, shi, hi);
        }
    }
    _mm256_storeu_pd(ol, lo);
    _mm256_storeu_pd(oh, hi);
    return true;
}

// Sums and differences: two single points may sum exactly, which the scalar step looks for.
template <bool Difference>
inline bool sum_lanes(const double* al, const double* ah, const double* bl, const double* bh,
                      double* ol, double* oh) {
    const v ai = _mm256_loadu_pd(al), as = _mm256_loadu_pd(ah);
    const v bi = _mm256_loadu_pd(bl), bs = _mm256_loadu_pd(bh);
    if (any(_mm256_and_pd(_mm256_cmp_pd(ai, as, _CMP_EQ_OQ), _mm256_cmp_pd(bi, bs, _CMP_EQ_OQ))))
        return false;
    v lo, hi;
    if constexpr (Difference) {
        // The lower bound takes the upper end of b and the upper bound its lower end: [1, 2] - [0,
        // 5] is [-4, 2] before rounding.
        rounded(_mm256_sub_pd(ai, bs), _mm256_sub_pd(as, bi), lo, hi);
    } else {
        rounded(_mm256_add_pd(ai, bi), _mm256_add_pd(as, bs), lo, hi);
    }
    _mm256_storeu_pd(ol, lo);
    _mm256_storeu_pd(oh, hi);
    return true;
}

inline void neg_lanes(const double* al, const double* ah, double* ol, double* oh) {
    // The ends trade places, [1, 3] becoming [-3, -1], and both are loaded before the first store.
    const v ai = _mm256_loadu_pd(al), as = _mm256_loadu_pd(ah);
    _mm256_storeu_pd(ol, neg_v(as));
    _mm256_storeu_pd(oh, neg_v(ai));
}

// centre_value over four non-empty lanes.
inline void centre_four(op kind, const double* al, const double* ah, double* ol, double* oh) {
    // A sine changes by no more than its argument does, so over [xi, xs] it stays within r of the
    // sine at the centre c. For [0.2, 0.6], c is 0.4 and the distance to the ends 0.2; sin 0.4 is
    // about 0.389, which gives about [0.189, 0.589] before near_slack, around the true range
    // [0.199, 0.565]. Halving before adding keeps c from overflowing for large ends.
    const v xi = _mm256_loadu_pd(al), xs = _mm256_loadu_pd(ah);
    const v c = _mm256_add_pd(_mm256_mul_pd(splat(0.5), xi), _mm256_mul_pd(splat(0.5), xs));
    // std::max(a, b) is a < b ? b : a, that is maxpd(b, a).
    const v r =
        _mm256_add_pd(_mm256_max_pd(_mm256_sub_pd(c, xi), _mm256_sub_pd(xs, c)), splat(near_slack));
    // cos x is sin(x + pi/2), so one sine serves both. Any kind other than op::sin is taken as a
    // cosine; callers must pass no other step here.
    const v at = kind == op::sin ? c : _mm256_add_pd(c, splat(HALF_PI));
    v s;
    near_sin_of(at, s);
    const v bound = splat(near_bound);
    // Lanes that fail this test get [-1, 1], which holds for any argument. The sine is computed
    // for them too and then dropped. An infinite end makes c or r useless, but the ordered
    // comparisons turn such a lane away.
    const v close = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(abs_v(xi), bound, _CMP_LE_OQ),
                                                _mm256_cmp_pd(abs_v(xs), bound, _CMP_LE_OQ)),
                                  _mm256_cmp_pd(r, splat(1.0), _CMP_LT_OQ));
    // std::max(-1.0, d) is maxpd(d, -1), std::min(1.0, e) is minpd(e, 1).
    const v lo = _mm256_max_pd(_mm256_sub_pd(s, r), splat(-1.0));
    const v hi = _mm256_min_pd(_mm256_add_pd(s, r), splat(1.0));
    _mm256_storeu_pd(ol, sel(close, lo, splat(-1.0)));
    _mm256_storeu_pd(oh, sel(close, hi, splat(1.0)));
}

void forward(const step& s, const block_slots& b, std::size_t n) {
    // Offsets of lane 0 of the two operands and of the result in the block arrays.
    const std::size_t A = s.a * lanes_per_block, B = s.b * lanes_per_block,
                      O = s.out * lanes_per_block;
    // Of the kinds handled below, negation alone has one operand, so the flags of slot b are not
    // consulted for it.
    const bool binary = s.kind != op::neg;
    for (std::size_t i = 0; i < n; i += 4) {
        // The last group may be partial: n = 10 gives groups at 0, 4 and 8, the last with count =
        // 2. The vector step still computes and stores lanes 8 to 11, which the slot has room for;
        // lanes 10 and 11 mean nothing.
        const std::size_t count = std::min<std::size_t>(4, n - i);
        bool done =
            none_empty(b.empty + A + i, count) && (!binary || none_empty(b.empty + B + i, count));
        if (done) {
            const double *al = b.lo + A + i, *ah = b.hi + A + i;
            const double *bl = b.lo + B + i, *bh = b.hi + B + i;
            double *ol = b.lo + O + i, *oh = b.hi + O + i;
            switch (s.kind) {
                case op::mul:
                case op::scale:
                    done = product_lanes(al, ah, bl, bh, ol, oh);
                    break;
                case op::add:
                    done = sum_lanes<false>(al, ah, bl, bh, ol, oh);
                    break;
                case op::sub:
                    done = sum_lanes<true>(al, ah, bl, bh, ol, oh);
                    break;
                case op::neg:
                    neg_lanes(al, ah, ol, oh);
                    break;
                // A kind without a vector form ends in the scalar step, so a missing case here
                // costs time and not correctness.
                default:
                    done = false;
            }
        }
        // The flags of the result may be left from an earlier step or block, so a vector step must
        // clear them itself. Here the scalar fallback writes the lanes in use and leaves the rest
        // alone.
        if (done) {
            std::memset(b.empty + O + i, 0, 4);
        } else {
            forward_scalar(s, b, i, i + count);
        }
    }
}

// The centre form has no exact special case, so an empty lane is the one thing that sends a group
// to the scalar step.
void centre(const step& s, const block_slots& b, std::size_t n) {
    const std::size_t A = s.a * lanes_per_block, O = s.out * lanes_per_block;
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t count = std::min<std::size_t>(4, n - i);
        if (none_empty(b.empty + A + i, count)) {
            centre_four(s.kind, b.lo + A + i, b.hi + A + i, b.lo + O + i, b.hi + O + i);
            std::memset(b.empty + O + i, 0, 4);
        } else {
            centre_scalar(s, b, i, i + count);
        }
    }
}

std::uint64_t miss(const double* ylo, const double* yhi, const unsigned char* yempty,
                   const double* lo, const double* hi, const unsigned char* empty, std::size_t n) {
    // Bit k is set when lane k of y and of the value have no common point. The comparisons are
    // strict: y = [1, 2] and a value [2, 3] share 2 and do not miss.
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const v misses = _mm256_or_pd(
            _mm256_cmp_pd(_mm256_loadu_pd(ylo + i), _mm256_loadu_pd(hi + i), _CMP_GT_OQ),
            _mm256_cmp_pd(_mm256_loadu_pd(lo + i), _mm256_loadu_pd(yhi + i), _CMP_GT_OQ));
        bits |= static_cast<std::uint64_t>(_mm256_movemask_pd(misses)) << i;
    }
    // Unlike the slots, the y arrays belong to the caller and may end right after n lanes, so the
    // remainder is read one lane at a time.
    for (; i < n; ++i)
        if (ylo[i] > hi[i] || lo[i] > yhi[i]) bits |= std::uint64_t{1} << i;
    // Emptiness is added separately because the bounds of an empty lane need not show it. The fast
    // form reads 64 flags, hence its use for a full block alone.
    return bits |
           (n == lanes_per_block ? empty_bits64(yempty, empty) : empty_bits(yempty, empty, n));
}

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The same steps eight lanes at a time, for processors with AVX-512 F and DQ: the comparisons
// give bit masks, the selects blend by them; the same operations lane by lane as the four-lane
// forms (no product and sum fused).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif
namespace avx512 {

using v = __m512d;
using mask = __mmask8;

inline v splat(double x) {
    return _mm512_set1_pd(x);
}
// m ? a : b, lane by lane.
inline v sel(mask m, v a, v b) {
    // The intrinsic takes its last operand where the mask bit is set, so a goes last.
    return _mm512_mask_blend_pd(m, b, a);
}
inline v abs_v(v x) {
    // The 512-bit andnot and xor on doubles belong to AVX-512 DQ, so the target above cannot be
    // cut down to F.
    return _mm512_andnot_pd(splat(-0.0), x);
}
inline v neg_v(v x) {
    return _mm512_xor_pd(splat(-0.0), x);
}
inline mask cmp_ge0(v x) {
    return _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_GE_OQ);
}
inline mask cmp_le0(v x) {
    return _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_LE_OQ);
}

inline v down(v x) {
    const v a = abs_v(x);
    const mask finite = _mm512_cmp_pd_mask(a, splat(guaranteed::max_double), _CMP_LE_OQ);
    const v moved =
        _mm512_sub_pd(x, _mm512_add_pd(_mm512_mul_pd(a, splat(0x1p-52)), splat(0x1p-1074)));
    const v other = sel(_mm512_cmp_pd_mask(x, splat(guaranteed::inf), _CMP_EQ_OQ),
                        splat(guaranteed::max_double), x);
    return sel(finite, moved, other);
}
inline v up(v x) {
    const v a = abs_v(x);
    const mask finite = _mm512_cmp_pd_mask(a, splat(guaranteed::max_double), _CMP_LE_OQ);
    const v moved =
        _mm512_add_pd(x, _mm512_add_pd(_mm512_mul_pd(a, splat(0x1p-52)), splat(0x1p-1074)));
    const v other = sel(_mm512_cmp_pd_mask(x, splat(-guaranteed::inf), _CMP_EQ_OQ),
                        splat(-guaranteed::max_double), x);
    return sel(finite, moved, other);
}
inline void rounded(v lo, v hi, v& out_lo, v& out_hi) {
    const mask nan = _mm512_cmp_pd_mask(lo, hi, _CMP_UNORD_Q);
    out_lo = sel(nan, splat(-guaranteed::inf), down(lo));
    out_hi = sel(nan, splat(guaranteed::inf), up(hi));
}
inline v times(v a, v b) {
    const v p = _mm512_mul_pd(a, b);
    return sel(_mm512_cmp_pd_mask(p, p, _CMP_UNORD_Q), _mm512_setzero_pd(), p);
}

inline void product(v ai, v as, v bi, v bs, v& lo, v& hi) {
    const v ii = times(ai, bi), is = times(ai, bs), si = times(as, bi), ss = times(as, bs);
    const mask a0 = cmp_ge0(ai);
    // ~a0 is promoted to int and has its high bits set; the cast brings the result back to eight
    // lanes.
    const mask a1 = static_cast<mask>(~a0 & cmp_le0(as));
    const mask b0 = cmp_ge0(bi);
    const mask b1 = static_cast<mask>(~b0 & cmp_le0(bs));
    const v lo0 = sel(b0, ii, si);
    const v hi0 = sel(b1, is, ss);
    const v lo1 = sel(b1, ss, is);
    const v hi1 = sel(b0, si, ii);
    const v lo2 = sel(b0, is, sel(b1, si, _mm512_min_pd(is, si)));
    const v hi2 = sel(b0, ss, sel(b1, ii, _mm512_max_pd(ii, ss)));
    rounded(sel(a0, lo0, sel(a1, lo1, lo2)), sel(a0, hi0, sel(a1, hi1, hi2)), lo, hi);
}

inline void scaled(v k, v ai, v as, v& lo, v& hi) {
    const v p = times(k, ai), q = times(k, as);
    const mask k0 = cmp_ge0(k);
    rounded(sel(k0, p, q), sel(k0, q, p), lo, hi);
}

inline bool product_lanes(const double* al, const double* ah, const double* bl, const double* bh,
                          double* ol, double* oh) {
    const v ai = _mm512_loadu_pd(al), as = _mm512_loadu_pd(ah);
    const v bi = _mm512_loadu_pd(bl), bs = _mm512_loadu_pd(bh);
    const mask b_point = _mm512_cmp_pd_mask(bi, bs, _CMP_EQ_OQ);
    const mask a_point = _mm512_cmp_pd_mask(ai, as, _CMP_EQ_OQ);
    // One lane with two single points sends all eight lanes to the scalar step, against four in
    // the narrower form.
    if ((a_point & b_point) != 0) return false;
    v lo, hi;
    if (b_point == 0xff) {
        scaled(bi, ai, as, lo, hi);
    } else {
        product(ai, as, bi, bs, lo, hi);
        if (b_point != 0) {
            v slo, shi;
            scaled(bi, ai, as, slo, shi);
            lo = sel(b_point, slo, lo);
            hi = sel(b_point, shi, hi);
        }
    }
    _mm512_storeu_pd(ol, lo);
    _mm512_storeu_pd(oh, hi);
    return true;
}

template <bool Difference>
inline bool sum_lanes(const double* al, const double* ah, const double* bl, const double* bh,
                      double* ol, double* oh) {
    const v ai = _mm512_loadu_pd(al), as = _mm512_loadu_pd(ah);
    const v bi = _mm512_loadu_pd(bl), bs = _mm512_loadu_pd(bh);
    if ((_mm512_cmp_pd_mask(ai, as, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(bi, bs, _CMP_EQ_OQ)) != 0)
        return false;
    v lo, hi;
    if constexpr (Difference) {
        rounded(_mm512_sub_pd(ai, bs), _mm512_sub_pd(as, bi), lo, hi);
    } else {
        rounded(_mm512_add_pd(ai, bi), _mm512_add_pd(as, bs), lo, hi);
    }
    _mm512_storeu_pd(ol, lo);
    _mm512_storeu_pd(oh, hi);
    return true;
}

inline void neg_lanes(const double* al, const double* ah, double* ol, double* oh) {
    const v ai = _mm512_loadu_pd(al), as = _mm512_loadu_pd(ah);
    _mm512_storeu_pd(ol, neg_v(as));
    _mm512_storeu_pd(oh, neg_v(ai));
}

inline void centre_eight(op kind, const double* al, const double* ah, double* ol, double* oh) {
    // Same reasoning as centre_four: the sine at the centre, widened by the distance to the
    // farther end, or [-1, 1] where the lane is not close.
    const v xi = _mm512_loadu_pd(al), xs = _mm512_loadu_pd(ah);
    const v c = _mm512_add_pd(_mm512_mul_pd(splat(0.5), xi), _mm512_mul_pd(splat(0.5), xs));
    const v r =
        _mm512_add_pd(_mm512_max_pd(_mm512_sub_pd(c, xi), _mm512_sub_pd(xs, c)), splat(near_slack));
    const v at = kind == op::sin ? c : _mm512_add_pd(c, splat(HALF_PI));
    v s;
    near_sin_of(at, s);
    const v bound = splat(near_bound);
    const mask close = static_cast<mask>(_mm512_cmp_pd_mask(abs_v(xi), bound, _CMP_LE_OQ) &
                                         _mm512_cmp_pd_mask(abs_v(xs), bound, _CMP_LE_OQ) &
                                         _mm512_cmp_pd_mask(r, splat(1.0), _CMP_LT_OQ));
    const v lo = _mm512_max_pd(_mm512_sub_pd(s, r), splat(-1.0));
    const v hi = _mm512_min_pd(_mm512_add_pd(s, r), splat(1.0));
    _mm512_storeu_pd(ol, sel(close, lo, splat(-1.0)));
    _mm512_storeu_pd(oh, sel(close, hi, splat(1.0)));
}

void forward(const step& s, const block_slots& b, std::size_t n) {
    const std::size_t A = s.a * lanes_per_block, B = s.b * lanes_per_block,
                      O = s.out * lanes_per_block;
    const bool binary = s.kind != op::neg;
    for (std::size_t i = 0; i < n; i += 8) {
        // Same scheme as the four-lane loop: a partial last group is computed in full, and its
        // surplus lanes, within the slot, mean nothing.
        const std::size_t count = std::min<std::size_t>(8, n - i);
        bool done =
            none_empty8(b.empty + A + i, count) && (!binary || none_empty8(b.empty + B + i, count));
        if (done) {
            const double *al = b.lo + A + i, *ah = b.hi + A + i;
            const double *bl = b.lo + B + i, *bh = b.hi + B + i;
            double *ol = b.lo + O + i, *oh = b.hi + O + i;
            switch (s.kind) {
                case op::mul:
                case op::scale:
                    done = product_lanes(al, ah, bl, bh, ol, oh);
                    break;
                case op::add:
                    done = sum_lanes<false>(al, ah, bl, bh, ol, oh);
                    break;
                case op::sub:
                    done = sum_lanes<true>(al, ah, bl, bh, ol, oh);
                    break;
                case op::neg:
                    neg_lanes(al, ah, ol, oh);
                    break;
                default:
                    done = false;
            }
        }
        if (done) {
            // Clears eight flags even for a partial group, which relies on lanes_per_block being a
            // multiple of eight.
            std::memset(b.empty + O + i, 0, 8);
        } else {
            forward_scalar(s, b, i, i + count);
        }
    }
}

void centre(const step& s, const block_slots& b, std::size_t n) {
    const std::size_t A = s.a * lanes_per_block, O = s.out * lanes_per_block;
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t count = std::min<std::size_t>(8, n - i);
        if (none_empty8(b.empty + A + i, count)) {
            centre_eight(s.kind, b.lo + A + i, b.hi + A + i, b.lo + O + i, b.hi + O + i);
            std::memset(b.empty + O + i, 0, 8);
        } else {
            centre_scalar(s, b, i, i + count);
        }
    }
}

std::uint64_t miss(const double* ylo, const double* yhi, const unsigned char* yempty,
                   const double* lo, const double* hi, const unsigned char* empty, std::size_t n) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const mask misses = static_cast<mask>(
            _mm512_cmp_pd_mask(_mm512_loadu_pd(ylo + i), _mm512_loadu_pd(hi + i), _CMP_GT_OQ) |
            _mm512_cmp_pd_mask(_mm512_loadu_pd(lo + i), _mm512_loadu_pd(yhi + i), _CMP_GT_OQ));
        bits |= static_cast<std::uint64_t>(misses) << i;
    }
    // Up to seven lanes are left here, read singly so that nothing past n is touched in the
    // caller's arrays.
    for (; i < n; ++i)
        if (ylo[i] > hi[i] || lo[i] > yhi[i]) bits |= std::uint64_t{1} << i;
    // Comparing bytes in 512-bit vectors would need AVX-512 BW, which the target does not name, so
    // a full block borrows the 32-byte form.
    return bits | (n == lanes_per_block ? avx2::empty_bits64(yempty, empty)
                                        : empty_bits(yempty, empty, n));
}

}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The steps with a vector form; the others go lane by lane.
bool has_vector_form(const step& s) {
    // Must stay in step with the switches of the two forward functions: a kind listed here but not
    // there only wastes a try per group, and one listed there but not here never reaches its
    // vector form through forward_lanes. The bounds alone would make x - x too wide: for x = [1,
    // 3] they give [-2, 2].
    switch (s.kind) {
        case op::mul:
        case op::scale:
        case op::add:
        case op::neg:
            return true;
        case op::sub:
            return s.a != s.b;  // x - x is 0, which the scalar step knows
        default:
            return false;
    }
}

}  // namespace

bool lanes_have_avx2() {
    return platform::cpu_has_avx2();
}

bool lanes_have(lanes_form f) {
    switch (f) {
        case lanes_form::scalar:
            return true;
        case lanes_form::avx2:
            return platform::cpu_has_avx2();
        case lanes_form::avx512:
            return platform::cpu_has_avx512();
    }
    return false;
}

lanes_form best_lanes_form() {
    // Found once, at the first call; the initialization of a local static is thread-safe. The
    // widest form the processor has is preferred.
    static const lanes_form best = lanes_have(lanes_form::avx512) ? lanes_form::avx512
                                   : lanes_have(lanes_form::avx2) ? lanes_form::avx2
                                                                  : lanes_form::scalar;
    return best;
}

// f is not checked against the processor: a caller that names a form must know from lanes_have
// that it exists, or the process stops on an illegal instruction. n may be lanes_per_block at
// most.
void forward_lanes(const step& s, const block_slots& b, std::size_t n, lanes_form f) {
    if (f == lanes_form::avx512 && has_vector_form(s)) {
        avx512::forward(s, b, n);
    } else if (f == lanes_form::avx2 && has_vector_form(s)) {
        avx2::forward(s, b, n);
    } else {
        forward_scalar(s, b, 0, n);
    }
}

// For sine and cosine steps only. Unlike forward_lanes there is no test of the kind, since both of
// these have the vector form.
void centre_lanes(const step& s, const block_slots& b, std::size_t n, lanes_form f) {
    if (f == lanes_form::avx512) {
        avx512::centre(s, b, n);
    } else if (f == lanes_form::avx2) {
        avx2::centre(s, b, n);
    } else {
        centre_scalar(s, b, 0, n);
    }
}

std::uint64_t miss_lanes(const double* ylo, const double* yhi, const unsigned char* yempty,
                         const double* lo, const double* hi, const unsigned char* empty,
                         std::size_t n, lanes_form f) {
    if (f == lanes_form::avx512) return avx512::miss(ylo, yhi, yempty, lo, hi, empty, n);
    if (f == lanes_form::avx2) return avx2::miss(ylo, yhi, yempty, lo, hi, empty, n);
    // The same test as the vector forms, and the same result: bit k for lane k, zero for the lanes
    // from n on.
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (empty[k] != 0 || yempty[k] != 0 || ylo[k] > hi[k] || lo[k] > yhi[k])
            bits |= std::uint64_t{1} << k;
    return bits;
}

// The bool overloads let a caller ask for the best form without naming it. lanes_form is a scoped
// enumeration and does not convert to bool, so the two sets cannot be confused.
void forward_lanes(const step& s, const block_slots& b, std::size_t n, bool vector) {
    forward_lanes(s, b, n, vector ? best_lanes_form() : lanes_form::scalar);
}

void centre_lanes(const step& s, const block_slots& b, std::size_t n, bool vector) {
    centre_lanes(s, b, n, vector ? best_lanes_form() : lanes_form::scalar);
}

std::uint64_t miss_lanes(const double* ylo, const double* yhi, const unsigned char* yempty,
                         const double* lo, const double* hi, const unsigned char* empty,
                         std::size_t n, bool vector) {
    return miss_lanes(ylo, yhi, yempty, lo, hi, empty, n,
                      vector ? best_lanes_form() : lanes_form::scalar);
}

namespace {

bool is_trig(const step& s) {
    return s.kind == op::sin || s.kind == op::cos;
}

}  // namespace

// Counts the rows first .. first + n - 1 whose output interval is not missed by the two screening
// stages over the box (p1, p2). The count may stop early, so it is to be compared with `enough`
// and not taken as exact. With n = 200 and enough = 150, 10 open rows in the first block of 64
// leave 136 to come; 146 cannot reach 150, and 10 is returned.
std::size_t count_open(const program& p, const time_table& table, std::size_t first, std::size_t n,
                       const double* ylo, const double* yhi, const unsigned char* yempty,
                       const interval& p1, const interval& p2, workspace& ws, std::size_t enough,
                       lanes_form f) {
    constexpr std::size_t L = lanes_per_block;
    const tape& t = p.tape();
    // Comes before the block pointers are taken, because binding to another program may resize the
    // storage they point into.
    ws.bind(p);
    const unsigned char* varies = ws.block_varies();
    // A first stage whose output differs between lanes has no single R: every lane counted
    // open, which keeps every point for the contraction to decide.
    if ((varies[t.root] & 1u) != 0) return n;
    const block_slots B{ws.block_lo(), ws.block_hi(), ws.block_empty()};
    B.fill(t.p1, L, p1);
    B.fill(t.p2, L, p2);
    // Parameters past p2 are not known here, so they take the whole line: a row is then dropped
    // only if it misses whatever their values.
    for (int i = 2; i < t.parameters; ++i)
        B.fill(t.p1 + static_cast<std::uint32_t>(i), L, guaranteed::whole());
    // The steps alike in every lane, once: those of the first stage (its sines and cosines
    // [-1, 1]) and its output R, then those of the second stage over the first's.
    for (const step& s : t.var_steps) {
        // A sine or cosine gets [-1, 1] whether or not its argument differs between lanes. For the
        // other steps alike in every lane, lane 0 is computed and copied to the rest; the steps
        // that differ wait for the block loop.
        if (is_trig(s)) {
            B.fill(s.out, L, unit_interval);
        } else if ((varies[s.out] & 1u) == 0) {
            B.fill(s.out, L, forward_value(s, B.get(s.a, 0), B.get(s.b, 0)));
        }
    }
    // Taken now because the next loop may overwrite the root with its second-stage value. It is
    // spread over arrays since miss_lanes compares lane by lane; an empty R marks each lane as
    // missed.
    const interval R = B.get(t.root, 0);
    double rlo[L], rhi[L];
    unsigned char rempty[L];
    std::fill_n(rlo, L, R.inf);
    std::fill_n(rhi, L, R.sup);
    std::fill_n(rempty, L, static_cast<unsigned char>(R.empty ? 1 : 0));
    for (const step& s : t.var_steps) {
        // Skips what does not depend on a sine or cosine, already final from the first loop, and
        // what differs between lanes. The values left by these two loops serve every block below,
        // which rewrites just the time values and the steps that differ.
        if (!s.after_trig || (varies[s.out] & 2u) != 0) continue;
        B.fill(s.out, L,
               is_trig(s) ? centre_value(s.kind, B.get(s.a, 0))
                          : forward_value(s, B.get(s.a, 0), B.get(s.b, 0)));
    }
    const std::size_t root = t.root * L;
    std::size_t open = 0;
    for (std::size_t at = 0; at < n; at += L) {
        const std::size_t count = std::min(L, n - at);
        const std::size_t row = first + at;
        for (std::uint32_t v = 0; v < t.times; ++v) {
            // The time values sit in the slots right after the constants. The table keeps each
            // value as a column over the rows, so a block is a plain copy of consecutive entries.
            const std::size_t slot = (t.constants + v) * L;
            std::copy_n(table.column_lo(v) + row, count, B.lo + slot);
            std::copy_n(table.column_hi(v) + row, count, B.hi + slot);
            std::copy_n(table.column_empty(v) + row, count, B.empty + slot);
        }
        // One bit per row of the block: count = 10 gives 0x3ff. A full block is apart because a
        // shift by 64 is undefined.
        std::uint64_t lanes = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        // The cheap test against R goes first; when it clears every lane, the block needs no
        // forward steps at all.
        lanes &= ~miss_lanes(ylo + row, yhi + row, yempty + row, rlo, rhi, rempty, count, f);
        if (lanes != 0) {
            // The first stage's steps that differ between lanes (the time values' own; a value
            // from a sine or cosine there reaches only R), then the second stage's.
            for (const step& s : t.var_steps)
                if (!s.after_trig && (varies[s.out] & 1u) != 0) forward_lanes(s, B, count, f);
            for (const step& s : t.var_steps) {
                // The steps alike in all lanes already hold their second-stage values and are not
                // repeated.
                if (!s.after_trig || (varies[s.out] & 2u) == 0) continue;
                if (is_trig(s)) {
                    centre_lanes(s, B, count, f);
                } else {
                    forward_lanes(s, B, count, f);
                }
            }
            lanes &= ~miss_lanes(ylo + row, yhi + row, yempty + row, B.lo + root, B.hi + root,
                                 B.empty + root, count, f);
        }
        open += static_cast<std::size_t>(std::popcount(lanes));
        // Enough open, or too few left to make enough: the answer is known.
        if (open >= enough || open + (n - at - count) < enough) return open;
    }
    return open;
}

namespace {

// These operations have a value at every finite operand, unlike a quotient or a logarithm, so
// finite bounds are enough to know that the doubles give a number.
bool has_enclosure(const step& s) {
    switch (s.kind) {
        case op::add:
        case op::sub:
        case op::mul:
        case op::scale:
        case op::neg:
        case op::sin:
        case op::cos:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Puts in [lo[k], hi[k]] bounds for the value computed in doubles at (p1, p2, ts[k]), or the whole
// line where that may not be a number. Returns false, with lo, hi and the workspace untouched, for
// a model without exactly two parameters, more than lanes_per_block times, or a step that
// has_enclosure refuses.
bool value_enclosures(const program& p, double p1, double p2, const double* ts, std::size_t n,
                      double* lo, double* hi, workspace& ws, lanes_form f) {
    constexpr std::size_t L = lanes_per_block;
    const tape& t = p.tape();
    if (t.parameters != 2 || n > L) return false;
    for (const step& s : t.time_steps)
        if (!has_enclosure(s)) return false;
    for (const step& s : t.var_steps)
        if (!has_enclosure(s)) return false;
    ws.bind(p);
    const block_slots B{ws.block_lo(), ws.block_hi(), ws.block_empty()};
    // The constants as the doubles take them (their slots hold enclosures of the real ones
    // otherwise, put back below).
    for (std::uint32_t i = 0; i < t.constants; ++i) B.fill(i, n, interval(t.constant_doubles[i]));
    const std::size_t time = t.constants * L;
    // guaranteed::down and up of a finite time without their branches (a time that is not
    // finite gives a bound that is not finite, and its lane the whole line below).
    for (std::size_t k = 0; k < n; ++k) {
        // For a time of 1, d is 2^-52 and the interval [1 - 2^-52, 1 + 2^-52]. A finite time thus
        // has two different bounds, so a product or sum with it is not the case of two single
        // points that falls back to the scalar step.
        const double d = std::fabs(ts[k]) * 0x1p-52 + 0x1p-1074;
        B.lo[time + k] = ts[k] - d;
        B.hi[time + k] = ts[k] + d;
    }
    std::fill_n(B.empty + time, n, static_cast<unsigned char>(0));
    B.fill(t.p1, n, interval(p1));
    B.fill(t.p2, n, interval(p2));
    // The steps on time alone come first, as the others read them. A sine or cosine among them has
    // no vector form in forward_lanes and gets the scalar forward step; those on the parameters
    // use the centre form below.
    for (const step& s : t.time_steps) forward_lanes(s, B, n, f);
    for (const step& s : t.var_steps) {
        if (is_trig(s)) {
            centre_lanes(s, B, n, f);
        } else {
            forward_lanes(s, B, n, f);
        }
    }
    // Lanes with a step that is not finite (or empty): the doubles may give no number there.
    unsigned char finite[L];
    std::fill_n(finite, n, static_cast<unsigned char>(1));
    // Only clears flags, so a lane that failed once stays out whatever later slots hold. Bounds
    // that are not numbers fail the comparisons as well, and the single & evaluates the three
    // tests without branches.
    const auto check = [&](std::uint32_t slot) {
        const double* a = B.lo + slot * L;
        const double* b = B.hi + slot * L;
        const unsigned char* e = B.empty + slot * L;
        for (std::size_t k = 0; k < n; ++k)
            finite[k] &= static_cast<unsigned char>((e[k] == 0) &
                                                    (std::fabs(a[k]) <= guaranteed::max_double) &
                                                    (std::fabs(b[k]) <= guaranteed::max_double));
    };
    // The constants and the parameters are alike in every lane: checked once.
    bool alike = std::isfinite(p1) && std::isfinite(p2);
    for (const double c : t.constant_doubles) alike = alike && std::isfinite(c);
    if (!alike) std::fill_n(finite, n, static_cast<unsigned char>(0));
    // Checking the root alone would not do: where the doubles overflow to inf and then multiply by
    // 0, they give no number, while times gives 0 and the interval may come out finite. So the
    // time slot and the result of each step are checked.
    check(t.constants);
    for (const step& s : t.time_steps) check(s.out);
    for (const step& s : t.var_steps) check(s.out);
    const double inf = std::numeric_limits<double>::infinity();
    const std::size_t root = t.root * L;
    for (std::size_t k = 0; k < n; ++k) {
        // A root that is empty is not caught by the finite flags when no step made it, so its own
        // flag is asked for too.
        const bool whole = finite[k] == 0 || B.empty[root + k] != 0;
        lo[k] = whole ? -inf : B.lo[root + k];
        hi[k] = whole ? inf : B.hi[root + k];
    }
    // bind does nothing when the workspace already belongs to this program, so the constants
    // changed above would stay and later screenings would run on the doubles instead of the
    // enclosures. All L lanes are filled again; a return added between the two fills must restore
    // them as well.
    for (std::uint32_t i = 0; i < t.constants; ++i) B.fill(i, L, t.constant_outward[i]);
    return true;
}

}  // namespace expression::detail

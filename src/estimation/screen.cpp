#include "estimation/screen.h"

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

#include <cmath>

#include "estimation/numeric_contract.h"
#include "interval/near_sin.h"
#include "platform/cpu.h"

namespace estimation_detail {

namespace {

// Which products of the sign-case interval product give its two candidate bounds.
enum class sign_case { nonnegative, nonpositive, straddles };

// Two lanes: SSE2, part of every x86-64.
namespace sse2 {

using v = __m128d;
constexpr std::size_t lanes = 2;

inline v splat(double x) {
    return _mm_set1_pd(x);
}
inline v load(const double* p) {
    return _mm_loadu_pd(p);
}
inline v add(v a, v b) {
    return _mm_add_pd(a, b);
}
inline v sub(v a, v b) {
    return _mm_sub_pd(a, b);
}
inline v mul(v a, v b) {
    return _mm_mul_pd(a, b);
}
// a > b ? a : b and a < b ? a : b, lane by lane (NaN and signed zeros included): max2, min2.
inline v max2v(v a, v b) {
    return _mm_max_pd(a, b);
}
inline v min2v(v a, v b) {
    return _mm_min_pd(a, b);
}
inline v gt(v a, v b) {
    return _mm_cmpgt_pd(a, b);
}
inline v ge(v a, v b) {
    return _mm_cmpge_pd(a, b);
}
inline v lt(v a, v b) {
    return _mm_cmplt_pd(a, b);
}
inline v le(v a, v b) {
    return _mm_cmple_pd(a, b);
}
inline v and_v(v a, v b) {
    return _mm_and_pd(a, b);
}
inline v or_v(v a, v b) {
    return _mm_or_pd(a, b);
}
inline v andnot_v(v a, v b) {
    return _mm_andnot_pd(a, b);
}
inline v select(v mask, v a, v b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
inline void fired_bits(v mask, unsigned char* out) {
    const int bits = _mm_movemask_pd(mask);
    out[0] = static_cast<unsigned char>(bits & 1);
    out[1] = static_cast<unsigned char>((bits >> 1) & 1);
}

#include "estimation/screen_lanes.h"

}  // namespace sse2

// Four lanes: AVX, for processors that have AVX2, chosen at run time. The target adds no FMA,
// so no product and sum are fused (-ffp-contract=off as well); the comparisons are the ordered
// ones that SSE2's cmpgt, cmpge, cmplt and cmple make.
// Every function of the namespace is compiled for AVX2 (GCC's pragma, clang's attribute).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

using v = __m256d;
constexpr std::size_t lanes = 4;

inline v splat(double x) {
    return _mm256_set1_pd(x);
}
inline v load(const double* p) {
    return _mm256_loadu_pd(p);
}
inline v add(v a, v b) {
    return _mm256_add_pd(a, b);
}
inline v sub(v a, v b) {
    return _mm256_sub_pd(a, b);
}
inline v mul(v a, v b) {
    return _mm256_mul_pd(a, b);
}
inline v max2v(v a, v b) {
    return _mm256_max_pd(a, b);
}
inline v min2v(v a, v b) {
    return _mm256_min_pd(a, b);
}
inline v gt(v a, v b) {
    return _mm256_cmp_pd(a, b, _CMP_GT_OS);
}
inline v ge(v a, v b) {
    return _mm256_cmp_pd(a, b, _CMP_GE_OS);
}
inline v lt(v a, v b) {
    return _mm256_cmp_pd(a, b, _CMP_LT_OS);
}
inline v le(v a, v b) {
    return _mm256_cmp_pd(a, b, _CMP_LE_OS);
}
inline v and_v(v a, v b) {
    return _mm256_and_pd(a, b);
}
inline v or_v(v a, v b) {
    return _mm256_or_pd(a, b);
}
inline v andnot_v(v a, v b) {
    return _mm256_andnot_pd(a, b);
}
inline v select(v mask, v a, v b) {
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}
inline void fired_bits(v mask, unsigned char* out) {
    const int bits = _mm256_movemask_pd(mask);
    out[0] = static_cast<unsigned char>(bits & 1);
    out[1] = static_cast<unsigned char>((bits >> 1) & 1);
    out[2] = static_cast<unsigned char>((bits >> 2) & 1);
    out[3] = static_cast<unsigned char>((bits >> 3) & 1);
}

#include "estimation/screen_lanes.h"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__x86_64__)
// Eight lanes: the same body on AVX-512 (F and DQ), chosen at run time by the sampler.
// The arithmetic is the same IEEE operation lane by lane as on AVX2: vmaxpd and vminpd take
// their second operand on NaN and on equal zeros as maxpd and minpd do, the comparisons are
// the same ordered ones, no product and sum are fused; the comparisons' bit masks become
// vectors of all ones or zeros for the body's masks, and back for the selects.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif
namespace avx512 {

using v = __m512d;
constexpr std::size_t lanes = 8;

inline v splat(double x) {
    return _mm512_set1_pd(x);
}
inline v load(const double* p) {
    return _mm512_loadu_pd(p);
}
inline v add(v a, v b) {
    return _mm512_add_pd(a, b);
}
inline v sub(v a, v b) {
    return _mm512_sub_pd(a, b);
}
inline v mul(v a, v b) {
    return _mm512_mul_pd(a, b);
}
inline v max2v(v a, v b) {
    return _mm512_max_pd(a, b);
}
inline v min2v(v a, v b) {
    return _mm512_min_pd(a, b);
}
inline v lanes_of(__mmask8 m) {
    return _mm512_castsi512_pd(_mm512_movm_epi64(m));
}
inline __mmask8 mask_of(v m) {
    return _mm512_movepi64_mask(_mm512_castpd_si512(m));
}
inline v gt(v a, v b) {
    return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_GT_OS));
}
inline v ge(v a, v b) {
    return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_GE_OS));
}
inline v lt(v a, v b) {
    return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_LT_OS));
}
inline v le(v a, v b) {
    return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_LE_OS));
}
inline v and_v(v a, v b) {
    return _mm512_and_pd(a, b);
}
inline v or_v(v a, v b) {
    return _mm512_or_pd(a, b);
}
inline v andnot_v(v a, v b) {
    return _mm512_andnot_pd(a, b);
}
inline v select(v mask, v a, v b) {
    return _mm512_mask_blend_pd(mask_of(mask), b, a);
}
inline void fired_bits(v mask, unsigned char* out) {
    const unsigned bits = mask_of(mask);
    for (unsigned i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>((bits >> i) & 1);
}

#include "estimation/screen_lanes.h"

}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

}  // namespace

bool screen_has_avx2() {
    return platform::cpu_has_avx2();
}

void screen_sine_sse2(const interval& x1, const interval& x2, const double* t, const double* ylo,
                      const double* yhi, std::size_t n, unsigned char* fired) {
    sse2::screen_all(x1, x2, t, ylo, yhi, n, fired);
}

void screen_sine_avx2(const interval& x1, const interval& x2, const double* t, const double* ylo,
                      const double* yhi, std::size_t n, unsigned char* fired) {
    avx2::screen_all(x1, x2, t, ylo, yhi, n, fired);
}

bool screen_has_avx512() {
    return platform::cpu_has_avx512();
}

void screen_sine_avx512(const interval& x1, const interval& x2, const double* t, const double* ylo,
                        const double* yhi, std::size_t n, unsigned char* fired) {
#if defined(__x86_64__)
    avx512::screen_all(x1, x2, t, ylo, yhi, n, fired);
#else
    screen_sine(x1, x2, t, ylo, yhi, n, fired);
#endif
}

void screen_sine(const interval& x1, const interval& x2, const double* t, const double* ylo,
                 const double* yhi, std::size_t n, unsigned char* fired) {
    if (screen_has_avx2()) {
        avx2::screen_all(x1, x2, t, ylo, yhi, n, fired);
    } else {
        sse2::screen_all(x1, x2, t, ylo, yhi, n, fired);
    }
}

}  // namespace estimation_detail

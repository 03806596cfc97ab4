#include "box/relaxed_intersection.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Counts over the ends, two per SSE2 comparison; integer sums, so the order does not matter.

// How many of v[0..n) are below x (at or below x when `or_equal`).
template <bool or_equal>
std::size_t count_ends(const double* v, std::size_t n, double x) {
    const __m128d xx = _mm_set1_pd(x);
    const auto compare = [&xx](const double* p) {
        const __m128d a = _mm_loadu_pd(p);
        return _mm_castpd_si128(or_equal ? _mm_cmple_pd(a, xx) : _mm_cmplt_pd(a, xx));
    };
    __m128i c0 = _mm_setzero_si128(), c1 = _mm_setzero_si128();
    std::size_t m = 0;
    for (; m + 4 <= n; m += 4) {
        c0 = _mm_sub_epi64(c0, compare(v + m));
        c1 = _mm_sub_epi64(c1, compare(v + m + 2));
    }
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(c0, c1));
    std::size_t count = lanes[0] + lanes[1];
    for (; m < n; ++m) count += or_equal ? v[m] <= x : v[m] < x;
    return count;
}

std::size_t count_below(const double* v, std::size_t n, double x) {
    return count_ends<false>(v, n, x);
}
std::size_t count_at_or_below(const double* v, std::size_t n, double x) {
    return count_ends<true>(v, n, x);
}

// True when at least kk of v[0..n) (n >= 1) equal their smallest value (largest when `top`),
// which is then the kk-th smallest (largest) and is stored in `at`. False when a value is
// not a number (`ordered` tells), so that the selection decides as before. Taken two at a time, the
// extreme may come out as either zero when both signs are present; the callers treat a zero bound
// apart, and the counts do not tell the two apart.
bool extreme_held(const double* v, std::size_t n, std::size_t kk, bool top, double& at,
                  bool& ordered) {
    __m128d e0 = _mm_set1_pd(v[0]), e1 = e0;
    __m128d nan = _mm_setzero_pd();
    std::size_t m = 0;
    for (; m + 4 <= n; m += 4) {
        const __m128d a = _mm_loadu_pd(v + m);
        const __m128d b = _mm_loadu_pd(v + m + 2);
        nan = _mm_or_pd(nan, _mm_or_pd(_mm_cmpunord_pd(a, a), _mm_cmpunord_pd(b, b)));
        e0 = top ? _mm_max_pd(e0, a) : _mm_min_pd(e0, a);
        e1 = top ? _mm_max_pd(e1, b) : _mm_min_pd(e1, b);
    }
    alignas(16) double lanes[4];
    _mm_store_pd(lanes, e0);
    _mm_store_pd(lanes + 2, e1);
    double e = lanes[0];
    ordered = _mm_movemask_pd(nan) == 0;
    for (int l = 1; l < 4; ++l) e = top ? std::max(e, lanes[l]) : std::min(e, lanes[l]);
    for (; m < n; ++m) {
        ordered &= v[m] == v[m];
        e = top ? std::max(e, v[m]) : std::min(e, v[m]);
    }
    if (!ordered || e != e) return false;
    at = e;
    // Every value is at or beyond e, so those at e on the near side are those equal to it.
    const std::size_t equal = top ? n - count_below(v, n, e) : count_at_or_below(v, n, e);
    return equal >= kk;
}

// The r-th smallest (from 0) of src[0..n), r < n, none of them NaN; src is left as it is, a
// and b (n doubles each) are scratch. Each pass splits the values around the median of three
// of them into those below it, written from the front of a buffer, and those above, from
// its back, the comparisons deciding where a value goes rather than which code runs (a
// branch on them is mispredicted half the time); the values equal to it are not kept. A
// pass leaves at least that pivot out, and a few values or a long search end in
// std::nth_element. The value found is the r-th smallest whatever the order of the passes.
double select_nth(const double* src, std::size_t n, std::size_t r, double* a, double* b) {
    const double* v = src;
    for (int pass = 0; n > 32 && pass < 24; ++pass) {
        const double x = v[0], y = v[n / 2], z = v[n - 1];
        const double p = std::max(std::min(x, y), std::min(std::max(x, y), z));
        std::size_t lo = 0, hi = n;
        for (std::size_t m = 0; m < n; ++m) {
            const double e = v[m];
            // lo + (n - hi) <= m < n, so lo < hi: neither slot holds a value kept before.
            a[lo] = e;
            a[hi - 1] = e;
            lo += e < p;
            hi -= p < e;
        }
        if (r < lo) {
            n = lo;
        } else if (r < hi) {
            return p;
        } else {
            r -= hi;
            n -= hi;
            a += hi;
            b += hi;  // still n doubles past it
        }
        v = a;
        std::swap(a, b);
    }
    std::copy(v, v + n, a);
    std::nth_element(a, a + r, a + n);
    return a[r];
}

// The walk's bounds found by selection and counting, on copies in ws.selection (lower and
// upper keep their order): true with the result in out, false when a bound is zero (whose
// sign the walk settles) or the search takes more rounds than `rounds`. 1 < kk < n.
//
// With sl the n - kk + 1 largest lower ends and su as many smallest upper ends, both sorted,
// the walk's lower bound is the first sl[i] with at most i upper ends of su below it, and its
// upper bound the last su[j] with at least j + 1 ends of sl at or below it. Both counts grow
// with the index, so the first i is reached from i = 0 by i = (upper ends below sl[i]), and
// the last j from the largest by j = (lower ends at or below su[j]) - kk, each round skipping
// only indices that cannot qualify. sl[i] is the (kk - 1 + i)-th smallest lower end, su[j]
// the j-th smallest upper end; counted over all ends, "below sl[i]" is capped at n - kk + 1
// and "sl at or below su[j]" is the count over all lower ends less the kk - 1 smallest.
bool by_selection(std::size_t kk, const double* lower, const double* upper, std::size_t n,
                  relaxed_workspace& ws, interval& out) {
    // One round a bound: it settles the bounds held by at least kk equal ends (a minimum and
    // a count) and many others; further rounds cost more than the bucket counts that follow.
    constexpr int rounds = 1;
    const std::size_t deciding = n - kk + 1;
    if (ws.selection.size() < 2 * n) ws.selection.resize(2 * n);
    double* const lower_copy = ws.selection.data();
    double* const upper_copy = lower_copy + n;
    double a = 0;
    bool have_a = false;
    std::size_t i = 0;
    // The first round's selection is skipped when at least kk lower ends equal the smallest
    // (common once a box has shrunk: many copies then hold all of it); likewise for the upper
    // ends. Without a value that is not a number, the selections are branch-free passes
    // (reading lower and upper, using both halves of ws.selection as scratch); otherwise
    // std::nth_element on a copy, made only for a selection.
    double L = 0;
    bool ordered = false;
    bool selected = extreme_held(lower, n, kk, false, L, ordered);
    bool copied = false;
    for (int r = 0; r < rounds && !have_a; ++r) {
        if (!selected && ordered) {
            L = select_nth(lower, n, kk - 1 + i, lower_copy, upper_copy);
        } else if (!selected) {
            if (!copied) std::copy(lower, lower + n, lower_copy);
            copied = true;
            double* const at = lower_copy + (kk - 1 + i);
            std::nth_element(lower_copy, at, lower_copy + n);
            L = *at;
        }
        selected = false;
        if (L == 0) return false;
        const std::size_t below = count_below(upper, n, L);
        if (below <= i) {
            a = L;
            have_a = true;
        } else if (below >= deciding) {
            out = interval();  // no lower end qualifies: no point is covered kk times
            return true;
        } else {
            i = below;
        }
    }
    if (!have_a) return false;
    std::size_t j = deciding - 1;
    double U = 0;
    selected = extreme_held(upper, n, kk, true, U, ordered);
    copied = false;
    for (int r = 0; r < rounds; ++r) {
        if (!selected && ordered) {
            U = select_nth(upper, n, j, lower_copy, upper_copy);
        } else if (!selected) {
            if (!copied) std::copy(upper, upper + n, upper_copy);
            copied = true;
            double* const at = upper_copy + j;
            std::nth_element(upper_copy, at, upper_copy + n);
            U = *at;
        }
        selected = false;
        if (U == 0) return false;
        const std::size_t within = count_at_or_below(lower, n, U);
        if (within >= kk + j) {
            out = interval(a, U);
            return true;
        }
        if (within < kk) {
            out = interval();
            return true;
        }
        j = within - kk;
    }
    return false;
}

}  // namespace

namespace relaxed_detail {

// Lc(v) lower ends at or below v and Uc(v) upper ends below v: the walk's count just after the
// lower ends at v is Lc(v) - Uc(v), so its lower bound is the smallest lower end v with
// Lc(v) - Uc(v) >= k and its upper bound the largest upper end v with the same (the count
// before the first upper end at v; empty when there is none). The ends are put in buckets by
// (v - smallest) * scale, which is monotone in v under rounding, so a bucket's ends all lie
// between those of the buckets either side; a bucket can hold a qualifying end only when the
// counts before it plus its own lower ends reach k, and only such buckets are sorted and walked.
// Equal values are the same bits but for the sign of zero, so any exact search gives the
// walk's bounds when neither is zero.
bool by_buckets(std::size_t k, const double* lower, const double* upper, std::size_t n,
                relaxed_workspace& ws, interval& out) {
    double least = lower[0], most = upper[0];
    bool ordered = true;
    // Items whose ends are not numbers or come in the wrong order (never made by clipping a
    // well-formed item) take the walk.
    for (std::size_t i = 0; i < n; ++i) {
        ordered = ordered && lower[i] <= upper[i];
        least = std::min(least, lower[i]);
        most = std::max(most, upper[i]);
    }
    if (!ordered || !std::isfinite(most - least) || n > UINT32_MAX) return false;
    const std::size_t count = std::max<std::size_t>(1, n / 4);
    const double range = most - least;
    const double scale = range > 0 ? static_cast<double>(count) / range : 0.0;
    if (!std::isfinite(scale)) return false;
    const auto last = static_cast<std::int64_t>(count - 1);
    const auto bucket = [&](double v) {
        const auto b = static_cast<std::int64_t>((v - least) * scale);
        return static_cast<std::size_t>(b < last ? b : last);
    };
    // Offsets of each bucket's lower ends in sorted_lower (count + 1), then of its upper ends.
    ws.buckets.assign(2 * (count + 1), 0);
    std::uint32_t* const lo_at = ws.buckets.data();
    std::uint32_t* const up_at = lo_at + count + 1;
    for (std::size_t i = 0; i < n; ++i) {
        ++lo_at[bucket(lower[i]) + 1];
        ++up_at[bucket(upper[i]) + 1];
    }
    for (std::size_t b = 0; b < count; ++b) {
        lo_at[b + 1] += lo_at[b];
        up_at[b + 1] += up_at[b];
    }
    if (ws.selection.size() < 2 * n) ws.selection.resize(2 * n);
    double* const sorted_lower = ws.selection.data();
    double* const sorted_upper = sorted_lower + n;
    // Filled from each bucket's end, so that its offset comes back to its start.
    for (std::size_t i = n; i-- > 0;) {
        sorted_lower[--lo_at[bucket(lower[i]) + 1]] = lower[i];
        sorted_upper[--up_at[bucket(upper[i]) + 1]] = upper[i];
    }
    // After the fill lo_at[b + 1] is the start of bucket b; lo_at[b + 2] its end.
    const auto lo_begin = [&](std::size_t b) { return lo_at[b + 1]; };
    const auto lo_end = [&](std::size_t b) { return b + 1 < count ? lo_at[b + 2] : n; };
    const auto up_begin = [&](std::size_t b) { return up_at[b + 1]; };
    const auto up_end = [&](std::size_t b) { return b + 1 < count ? up_at[b + 2] : n; };
    // A bucket of one value (many copies clipped to an end of the target) is left as it is.
    const auto sort_run = [](double* from, double* to) {
        if (from == to || std::all_of(from, to, [&](double v) { return v == *from; })) return;
        std::sort(from, to);
    };
    const auto sort_bucket = [&](std::size_t b) {
        sort_run(sorted_lower + lo_begin(b), sorted_lower + lo_end(b));
        sort_run(sorted_upper + up_begin(b), sorted_upper + up_end(b));
    };
    // The lower bound: buckets from the smallest values up.
    double a = 0;
    bool have_a = false;
    for (std::size_t b = 0; b < count && !have_a; ++b) {
        const std::size_t below_lo = lo_begin(b), below_up = up_begin(b);
        const std::size_t in = lo_end(b) - below_lo;
        if (in == 0 || below_lo + in < k + below_up) continue;
        sort_bucket(b);
        const double* l = sorted_lower + below_lo;
        const double* u = sorted_upper + below_up;
        const std::size_t un = up_end(b) - below_up;
        std::size_t q = 0;
        for (std::size_t p = 0; p < in;) {
            const double v = l[p];
            std::size_t e = p + 1;
            while (e < in && l[e] == v) ++e;
            while (q < un && u[q] < v) ++q;
            if (below_lo + e >= k + below_up + q) {
                a = v;
                have_a = true;
                break;
            }
            p = e;
        }
    }
    if (!have_a) {
        out = interval();
        return true;
    }
    if (a == 0) return false;
    // The upper bound: buckets from the largest values down.
    for (std::size_t b = count; b-- > 0;) {
        const std::size_t below_up = up_begin(b), un = up_end(b) - below_up;
        const std::size_t through_lo = lo_end(b);
        if (un == 0 || through_lo < k + below_up) continue;
        sort_bucket(b);
        const std::size_t below_lo = lo_begin(b);
        const double* l = sorted_lower + below_lo;
        const double* u = sorted_upper + below_up;
        std::size_t q = through_lo - below_lo;  // lower ends of the bucket at or below v
        for (std::size_t e = un; e > 0;) {
            const double v = u[e - 1];
            std::size_t s = e - 1;
            while (s > 0 && u[s - 1] == v) --s;
            while (q > 0 && l[q - 1] > v) --q;
            if (below_lo + q >= k + below_up + s) {
                if (v == 0) return false;
                out = interval(a, v);
                return true;
            }
            e = s;
        }
    }
    out = interval();
    return true;
}

}  // namespace relaxed_detail

interval relaxed_sweep(int k, double* lower, double* upper, std::size_t n, relaxed_workspace& ws) {
    if (n == 0) return interval();
    if (k <= 1)
        return interval(*std::min_element(lower, lower + n), *std::max_element(upper, upper + n));
    const std::size_t kk = static_cast<std::size_t>(k);
    if (kk > n) return interval();
    if (kk == n) {
        // c reaches n only when every lower end comes before every upper end.
        const double l = *std::max_element(lower, lower + n);
        const double u = *std::min_element(upper, upper + n);
        return l <= u ? interval(l, u) : interval();
    }
    const std::size_t deciding = n - kk + 1;
    interval settled;
    if (by_selection(kk, lower, upper, n, ws, settled)) return settled;
    if (relaxed_detail::by_buckets(kk, lower, upper, n, ws, settled)) return settled;
    // The walk over the ends that can decide it.
    std::nth_element(lower, lower + (n - deciding), lower + n);
    std::sort(lower + (n - deciding), lower + n);
    std::nth_element(upper, upper + (deciding - 1), upper + n);
    std::sort(upper, upper + deciding);
    const double* sl = lower + (n - deciding);
    const double* su = upper;
    std::size_t i = 0, j = 0;
    long c = k - 1;
    bool have_lo = false, have_hi = false;
    double a = 0, b = 0;
    while (j < deciding) {
        if (i < deciding && sl[i] <= su[j]) {
            ++c;
            if (!have_lo && c >= k) {
                have_lo = true;
                a = sl[i];
            }
            ++i;
        } else {
            --c;
            if (c >= k - 1) {
                have_hi = true;
                b = su[j];
            } else if (i == deciding) {
                break;  // every lower end is in: c only decreases from here on
            }
            ++j;
        }
    }
    // Lower ends after the last deciding upper end cannot qualify: c stays below k there.
    if (!have_hi) return interval();
    return interval(a, b);
}

namespace {

template <class Item>
void clip_into(const interval& x, std::size_t n, Item item, relaxed_workspace& ws) {
    ws.lower.clear();
    ws.upper.clear();
    if (x.empty) return;
    for (std::size_t j = 0; j < n; ++j) {
        const interval c = intersect(item(j), x);
        if (c.empty) continue;
        ws.lower.push_back(c.inf);
        ws.upper.push_back(c.sup);
    }
}

}  // namespace

void relaxed_intersection(interval& target, int k, std::span<const interval> items,
                          relaxed_workspace& ws) {
    clip_into(
        target, items.size(), [&](std::size_t j) -> const interval& { return items[j]; }, ws);
    target = relaxed_sweep(k, ws.lower.data(), ws.upper.data(), ws.lower.size(), ws);
}

void relaxed_intersection(box& target, int k, std::span<const box> boxes, relaxed_workspace& ws) {
    for (int i = 1; i <= target.dim(); ++i) {
        clip_into(
            target[i], boxes.size(), [&](std::size_t j) -> const interval& { return boxes[j][i]; },
            ws);
        target[i] = relaxed_sweep(k, ws.lower.data(), ws.upper.data(), ws.lower.size(), ws);
    }
}

void relaxed_intersection(interval& target, int k, const std::vector<interval>& items) {
    relaxed_workspace ws;
    relaxed_intersection(target, k, std::span<const interval>(items), ws);
}

void relaxed_intersection(box& target, int k, const std::vector<box>& boxes) {
    relaxed_workspace ws;
    relaxed_intersection(target, k, std::span<const box>(boxes), ws);
}

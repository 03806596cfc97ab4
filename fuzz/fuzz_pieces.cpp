// The pieces of a paving made from arbitrary bytes: boxes of sizes 1/64 to 2 on a lattice of
// 1/16, some moved by an ulp or about a seam (so that many share edges and corners, or nearly),
// up to 400 of them. The pieces found on 1 to 8 threads are the same, and are those of every
// pair tested: two boxes join when each side of one, moved outward by the seam, reaches the
// facing side of the other.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "results/summary.h"

namespace {

double up(double v, int n) {
    for (; n > 0; --n) v = std::nextafter(v, INFINITY);
    for (; n < 0; ++n) v = std::nextafter(v, -INFINITY);
    return v;
}

std::uint32_t root(std::vector<std::uint32_t>& parent, std::uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::fail;
    fuzz::input in(data, size);
    results::paving p;
    constexpr int seam = results::seam_ulps;
    const int nudges[] = {1, seam / 2, seam - 1, seam, seam + 1, 2 * seam};
    while (!in.done() && p.size() < 400) {
        const int x_at = in.in_range(-40, 40), y_at = in.in_range(-40, 40);
        const std::uint8_t shape = in.byte();
        const std::uint8_t nudge = in.byte();
        const double side = std::ldexp(1.0, (shape & 7) - 6);
        double x = x_at / 16.0, y = y_at / 16.0;
        if (nudge & 1) x = up(x, nudges[(nudge >> 1) % 6]);
        if (nudge & 16) y = up(y, -nudges[(nudge >> 5) % 6]);
        p.add(x, x + side, y, y + side * ((shape & 8) != 0 ? 0.5 : 1.0));
    }
    const std::vector<std::uint32_t> labels = results::detail::piece_labels(p, 1);
    for (const std::size_t parts : {3, 8}) {
        if (results::detail::piece_labels(p, parts) != labels)
            fail("pieces differ with the threads", std::to_string(parts));
    }
    const auto reach = [](double lo, double hi) { return lo <= hi || up(lo, -seam) <= hi; };
    const std::size_t n = p.size();
    std::vector<std::uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::uint32_t{0});
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
            if (reach(p.p1_lo[j], p.p1_hi[i]) && reach(p.p1_lo[i], p.p1_hi[j]) &&
                reach(p.p2_lo[j], p.p2_hi[i]) && reach(p.p2_lo[i], p.p2_hi[j]))
                parent[root(parent, i)] = root(parent, j);
        }
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
            if ((labels[i] == labels[j]) != (root(parent, i) == root(parent, j)))
                fail("pieces differ from every pair's",
                     std::to_string(i) + " " + std::to_string(j));
        }
    }
    return 0;
}

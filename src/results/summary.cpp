#include "results/summary.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace results {

namespace {

// Union-find with path halving and union by size.
class disjoint_sets {
  public:
    explicit disjoint_sets(std::size_t n) : parent_(n), size_(n, 1) {
        std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
    }
    std::uint32_t find(std::uint32_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void unite(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

  private:
    std::vector<std::uint32_t> parent_, size_;
};

// The boxes are sorted into levels by their larger side: a box of level e has both sides at
// most 2^e, and its lower corner is registered in the cell of side 2^e that holds it. A box that
// touches a box of level e >= its own then has that box's corner in one of the cells from one
// below its own lower corner's cell to its upper corner's cell, in each direction (at most 3
// x 3 cells). Cells are computed by scaling by a power of two and taking the floor, which never
// reverses the order of two coordinates, so rounding cannot hide a touching pair.
constexpr std::int64_t cell_limit = std::int64_t{1} << 60;

std::int64_t cell_of(double v, int level) {
    const double c = std::floor(std::ldexp(v, -level));
    if (c <= -static_cast<double>(cell_limit)) return -cell_limit;
    if (c >= static_cast<double>(cell_limit)) return cell_limit;
    return static_cast<std::int64_t>(c);
}

// The boxes of one level by the cell of their lower corner: an open-addressing table from cell
// to a run of box indices (ascending).
class level_grid {
  public:
    level_grid(const paving& b, int level, const std::vector<std::uint32_t>& members)
        : level_(level) {
        std::size_t slots = 16;
        while (slots < 2 * members.size()) slots *= 2;
        mask_ = slots - 1;
        cells_.assign(slots, cell{});
        std::vector<std::size_t> slot_of(members.size());
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::uint32_t i = members[k];
            const std::size_t s = claim(cell_of(b.p1_lo[i], level), cell_of(b.p2_lo[i], level));
            ++cells_[s].count;
            slot_of[k] = s;
        }
        std::uint32_t start = 0;
        for (cell& c : cells_) {
            c.start = start;
            start += c.count;
            c.count = 0;
        }
        ids_.resize(members.size());
        for (std::size_t k = 0; k < members.size(); ++k) {
            cell& c = cells_[slot_of[k]];
            ids_[c.start + c.count++] = members[k];
        }
    }

    int level() const { return level_; }

    // Calls f(j) for every box j registered in cell (x, y).
    template <class F>
    void for_each_in(std::int64_t x, std::int64_t y, F&& f) const {
        for (std::size_t s = hash(x, y) & mask_;; s = (s + 1) & mask_) {
            const cell& c = cells_[s];
            if (!c.used) return;
            if (c.x == x && c.y == y) {
                for (std::uint32_t k = c.start; k < c.start + c.count; ++k) f(ids_[k]);
                return;
            }
        }
    }

  private:
    struct cell {
        std::int64_t x = 0, y = 0;
        std::uint32_t start = 0, count = 0;
        bool used = false;
    };

    static std::size_t hash(std::int64_t x, std::int64_t y) {
        std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                          static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }

    std::size_t claim(std::int64_t x, std::int64_t y) {
        for (std::size_t s = hash(x, y) & mask_;; s = (s + 1) & mask_) {
            cell& c = cells_[s];
            if (!c.used) {
                c.used = true;
                c.x = x;
                c.y = y;
                return s;
            }
            if (c.x == x && c.y == y) return s;
        }
    }

    int level_;
    std::size_t mask_ = 0;
    std::vector<cell> cells_;
    std::vector<std::uint32_t> ids_;
};

void check(const paving& b) {
    if (b.p1_hi.size() != b.size() || b.p2_lo.size() != b.size() || b.p2_hi.size() != b.size() ||
        b.status.size() != b.size()) {
        throw std::invalid_argument("paving columns of different lengths");
    }
    if (b.size() >= UINT32_MAX) throw std::invalid_argument("paving of more than 2^32 - 1 boxes");
    for (std::size_t i = 0; i < b.size(); ++i) {
        const bool ok = std::isfinite(b.p1_lo[i]) && std::isfinite(b.p1_hi[i]) &&
                        std::isfinite(b.p2_lo[i]) && std::isfinite(b.p2_hi[i]) &&
                        b.p1_lo[i] <= b.p1_hi[i] && b.p2_lo[i] <= b.p2_hi[i];
        if (!ok) {
            throw std::invalid_argument("box " + std::to_string(i) +
                                        " of the paving is not a finite box with lo <= hi");
        }
    }
}

// The root of every box's component.
std::vector<std::uint32_t> component_roots(const paving& b) {
    const std::size_t n = b.size();
    // Level of every box: the exponent e with max side < 2^e (frexp); boxes of zero size take
    // the smallest level present.
    std::vector<int> level(n);
    int min_level = INT_MAX;
    for (std::size_t i = 0; i < n; ++i) {
        const double side = std::max(b.p1_hi[i] - b.p1_lo[i], b.p2_hi[i] - b.p2_lo[i]);
        int e = INT_MIN;
        if (side > 0) {
            std::frexp(side, &e);
            min_level = std::min(min_level, e);
        }
        level[i] = e;
    }
    if (min_level == INT_MAX) min_level = 0;
    std::vector<int> levels;
    for (int& e : level) {
        if (e == INT_MIN) e = min_level;
        if (std::find(levels.begin(), levels.end(), e) == levels.end()) levels.push_back(e);
    }
    std::sort(levels.begin(), levels.end());

    std::vector<level_grid> grids;
    {
        std::vector<std::vector<std::uint32_t>> members(levels.size());
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto at = std::lower_bound(levels.begin(), levels.end(), level[i]);
            members[static_cast<std::size_t>(at - levels.begin())].push_back(i);
        }
        grids.reserve(levels.size());
        for (std::size_t l = 0; l < levels.size(); ++l) grids.emplace_back(b, levels[l], members[l]);
    }

    disjoint_sets sets(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double a1 = b.p1_lo[i], b1 = b.p1_hi[i], a2 = b.p2_lo[i], b2 = b.p2_hi[i];
        for (const level_grid& g : grids) {
            if (g.level() < level[i]) continue;
            const bool same = g.level() == level[i];
            const std::int64_t x0 = cell_of(a1, g.level()) - 1, x1 = cell_of(b1, g.level());
            const std::int64_t y0 = cell_of(a2, g.level()) - 1, y1 = cell_of(b2, g.level());
            for (std::int64_t x = x0; x <= x1; ++x) {
                for (std::int64_t y = y0; y <= y1; ++y) {
                    g.for_each_in(x, y, [&](std::uint32_t j) {
                        if (same && j <= i) return;
                        if (b.p1_lo[j] <= b1 && a1 <= b.p1_hi[j] && b.p2_lo[j] <= b2 &&
                            a2 <= b.p2_hi[j]) {
                            sets.unite(i, j);
                        }
                    });
                }
            }
        }
    }
    std::vector<std::uint32_t> roots(n);
    for (std::uint32_t i = 0; i < n; ++i) roots[i] = sets.find(i);
    return roots;
}

double box_area(const paving& b, std::size_t i) {
    return (b.p1_hi[i] - b.p1_lo[i]) * (b.p2_hi[i] - b.p2_lo[i]);
}

void extend(rect& h, const rect& r) {
    h.p1_lo = std::min(h.p1_lo, r.p1_lo);
    h.p1_hi = std::max(h.p1_hi, r.p1_hi);
    h.p2_lo = std::min(h.p2_lo, r.p2_lo);
    h.p2_hi = std::max(h.p2_hi, r.p2_hi);
}

// The pieces in their order and the piece of every box.
void pieces_of(const paving& b, std::vector<piece>& pieces, std::vector<std::uint32_t>& labels) {
    const std::size_t n = b.size();
    const std::vector<std::uint32_t> roots = component_roots(b);
    constexpr std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> index_of_root(n, none);
    std::vector<std::uint32_t> first;  // lowest box index of each piece
    labels.assign(n, 0);
    pieces.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t& k = index_of_root[roots[i]];
        if (k == none) {
            k = static_cast<std::uint32_t>(pieces.size());
            pieces.push_back({b.box(i), 0, 0});
            first.push_back(i);
        }
        piece& p = pieces[k];
        extend(p.hull, b.box(i));
        p.area += box_area(b, i);
        ++p.boxes;
        labels[i] = k;
    }
    // Pieces were numbered by their lowest box index; sort into the documented order.
    std::vector<std::uint32_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        if (pieces[x].area != pieces[y].area) return pieces[x].area > pieces[y].area;
        if (pieces[x].boxes != pieces[y].boxes) return pieces[x].boxes > pieces[y].boxes;
        return first[x] < first[y];
    });
    std::vector<std::uint32_t> rank(pieces.size());
    std::vector<piece> sorted;
    sorted.reserve(pieces.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
        sorted.push_back(pieces[order[r]]);
    }
    pieces = std::move(sorted);
    for (std::uint32_t& l : labels) l = rank[l];
}

}  // namespace

summary summarize(const paving& b) {
    check(b);
    summary s;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double a = box_area(b, i);
        s.area += a;
        if (b.status[i] == box_status::inside) s.inside_area += a;
        if (s.empty) {
            s.hull = b.box(i);
            s.empty = false;
        } else {
            extend(s.hull, b.box(i));
        }
    }
    std::vector<std::uint32_t> labels;
    pieces_of(b, s.pieces, labels);
    return s;
}

summary summarize(const samples& points) {
    summary s;
    s.pieces_computed = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const rect r{points.p1[i], points.p1[i], points.p2[i], points.p2[i]};
        if (s.empty) {
            s.hull = r;
            s.empty = false;
        } else {
            extend(s.hull, r);
        }
    }
    return s;
}

summary summarize(const estimation_result& r) {
    return r.settings.method == method::sivia ? summarize(r.boxes) : summarize(r.samples);
}

std::vector<std::uint32_t> piece_labels(const paving& b) {
    check(b);
    std::vector<piece> pieces;
    std::vector<std::uint32_t> labels;
    pieces_of(b, pieces, labels);
    return labels;
}

}  // namespace results

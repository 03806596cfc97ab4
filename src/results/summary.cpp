#include "results/summary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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

// v scaled by 2^-level: a product by that power of two where it is a normal double (the same
// correctly rounded v * 2^-level as ldexp gives, without its call), else ldexp.
struct cell_scale {
    int level;
    double factor;
    explicit cell_scale(int l)
        : level(l), factor(l >= -1023 && l <= 1022 ? std::ldexp(1.0, -l) : 0.0) {}
    double operator()(double v) const { return factor != 0 ? v * factor : std::ldexp(v, -level); }
};

std::int64_t cell_of(double v, const cell_scale& scale) {
    const double x = scale(v);
    constexpr auto limit = static_cast<double>(cell_limit);
    if (!(x > -limit)) return -cell_limit;
    if (x >= limit) return cell_limit;
    // The floor of x without a call: its truncation, one less for a negative x with a fraction.
    auto c = static_cast<std::int64_t>(x);
    if (static_cast<double>(c) > x) --c;
    return c;
}

// Calls f(part) for every part in [0, parts), each on a thread of its own (part 0 on this one),
// and waits for them; the first exception is then rethrown.
template <class F>
void on_threads(std::size_t parts, F&& f) {
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto run = [&](std::size_t part) {
        try {
            f(part);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            run(part);  // no thread to be had
        }
    }
    run(0);
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

// The threads a large paving's pieces are found on (the pieces do not depend on them).
std::size_t thread_parts(std::size_t boxes) {
    if (boxes < (std::size_t{1} << 16)) return 1;
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// The boxes of one level by the cell of their lower corner: an open-addressing table from cell
// to a run of boxes, the runs held one after the other with the boxes' bounds beside their
// indices so that the pair tests read memory in order.
struct grid_box {
    double p1_lo, p1_hi, p2_lo, p2_hi;
    std::uint32_t id;
};

// The double `steps` doubles above v (below for negative steps), within the finite doubles:
// the doubles in order are the integers of their sign and magnitude bits read as a signed
// count from 0 (both zeros at 0). Without branches: signs of the coordinates of a paving
// around 0 are no pattern a branch predictor can follow.
double step_doubles(double v, std::int64_t steps) {
    constexpr std::int64_t top = 0x7FEFFFFFFFFFFFFF;  // the bits of the largest finite double
    constexpr std::int64_t magnitude = 0x7FFFFFFFFFFFFFFF;
    const auto bits = std::bit_cast<std::int64_t>(v);
    std::int64_t negative = bits >> 63;  // all ones for a negative sign
    std::int64_t n = ((bits ^ (negative & magnitude)) - negative) + steps;
    n = std::clamp(n, -top, top);
    negative = n >> 63;
    return std::bit_cast<double>((n + negative) ^ (negative & magnitude));
}

// Box i widened by half the seam on each side: two widened boxes touch exactly when the boxes
// are at most seam_ulps apart.
grid_box widened_box(const paving& b, std::uint32_t i) {
    constexpr std::int64_t half = seam_ulps / 2;
    return {step_doubles(b.p1_lo[i], -half), step_doubles(b.p1_hi[i], half),
            step_doubles(b.p2_lo[i], -half), step_doubles(b.p2_hi[i], half), i};
}

inline bool touch(const grid_box& a, double p1_lo, double p1_hi, double p2_lo, double p2_hi) {
    return a.p1_lo <= p1_hi && p1_lo <= a.p1_hi && a.p2_lo <= p2_hi && p2_lo <= a.p2_hi;
}

class level_grid {
  public:
    struct cell {
        std::int64_t x = 0, y = 0;
        std::uint32_t start = 0, count = 0;  // count 0: a free slot
    };

    // The cells are found on `parts` threads.
    level_grid(const paving& b, int level, const std::vector<std::uint32_t>& members,
               std::size_t parts)
        : level_(level), scale_(level) {
        std::vector<std::int64_t> xs(members.size()), ys(members.size());
        std::vector<std::array<std::int64_t, 4>> hulls(
            parts, {cell_limit, -cell_limit, cell_limit, -cell_limit});
        on_threads(parts, [&](std::size_t part) {
            std::array<std::int64_t, 4>& h = hulls[part];
            const std::size_t end = members.size() * (part + 1) / parts;
            for (std::size_t k = members.size() * part / parts; k < end; ++k) {
                const grid_box w = widened_box(b, members[k]);
                xs[k] = cell_of(w.p1_lo, scale_);
                ys[k] = cell_of(w.p2_lo, scale_);
                h[0] = std::min(h[0], xs[k]);
                h[1] = std::max(h[1], xs[k]);
                h[2] = std::min(h[2], ys[k]);
                h[3] = std::max(h[3], ys[k]);
            }
        });
        std::int64_t x0 = cell_limit, x1 = -cell_limit, y0 = cell_limit, y1 = -cell_limit;
        for (const std::array<std::int64_t, 4>& h : hulls) {
            x0 = std::min(x0, h[0]);
            x1 = std::max(x1, h[1]);
            y0 = std::min(y0, h[2]);
            y1 = std::max(y1, h[3]);
        }
        boxes_.resize(members.size());
        // A dense table of the cells when the boxes fill their hull well enough, else a hash
        // table of the occupied cells.
        const std::int64_t limit = 4 * static_cast<std::int64_t>(members.size()) + 4096;
        if (!members.empty() && x1 - x0 < limit && y1 - y0 < limit &&
            (x1 - x0 + 1) * (y1 - y0 + 1) <= limit) {
            dense_ = true;
            x0_ = x0;
            y0_ = y0;
            wx_ = x1 - x0 + 1;
            wy_ = y1 - y0 + 1;
            offsets_.assign(static_cast<std::size_t>(wx_ * wy_) + 1, 0);
            std::vector<std::uint32_t> index(members.size());
            for (std::size_t k = 0; k < members.size(); ++k) {
                index[k] = static_cast<std::uint32_t>((xs[k] - x0) * wy_ + (ys[k] - y0));
                ++offsets_[index[k] + 1];
            }
            for (std::size_t c = 1; c < offsets_.size(); ++c) offsets_[c] += offsets_[c - 1];
            std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
            for (std::size_t k = 0; k < members.size(); ++k) {
                const std::uint32_t i = members[k];
                boxes_[fill[index[k]]++] = widened_box(b, i);
            }
            return;
        }
        resize(64);
        for (std::size_t k = 0; k < members.size(); ++k) ++claim(xs[k], ys[k]).count;
        // Runs in the order of the cells (x, then y), so that a sweep over the cells in that
        // order finds its neighbours' runs close by.
        for (std::size_t s = 0; s < cells_.size(); ++s) {
            if (cells_[s].count != 0) order_.push_back(static_cast<std::uint32_t>(s));
        }
        std::sort(order_.begin(), order_.end(), [&](std::uint32_t p, std::uint32_t q) {
            return cells_[p].x != cells_[q].x ? cells_[p].x < cells_[q].x
                                              : cells_[p].y < cells_[q].y;
        });
        std::uint32_t start = 0;
        std::vector<std::uint32_t> fill(cells_.size());
        for (const std::uint32_t s : order_) {
            cells_[s].start = start;
            fill[s] = start;
            start += cells_[s].count;
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t s = slot(xs[k], ys[k]);
            const std::uint32_t i = members[k];
            boxes_[fill[s]++] = widened_box(b, i);
        }
    }

    int level() const { return level_; }
    const cell_scale& scale() const { return scale_; }
    // Calls f(cell) for every cell holding boxes, in the order of their runs.
    template <class F>
    void for_each_cell(F&& f) const {
        if (dense_) {
            for (std::int64_t x = 0; x < wx_; ++x) {
                for (std::int64_t y = 0; y < wy_; ++y) {
                    const std::size_t c = static_cast<std::size_t>(x * wy_ + y);
                    if (offsets_[c + 1] != offsets_[c]) {
                        f(cell{x0_ + x, y0_ + y, offsets_[c], offsets_[c + 1] - offsets_[c]});
                    }
                }
            }
            return;
        }
        for (const std::uint32_t s : order_) f(cells_[s]);
    }
    const grid_box* run(const cell& c) const { return boxes_.data() + c.start; }

    // The cell (x, y); count 0 when no box lies there.
    cell find(std::int64_t x, std::int64_t y) const {
        if (dense_) {
            if (x < x0_ || y < y0_ || x - x0_ >= wx_ || y - y0_ >= wy_) return {};
            const std::size_t c = static_cast<std::size_t>((x - x0_) * wy_ + (y - y0_));
            return {x, y, offsets_[c], offsets_[c + 1] - offsets_[c]};
        }
        if (cells_.empty()) return {};
        const cell& c = cells_[slot(x, y)];
        return c.count == 0 ? cell{} : c;
    }

  private:
    static std::size_t hash(std::int64_t x, std::int64_t y) {
        std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                          static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }

    // The slot of (x, y): its own, or the free one where it would go.
    std::size_t slot(std::int64_t x, std::int64_t y) const {
        for (std::size_t s = hash(x, y) & mask_;; s = (s + 1) & mask_) {
            const cell& c = cells_[s];
            if (c.count == 0 || (c.x == x && c.y == y)) return s;
        }
    }

    cell& claim(std::int64_t x, std::int64_t y) {
        std::size_t s = slot(x, y);
        if (cells_[s].count == 0) {
            if (2 * (used_ + 1) > cells_.size()) {
                resize(2 * cells_.size());
                s = slot(x, y);
            }
            cells_[s].x = x;
            cells_[s].y = y;
            ++used_;
        }
        return cells_[s];
    }

    void resize(std::size_t slots) {
        std::vector<cell> old = std::move(cells_);
        cells_.assign(slots, cell{});
        mask_ = slots - 1;
        for (const cell& c : old) {
            if (c.count != 0) cells_[slot(c.x, c.y)] = c;
        }
    }

    int level_;
    cell_scale scale_;
    bool dense_ = false;
    std::int64_t x0_ = 0, y0_ = 0, wx_ = 0, wy_ = 0;
    std::vector<std::uint32_t>
        offsets_;  // dense: the run of cell c is [offsets_[c], offsets_[c+1])
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
    std::vector<cell> cells_;
    std::vector<std::uint32_t> order_;  // occupied slots, in the order of their runs
    std::vector<grid_box> boxes_;
};

void check(const paving& b) {
    if (b.p1_hi.size() != b.size() || b.p2_lo.size() != b.size() || b.p2_hi.size() != b.size() ||
        b.status.size() != b.size()) {
        throw std::invalid_argument("paving columns of different lengths");
    }
    if (b.dimension < 2 || b.dimension > max_parameters)
        throw std::invalid_argument("paving of " + std::to_string(b.dimension) + " parameters");
    for (int k = 3; k <= b.dimension; ++k) {
        const std::size_t j = static_cast<std::size_t>(k - 3);
        if (b.more_lo[j].size() != b.size() || b.more_hi[j].size() != b.size())
            throw std::invalid_argument("paving columns of different lengths");
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (!(std::isfinite(b.more_lo[j][i]) && std::isfinite(b.more_hi[j][i]) &&
                  b.more_lo[j][i] <= b.more_hi[j][i]))
                throw std::invalid_argument("box " + std::to_string(i) +
                                            " of the paving is not a finite box with lo <= hi");
        }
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

// The level of every box: the exponent e with max side < 2^e (frexp); boxes of zero size take
// the smallest level present. `levels`: the levels present, in increasing order.
std::vector<int> box_levels(const paving& b, std::vector<int>& levels, std::size_t parts) {
    const std::size_t n = b.size();
    std::vector<int> level(n);
    std::vector<int> lowest(parts, INT_MAX);
    on_threads(parts, [&](std::size_t part) {
        const std::size_t end = n * (part + 1) / parts;
        for (std::size_t i = n * part / parts; i < end; ++i) {
            const grid_box w = widened_box(b, static_cast<std::uint32_t>(i));
            const double side = std::max(w.p1_hi - w.p1_lo, w.p2_hi - w.p2_lo);
            int e = INT_MIN;
            if (side > 0) {
                std::frexp(side, &e);
                lowest[part] = std::min(lowest[part], e);
            }
            level[i] = e;
        }
    });
    int min_level = *std::min_element(lowest.begin(), lowest.end());
    if (min_level == INT_MAX) min_level = 0;
    levels.clear();
    int last = INT_MIN;
    for (int& e : level) {
        if (e == INT_MIN) e = min_level;
        if (e == last) continue;
        last = e;
        if (std::find(levels.begin(), levels.end(), e) == levels.end()) levels.push_back(e);
    }
    std::sort(levels.begin(), levels.end());
    return level;
}

// One grid per level present, of the boxes of that level.
std::vector<level_grid> level_grids(const paving& b, const std::vector<int>& levels,
                                    const std::vector<int>& level, std::size_t parts) {
    std::vector<std::vector<std::uint32_t>> members(levels.size());
    for (std::uint32_t i = 0; i < b.size(); ++i) {
        const auto at = std::lower_bound(levels.begin(), levels.end(), level[i]);
        members[static_cast<std::size_t>(at - levels.begin())].push_back(i);
    }
    std::vector<level_grid> grids;
    grids.reserve(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l)
        grids.emplace_back(b, levels[l], members[l], parts);
    return grids;
}

// Unites the boxes of cell c with those they touch in the cell dx, dy away.
void unite_neighbour(const level_grid& g, const level_grid::cell& c, std::int64_t dx,
                     std::int64_t dy, disjoint_sets& sets) {
    const level_grid::cell o = g.find(c.x + dx, c.y + dy);
    if (o.count == 0) return;
    const grid_box* run = g.run(c);
    const grid_box* other = g.run(o);
    for (std::uint32_t k = 0; k < c.count; ++k) {
        const grid_box& a = run[k];
        for (std::uint32_t l = 0; l < o.count; ++l) {
            if (touch(other[l], a.p1_lo, a.p1_hi, a.p2_lo, a.p2_hi)) sets.unite(a.id, other[l].id);
        }
    }
}

// Unites the boxes of cell c with those they touch in its three neighbours in the next column.
void unite_next_column(const level_grid& g, const level_grid::cell& c, disjoint_sets& sets) {
    for (const std::int64_t dy : {-1, 0, 1}) unite_neighbour(g, c, 1, dy, sets);
}

// Unites the boxes of cell c that touch, and those that touch the boxes of its neighbour above;
// with next_column, also those of its three neighbours in the next column (the other
// neighbours see it from their side).
void unite_cell(const level_grid& g, const level_grid::cell& c, bool next_column,
                disjoint_sets& sets) {
    const grid_box* run = g.run(c);
    for (std::uint32_t k = 0; k < c.count; ++k) {
        const grid_box& a = run[k];
        for (std::uint32_t l = k + 1; l < c.count; ++l) {
            if (touch(run[l], a.p1_lo, a.p1_hi, a.p2_lo, a.p2_hi)) sets.unite(a.id, run[l].id);
        }
    }
    unite_neighbour(g, c, 0, 1, sets);
    if (next_column) unite_next_column(g, c, sets);
}

// Unites the touching boxes of one level, each cell against itself and its neighbours above
// and to the right. On several threads the cells are cut into parts of whole columns, each
// part's own pairs united on a thread of its own (a box lies in one cell, so the parts unite
// boxes apart, and no set holds boxes of two parts meanwhile); the pairs across two parts' seam
// are united after. The sets come out the same either way.
void unite_within(const level_grid& g, disjoint_sets& sets, std::size_t parts) {
    if (parts <= 1) {
        g.for_each_cell([&](const level_grid::cell& c) { unite_cell(g, c, true, sets); });
        return;
    }
    std::vector<level_grid::cell> cells;
    std::size_t boxes = 0;
    g.for_each_cell([&](const level_grid::cell& c) {
        cells.push_back(c);
        boxes += c.count;
    });
    // Parts of about as many boxes each, starting at a new column.
    std::vector<std::size_t> starts{0};
    std::size_t held = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0 && cells[i].x != cells[i - 1].x && held * parts >= boxes * starts.size())
            starts.push_back(i);
        held += cells[i].count;
    }
    starts.push_back(cells.size());
    const std::size_t count = starts.size() - 1;
    // The last column of a part but the last: its neighbours to the right lie in the next part.
    const auto seam = [&](std::size_t part, std::size_t i) {
        return part + 1 < count && cells[i].x == cells[starts[part + 1] - 1].x;
    };
    on_threads(count, [&](std::size_t part) {
        for (std::size_t i = starts[part]; i < starts[part + 1]; ++i)
            unite_cell(g, cells[i], !seam(part, i), sets);
    });
    for (std::size_t part = 0; part + 1 < count; ++part) {
        for (std::size_t i = starts[part + 1]; i-- > starts[part] && seam(part, i);) {
            // Only the neighbours in the next column: the rest was united above.
            unite_next_column(g, cells[i], sets);
        }
    }
}

// Unites box i with the boxes it touches in the coarser grid g, in the cells where their lower
// corners can lie.
void unite_coarser(const paving& b, std::uint32_t i, const level_grid& g, disjoint_sets& sets) {
    const grid_box w = widened_box(b, i);
    const double a1 = w.p1_lo, b1 = w.p1_hi, a2 = w.p2_lo, b2 = w.p2_hi;
    const std::int64_t x0 = cell_of(a1, g.scale()) - 1, x1 = cell_of(b1, g.scale());
    const std::int64_t y0 = cell_of(a2, g.scale()) - 1, y1 = cell_of(b2, g.scale());
    for (std::int64_t x = x0; x <= x1; ++x) {
        for (std::int64_t y = y0; y <= y1; ++y) {
            const level_grid::cell c = g.find(x, y);
            if (c.count == 0) continue;
            const grid_box* run = g.run(c);
            for (std::uint32_t l = 0; l < c.count; ++l) {
                if (touch(run[l], a1, b1, a2, b2)) sets.unite(i, run[l].id);
            }
        }
    }
}

// The same for a paving of more than two parameters: a sweep along p1 over the boxes widened
// by half the seam in every coordinate, each box tested against those still open along p1 (at
// most a slab of the paving) in every coordinate.
std::vector<std::uint32_t> component_roots_n(const paving& b) {
    const std::size_t n = b.size();
    const auto d = static_cast<std::size_t>(b.dimension);
    constexpr std::int64_t half = seam_ulps / 2;
    // Widened bounds, box by box: lo of every coordinate, then hi.
    std::vector<double> w(2 * d * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < d; ++k) {
            w[2 * d * i + k] = step_doubles(b.lo(static_cast<int>(k) + 1)[i], -half);
            w[2 * d * i + d + k] = step_doubles(b.hi(static_cast<int>(k) + 1)[i], half);
        }
    }
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const double a = w[2 * d * x], c = w[2 * d * y];
        return a != c ? a < c : x < y;
    });
    disjoint_sets sets(n);
    std::vector<std::uint32_t> open;
    for (const std::uint32_t i : order) {
        const double* bi = w.data() + 2 * d * i;
        // Boxes that end along p1 before this one starts touch no later box either.
        std::erase_if(open, [&](std::uint32_t j) { return w[2 * d * j + d] < bi[0]; });
        for (const std::uint32_t j : open) {
            const double* bj = w.data() + 2 * d * j;
            bool touching = true;
            for (std::size_t k = 1; k < d && touching; ++k)
                touching = bj[k] <= bi[d + k] && bi[k] <= bj[d + k];
            if (touching) sets.unite(i, j);
        }
        open.push_back(i);
    }
    std::vector<std::uint32_t> roots(n);
    for (std::uint32_t i = 0; i < n; ++i) roots[i] = sets.find(i);
    return roots;
}

// The root of every box's component: the components of the widened boxes (widened_box)
// touching.
std::vector<std::uint32_t> component_roots(const paving& b, std::size_t parts) {
    if (b.dimension > 2) return component_roots_n(b);
    const std::size_t n = b.size();
    std::vector<int> levels;
    const std::vector<int> level = box_levels(b, levels, parts);
    const std::vector<level_grid> grids = level_grids(b, levels, level, parts);
    disjoint_sets sets(n);
    for (const level_grid& g : grids) unite_within(g, sets, parts);
    // A box against the boxes of every coarser level.
    for (std::uint32_t i = 0; i < n; ++i) {
        for (const level_grid& g : grids) {
            if (g.level() > level[i]) unite_coarser(b, i, g, sets);
        }
    }
    std::vector<std::uint32_t> roots(n);
    for (std::uint32_t i = 0; i < n; ++i) roots[i] = sets.find(i);
    return roots;
}

// The paving's columns of every parameter, looked up once for the loops over its boxes.
struct columns {
    int dimension;
    const double* lo[max_parameters];
    const double* hi[max_parameters];
    explicit columns(const paving& b) : dimension(b.dimension), lo{}, hi{} {
        for (int k = 1; k <= b.dimension; ++k) {
            lo[k - 1] = b.lo(k).data();
            hi[k - 1] = b.hi(k).data();
        }
    }
};

double box_area(const columns& b, std::size_t i) {
    double a = (b.hi[0][i] - b.lo[0][i]) * (b.hi[1][i] - b.lo[1][i]);
    for (int k = 2; k < b.dimension; ++k) a *= b.hi[k][i] - b.lo[k][i];
    return a;
}

// Widens h (of the dimension of b) to hold box i of b; the first box sets it.
void extend(parameter_box& h, const columns& b, std::size_t i, bool first) {
    h.dimension = b.dimension;
    for (int k = 0; k < b.dimension; ++k) {
        const auto j = static_cast<std::size_t>(k);
        const double lo = b.lo[k][i], hi = b.hi[k][i];
        h.lo[j] = first ? lo : std::min(h.lo[j], lo);
        h.hi[j] = first ? hi : std::max(h.hi[j], hi);
    }
}

void extend(rect& h, const rect& r) {
    h.p1_lo = std::min(h.p1_lo, r.p1_lo);
    h.p1_hi = std::max(h.p1_hi, r.p1_hi);
    h.p2_lo = std::min(h.p2_lo, r.p2_lo);
    h.p2_hi = std::max(h.p2_hi, r.p2_hi);
}

// The pieces in their order and the piece of every box.
void pieces_of(const paving& b, std::vector<piece>& pieces, std::vector<std::uint32_t>& labels,
               std::size_t parts) {
    const std::size_t n = b.size();
    const std::vector<std::uint32_t> roots = component_roots(b, parts);
    const columns col(b);
    constexpr std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> index_of_root(n, none);
    std::vector<std::uint32_t> first;  // lowest box index of each piece
    labels.assign(n, 0);
    pieces.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t& k = index_of_root[roots[i]];
        if (k == none) {
            k = static_cast<std::uint32_t>(pieces.size());
            pieces.push_back({b.box(i), {}, 0, 0});
            first.push_back(i);
        }
        piece& p = pieces[k];
        extend(p.bounds, col, i, p.boxes == 0);
        extend(p.hull, b.box(i));
        p.area += box_area(col, i);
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
    s.bounds.dimension = b.dimension;
    // The pieces of a large paving on a thread of their own while the areas and the hull are
    // summed here.
    std::vector<std::uint32_t> labels;
    std::exception_ptr failure;
    const auto find_pieces = [&] {
        try {
            pieces_of(b, s.pieces, labels, thread_parts(b.size()));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    constexpr std::size_t apart_from = 1 << 16;
    std::thread pieces;
    if (b.size() >= apart_from) {
        try {
            pieces = std::thread(find_pieces);
        } catch (const std::system_error&) {
            // no thread to be had: found below
        }
    }
    const columns col(b);
    bool empty = true;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double a = box_area(col, i);
        s.area += a;
        if (b.status[i] == box_status::inside) s.inside_area += a;
        extend(s.bounds, col, i, empty);
        if (empty) {
            s.hull = b.box(i);
            empty = false;
        } else {
            extend(s.hull, b.box(i));
        }
    }
    if (pieces.joinable()) {
        pieces.join();
    } else {
        find_pieces();
    }
    if (failure) std::rethrow_exception(failure);
    s.empty = empty;
    return s;
}

summary summarize(const samples& points) {
    summary s;
    s.pieces_computed = false;
    s.bounds.dimension = points.dimension;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (int k = 1; k <= points.dimension; ++k) {
            const auto j = static_cast<std::size_t>(k - 1);
            const double v = points.at(k)[i];
            s.bounds.lo[j] = s.empty ? v : std::min(s.bounds.lo[j], v);
            s.bounds.hi[j] = s.empty ? v : std::max(s.bounds.hi[j], v);
        }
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
    return detail::piece_labels(b, thread_parts(b.size()));
}

std::vector<std::uint32_t> detail::piece_labels(const paving& b, std::size_t parts) {
    check(b);
    std::vector<piece> pieces;
    std::vector<std::uint32_t> labels;
    pieces_of(b, pieces, labels, std::max<std::size_t>(parts, 1));
    return labels;
}

}  // namespace results

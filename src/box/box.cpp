/*
 * Stores up to six intervals inside the box itself and larger boxes in a heap array, and builds
 * splitting, sampling, distance and printing on top. Element access uses the heap array whenever
 * heap_ is set, so construction, copying and moving must keep heap_ null for small dimensions. The
 * width and the default bisection both go through widest, which reads component 1 unconditionally
 * and so needs a dimension of at least 1.
 */
#include "box/box.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"

box::box(int n) : dim_(n > 0 ? n : 0) {
    if (dim_ > inline_capacity) heap_ = std::make_unique<interval[]>(dim_);
}

box::box(const box& other) : dim_(other.dim_) {
    if (dim_ > inline_capacity) {
        heap_ = std::make_unique_for_overwrite<interval[]>(dim_);
        std::copy(other.heap_.get(), other.heap_.get() + dim_, heap_.get());
    } else {
        std::copy(other.inline_, other.inline_ + other.dim_, inline_);
    }
}

box& box::operator=(const box& other) {
    if (this == &other) return *this;
    if (other.dim_ > inline_capacity) {
        // The old array is reused only when the dimensions match. A new one is allocated before
        // dim_ changes, so a failed allocation leaves this box as it was.
        if (!heap_ || dim_ != other.dim_)
            heap_ = std::make_unique_for_overwrite<interval[]>(other.dim_);
        std::copy(other.heap_.get(), other.heap_.get() + other.dim_, heap_.get());
    } else {
        // A leftover array would hide the inline components copied next, since data() prefers
        // heap_.
        heap_.reset();
        std::copy(other.inline_, other.inline_ + other.dim_, inline_);
    }
    dim_ = other.dim_;
    return *this;
}

box::box(box&& other) noexcept : dim_(other.dim_), heap_(std::move(other.heap_)) {
    if (!heap_) {
        std::copy(other.inline_, other.inline_ + other.dim_, inline_);
    }
    other.dim_ = 0;
}

box& box::operator=(box&& other) noexcept {
    if (this == &other) return *this;
    dim_ = other.dim_;
    // Frees the old array, and leaves heap_ null when the source is inline.
    heap_ = std::move(other.heap_);
    if (!heap_) {
        std::copy(other.inline_, other.inline_ + other.dim_, inline_);
    }
    other.dim_ = 0;
    return *this;
}

void box::normalize() {
    if (!is_empty() || dim_ == 0) return;
    interval* c = data();
    for (int i = 0; i < dim_; ++i) c[i] = interval();
}

box empty_box(int n) {
    return box(n);
}

int widest(const box& x) {
    int index = 1;
    double w = width(x[1]);
    for (int i = 2; i <= x.dim(); ++i) {
        const double wi = width(x[i]);
        // Strictly greater, so widths 2, 5, 5 give index 2.
        if (wi > w) {
            index = i;
            w = wi;
        }
    }
    return index;
}

double width(const box& x) {
    const interval& c = x[widest(x)];
    return c.sup - c.inf;
}

void bisect(const box& source, box& lower, box& upper) {
    bisect(source, widest(source), lower, upper);
}

void bisect(const box& source, int i, box& lower, box& upper) {
    lower = source;
    upper = source;
    // The cut lies slightly above the middle: [0, 2.01] is cut at 1.01. It is computed before
    // either half is narrowed, so source may also be passed as lower or upper.
    double c = (source[i].inf + 1.01 * source[i].sup) / 2.01;
    // Across a component a few ulps wide (or a single point) the rounded cut can fall just
    // outside it; kept inside, both halves stay ordered. Wider components never move.
    if (c < source[i].inf) c = source[i].inf;
    if (c > source[i].sup) c = source[i].sup;
    lower[i].sup = c;
    upper[i].inf = c;
}

box random_point(const box& x, platform::rand_generator& g) {
    if (x.is_empty()) return empty_box(x.dim());
    box r(x.dim());
    for (int i = 1; i <= x.dim(); ++i) r[i] = interval(random_point(x[i], g));
    return r;
}

box random_point(const box& x) {
    return random_point(x, platform::shared_rand());
}

double distance(const box& x, const box& y) {
    double d = 0;
    for (int i = 1; i <= x.dim(); ++i) {
        // An empty component discards the distance gathered so far. y needs at least as many
        // components as x.
        if (x[i].empty || y[i].empty) return -1;
        // For [0, 1] and [0.5, 3] this is max(0.5, 2) = 2.
        const double di =
            interval_detail::max2(std::fabs(x[i].inf - y[i].inf), std::fabs(x[i].sup - y[i].sup));
        d = interval_detail::max2(d, di);
    }
    return d;
}

box inflate(box& x, double e) {
    x.normalize();
    box r(x.dim());
    for (int i = 1; i <= x.dim(); ++i) r[i] = inflate(x[i], e);
    return r;
}

std::ostream& operator<<(std::ostream& os, const box& x) {
    os << "box :"
       << "\t dim=" << x.dim() << "\n";
    if (x.is_empty()) os << "EmptyBox";
    for (int i = 1; i <= x.dim(); ++i) os << "  " << i << ": " << x[i] << "\n";
    return os;
}

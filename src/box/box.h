// A box: dim intervals numbered from 1, owned by the box and deep-copied with it.
// Dimensions up to 6 (every box of the estimation: p1 .. p6) live inline, without the heap.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "interval/interval.h"

class box {
  public:
    box() = default;      // dimension 0, empty
    explicit box(int n);  // n empty components (a negative n counts as 0)
    box(const box& other);
    box& operator=(const box& other);
    box(box&& other) noexcept;  // the source is left with dimension 0
    box& operator=(box&& other) noexcept;
    ~box() = default;

    int dim() const { return dim_; }
    // Component i, 1-based, writable; no bounds check.
    interval& operator[](int i) { return data()[i - 1]; }
    const interval& operator[](int i) const { return data()[i - 1]; }

    // True when dim is 0 or any component is empty.
    bool is_empty() const {
        if (dim_ == 0) return true;
        const interval* c = data();
        for (int i = 0; i < dim_; ++i)
            if (c[i].empty) return true;
        return false;
    }
    // When any component is empty, every component becomes the empty interval.
    void normalize();

    static constexpr int inline_capacity = 6;

  private:
    interval* data() { return heap_ ? heap_.get() : inline_; }
    const interval* data() const { return heap_ ? heap_.get() : inline_; }

    int dim_ = 0;
    interval inline_[inline_capacity];
    std::unique_ptr<interval[]> heap_;  // only for dim > inline_capacity
};

box empty_box(int n);
// Index of the widest component; ties keep the lower index; dim >= 1.
int widest(const box& x);
// sup - inf of the widest component, from the stored bounds.
double width(const box& x);
// Cuts across the widest component at (inf + 1.01 sup) / 2.01.
void bisect(const box& source, box& lower, box& upper);
// The same cut across component i (1..dim).
void bisect(const box& source, int i, box& lower, box& upper);
// A degenerate box at a random point (one draw per component, component 1 first); an empty
// box gives empty_box of its dimension and draws nothing. Draws from g, or from the shared
// generator when none is given.
box random_point(const box& x, platform::rand_generator& g);
box random_point(const box& x);
// Hausdorff distance in the maximum norm; -1 when a component of either box is empty.
double distance(const box& x, const box& y);
// Normalizes x in place, then returns x widened by e on each side.
box inflate(box& x, double e);
std::ostream& operator<<(std::ostream& os, const box& x);

// A box: dim intervals numbered from 1, owned by the box and deep-copied with it.
// Dimensions up to 2 (every box of the estimation) live inline, without the heap.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "interval/interval.h"

class box {
public:
    box() = default;                 // dimension 0, empty
    explicit box(int n);             // n empty components
    box(const box& other);
    box& operator=(const box& other);
    box(box&& other) noexcept;
    box& operator=(box&& other) noexcept;
    ~box() = default;

    int dim() const { return dim_; }
    // Component i, 1-based, writable; no bounds check.
    interval& operator[](int i) { return data()[i - 1]; }
    const interval& operator[](int i) const { return data()[i - 1]; }

    // True when dim is 0 or any component is empty.
    bool is_empty() const;
    // When any component is empty, every component becomes the empty interval.
    void normalize();

private:
    interval* data() { return heap_ ? heap_.get() : inline_; }
    const interval* data() const { return heap_ ? heap_.get() : inline_; }

    int dim_ = 0;
    interval inline_[2];
    std::unique_ptr<interval[]> heap_;
};

box empty_box(int n);
int widest(const box& x);
double width(const box& x);
void bisect(const box& source, box& lower, box& upper);
box random_point(const box& x);
double distance(const box& x, const box& y);
box inflate(box& x, double e);
std::ostream& operator<<(std::ostream& os, const box& x);

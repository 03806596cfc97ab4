// Counts the program's heap allocations to check that dimension-2 boxes and a reused
// relaxed-intersection workspace stay off the heap. Under AddressSanitizer its runtime owns
// the allocator, so the count is left out there.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "box/relaxed_intersection.h"

namespace {
// Deletes do not lower this count, so tests compare two readings instead of expecting a particular
// total.
std::atomic<long> allocations{0};
}

#ifndef __SANITIZE_ADDRESS__
// Replaces the allocator for the whole program, so the test framework's own allocations are
// counted too.
void* operator new(std::size_t n) {
    ++allocations;
    // malloc(0) may return null, which would look like exhaustion, so a request for 0 bytes asks
    // for 1.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    // Forwarding counts an array allocation once, in the scalar form.
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call the sized forms, which must also release malloc's memory with free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#define MORVELLE_COUNTS_ALLOCATIONS 1
#endif

namespace {

// GTEST_SKIP returns only from this helper, so each caller must test IsSkipped() and return
// itself.
void skip_without_counter() {
#ifndef MORVELLE_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
#endif
}

// Everything f runs is counted, including a failure message built by an EXPECT inside it.
long allocations_during(auto&& f) {
    const long before = allocations.load();
    f();
    return allocations.load() - before;
}

TEST(NoHeap, DimensionTwoBoxes) {
    skip_without_counter();
    if (IsSkipped()) return;
    box a(2);
    a[1] = interval(0, 1);
    a[2] = interval(2, 3);
    const long n = allocations_during([&] {
        box b = a;
        box c(2);
        c = b;
        box d = std::move(c);
        box lower, upper;
        bisect(d, lower, upper);
        box p = random_point(lower);
        box q = inflate(upper, 0.5);
        EXPECT_FALSE(p.is_empty() || q.is_empty());
    });
    EXPECT_EQ(n, 0);
    // Up to six components (p1 .. p6) inline as well.
    box six(6);
    // All six components are 1 wide, so the bisect below names component 6 explicitly; by width
    // alone the tie would go to component 1.
    for (int i = 1; i <= 6; ++i) six[i] = interval(i, i + 1);
    EXPECT_EQ(allocations_during([&] {
                  box b = six;
                  box c(2);
                  c = b;
                  box lower, upper;
                  bisect(c, 6, lower, upper);
                  EXPECT_EQ(upper[6].sup, 7);
              }),
              0);
    // One component beyond the inline capacity must allocate. Without this check a counter that
    // never moved would pass the zero counts above.
    EXPECT_GT(allocations_during([] { box big(box::inline_capacity + 1); }),
              0);  // the counter works
}

TEST(NoHeap, ReusedWorkspace) {
    skip_without_counter();
    if (IsSkipped()) return;
    std::vector<box> boxes(500, box(2));
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        // Skips 100 of the 500 boxes, leaving 400 that are not empty.
        if (j % 5 == 0) continue;  // empty
        boxes[j][1] = interval(-1 + 0.001 * j, 1);
        boxes[j][2] = interval(-2, 2 - 0.002 * j);
    }
    relaxed_workspace ws;
    box target(2);
    target[1] = interval(-1, 1);
    target[2] = interval(-2, 2);
    box first = target;
    relaxed_intersection(first, 350, boxes, ws);  // grows the workspace
    const long n = allocations_during([&] {
        // The thresholds run from one box through all 400 non-empty ones to 401, which no point
        // can reach; none may need more room than the first call left.
        for (int k : {1, 100, 350, 400, 401}) {
            box t = target;
            relaxed_intersection(t, k, boxes, ws);
        }
    });
    EXPECT_EQ(n, 0);
    // All 400 boxes share about [-0.501, 1] by [-2, 1.002], so a threshold of 350 leaves a
    // non-empty result.
    EXPECT_FALSE(first.is_empty());
}

}  // namespace

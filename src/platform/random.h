// The run-time's random generators, with fixed algorithms so that every machine draws the same
// sequences. Each is a small value type holding its state, so that a computation can carry
// generators of its own; rand() and RandG() draw from one process-wide instance each, which the
// program never reseeds (tests put them back to their start state).
#pragma once

#include <cstdint>
#include <random>

namespace platform {

// Uniform integers 0..32767 from a 32-bit state that starts at 1:
// state = state * 1103515245 + 12345 (mod 2^32), result (state / 65536) mod 32768.
class rand_generator {
  public:
    rand_generator() = default;
    explicit rand_generator(std::uint32_t state) : state_(state) {}
    int next() {
        state_ = state_ * 1103515245u + 12345u;  // unsigned: wraps mod 2^32
        return static_cast<int>((state_ / 65536u) % 32768u);
    }
    void reset() { state_ = 1; }

  private:
    std::uint32_t state_ = 1;
};

// Normal values: mean + sd * sqrt(-2 log u1) * cos(2 pi u2) from a std::mt19937 (default seed),
// with u1 = (a + 1) / 2^32 and u2 = b / 2^32 for two successive draws a, b.
class normal_generator {
  public:
    normal_generator() = default;
    // The engine seeded with seed (std::mt19937's default seed is 5489).
    explicit normal_generator(std::uint32_t seed) : engine_(seed) {}
    double next(double mean, double sd);
    void reset() { engine_ = std::mt19937(); }

  private:
    std::mt19937 engine_;
};

// The process-wide instances.
rand_generator& shared_rand();
normal_generator& shared_normal();

inline int rand() {
    return shared_rand().next();
}
inline void reset_rand() {
    shared_rand().reset();
}
inline double RandG(double mean, double sd) {
    return shared_normal().next(mean, sd);
}
inline void reset_RandG() {
    shared_normal().reset();
}

}  // namespace platform

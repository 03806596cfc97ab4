// Draws for the property tests: uniform reals and whole numbers from a fixed seed, the same on
// every machine for a given standard library.
#pragma once

#include <random>

namespace test_support {

struct random_cases {
    std::mt19937_64 gen;
    explicit random_cases(unsigned seed) : gen(seed) {}

    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(gen);
    }
    // A whole number in [lo, hi].
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
};

}  // namespace test_support

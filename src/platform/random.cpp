#include "platform/random.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace platform {

namespace {
std::uint32_t rand_state = 1;
std::mt19937 normal_engine;
}  // namespace

int rand() {
    rand_state = rand_state * 1103515245u + 12345u;  // unsigned: wraps mod 2^32
    return static_cast<int>((rand_state / 65536u) % 32768u);
}

void reset_rand() {
    rand_state = 1;
}

double RandG(double mean, double sd) {
    const std::uint32_t a = static_cast<std::uint32_t>(normal_engine());
    const std::uint32_t b = static_cast<std::uint32_t>(normal_engine());
    const double two_32 = 4294967296.0;
    const double u1 = (static_cast<double>(a) + 1.0) / two_32;  // in (0, 1]: log(u1) is finite
    const double u2 = static_cast<double>(b) / two_32;
    const double pi = 3.141592653589793;
    return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
}

void reset_RandG() {
    normal_engine = std::mt19937();
}

}  // namespace platform

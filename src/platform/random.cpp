/*
 * Turns pairs of engine draws into normal values (Box-Muller) and holds the process-wide
 * generators.
 */
#include "platform/random.h"

#include <cmath>

namespace platform {

double normal_generator::next(double mean, double sd) {
    const std::uint32_t a = static_cast<std::uint32_t>(engine_());
    const std::uint32_t b = static_cast<std::uint32_t>(engine_());
    const double two_32 = 4294967296.0;
    // Adding 1 as a double keeps a = 4294967295 from wrapping to 0; u1 is then 1.
    const double u1 = (static_cast<double>(a) + 1.0) / two_32;  // in (0, 1]: log(u1) is finite
    const double u2 = static_cast<double>(b) / two_32;
    const double pi = 3.141592653589793;
    return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
}

// Built on the first call, so static initialisers elsewhere can already draw from it.
rand_generator& shared_rand() {
    static rand_generator g;
    return g;
}

normal_generator& shared_normal() {
    static normal_generator g;
    return g;
}

}  // namespace platform

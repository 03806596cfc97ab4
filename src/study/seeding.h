// The start state of replicate r's random generators, derived from (study seed, r).
//
//   mix(z)   = splitmix64's finaliser: z ^= z >> 30; z *= 0xbf58476d1ce4e5b9;
//              z ^= z >> 27; z *= 0x94d049bb133111eb; z ^= z >> 31   (mod 2^64; mix(0) = 0)
//   k        = mix(mix(seed) ^ r)
//   rand     : the 32-bit state of platform::rand = 1 ^ (k mod 2^32)
//   RandG    : the std::mt19937 engine seeded with 5489 ^ (k div 2^32)
//
// 1 and 5489 are the generators' start states, so seed 0 replicate 0 (k = 0) is a fresh
// program: its data set is the first one the window generates. mix is a bijection, so the
// replicates of one seed all get distinct keys.
#pragma once

#include <cstdint>

namespace study {

constexpr std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

struct generator_seeds {
    std::uint32_t rand_state = 1;     // state of the rand LCG
    std::uint32_t randg_seed = 5489;  // seed of RandG's std::mt19937
    bool operator==(const generator_seeds&) const = default;
};

constexpr generator_seeds replicate_seeds(std::uint64_t seed, std::uint64_t replicate) {
    const std::uint64_t k = splitmix64_mix(splitmix64_mix(seed) ^ replicate);
    return {1u ^ static_cast<std::uint32_t>(k), 5489u ^ static_cast<std::uint32_t>(k >> 32)};
}

}  // namespace study

/*
 * Answers each processor query from a static filled on the first call, so later calls only read
 * the stored result.
 */
#include "platform/cpu.h"

namespace platform {

bool cpu_has_avx2() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool cpu_has_avx512() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        // Both instruction sets are required; a processor with only one answers false.
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace platform

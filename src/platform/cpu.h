// What the processor running the program can do, for the kernels chosen at run time.
#pragma once

namespace platform {

// True when the processor has AVX2 (found once; false off x86-64).
bool cpu_has_avx2();

}  // namespace platform

// What the processor running the program can do, for the kernels chosen at run time.
#pragma once

namespace platform {

// True when the processor has AVX2 (found once; false off x86-64).
bool cpu_has_avx2();
// True when it has AVX-512 with its double and quadword instructions (F and DQ), and the
// system keeps their registers.
bool cpu_has_avx512();

}  // namespace platform

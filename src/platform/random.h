// The run-time's random generators, with fixed algorithms so that every machine draws the same
// sequences. The program never reseeds them; tests put them back to their start state.
#pragma once

namespace platform {

// Uniform integers 0..32767 from one process-wide 32-bit state that starts at 1:
// state = state * 1103515245 + 12345 (mod 2^32), result (state / 65536) mod 32768.
int rand();
void reset_rand();

// Normal values: mean + sd * sqrt(-2 log u1) * cos(2 pi u2) from a process-wide std::mt19937
// (default seed), with u1 = (a + 1) / 2^32 and u2 = b / 2^32 for two successive draws a, b.
double RandG(double mean, double sd);
void reset_RandG();

}  // namespace platform

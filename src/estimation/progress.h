// The one-line account of a running estimation that morvelle-batch prints on its terminal and
// the window shows in its status bar:
//   "boxes 1234, queue 56, retained 78, cuts 600, 1.250 s" (SIVIA)
//   "samples 3000/10000, accepted 12, 0.750 s" (Monte-Carlo)
#pragma once

#include <string>

#include "estimation/Main.h"
#include "results/text.h"

std::string progress_text(const estimation_stats& s, bool monte_carlo, double seconds);

// s with three decimals in the C locale: "1.250".
using results::seconds_text;

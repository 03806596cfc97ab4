// The paver's box budget: its default from the memory the process may use, and its message.
#pragma once

#include <cstdint>
#include <string>

// The paver's default box budget: queued and retained boxes that about half of the memory the
// process may use holds (at least 1000).
std::uint64_t default_max_boxes();
// "the paving needs more than N boxes: raise epsilon or --max-boxes"
std::string box_budget_message(std::uint64_t max_boxes);

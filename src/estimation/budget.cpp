// The box budget of the paver: its default from the memory the process may use, and the
// error of a run that needs more.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

#include "estimation/Main.h"
#include "estimation/domain.h"

namespace {

// What a box held by a run costs, as measured (about 75 bytes) with some room: its queue
// entry (the box and its live set's id) or its entry in the collected result, with the growth
// room of the containers.
constexpr std::uint64_t bytes_per_box = 96;

// The memory the process may use: the machine's, below the address-space and data limits and
// the control group's limit when one is set.
std::uint64_t usable_memory() {
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            bytes = std::min<std::uint64_t>(bytes, limit.rlim_cur);
    }
    std::ifstream cgroup("/sys/fs/cgroup/memory.max");
    std::uint64_t limit = 0;
    if (cgroup >> limit && limit > 0) bytes = std::min(bytes, limit);
    if (bytes == std::numeric_limits<std::uint64_t>::max()) bytes = std::uint64_t{4} << 30;
    return bytes;
}

}  // namespace

std::uint64_t default_max_boxes() {
    static const std::uint64_t boxes =
        std::max<std::uint64_t>(1000, usable_memory() / 2 / bytes_per_box);
    return boxes;
}

std::string box_budget_message(std::uint64_t max_boxes) {
    return "the paving needs more than " + std::to_string(max_boxes) +
           " boxes: raise epsilon or --max-boxes";
}

box_budget_exceeded::box_budget_exceeded(std::uint64_t max_boxes)
    : std::runtime_error(box_budget_message(max_boxes)), max_boxes_(max_boxes) {}

#include "results/text.h"

#include <charconv>

namespace results {

void append_number(std::string& out, double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

std::string number(double v) {
    std::string s;
    append_number(s, v);
    return s;
}

}  // namespace results

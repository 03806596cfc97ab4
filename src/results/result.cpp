#include "results/result.h"

namespace results {

const char* method_name(method m) {
    return m == method::sivia ? "sivia" : "monte-carlo";
}

const char* status_name(box_status s) {
    return s == box_status::inside ? "inside" : "boundary";
}

void paving::reserve(std::size_t n) {
    p1_lo.reserve(n);
    p1_hi.reserve(n);
    p2_lo.reserve(n);
    p2_hi.reserve(n);
    status.reserve(n);
}

void paving::add(double p1_lo_, double p1_hi_, double p2_lo_, double p2_hi_, box_status s) {
    p1_lo.push_back(p1_lo_);
    p1_hi.push_back(p1_hi_);
    p2_lo.push_back(p2_lo_);
    p2_hi.push_back(p2_hi_);
    status.push_back(s);
}

}  // namespace results

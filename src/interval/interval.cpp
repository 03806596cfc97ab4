/*
 * Samples and prints intervals, testing the flag first so that placeholder bounds are never used.
 */
#include "interval/interval.h"

#include "platform/random.h"

// Over [2, 4] a draw of 0 gives 2; a single point still consumes a draw.
double random_point(const interval& x, platform::rand_generator& g) {
    if (x.empty) return interval_detail::kInfinity;
    const double r = g.next();
    return x.inf + (r * (x.sup - x.inf)) * (1.0 / 32767);
}

double random_point(const interval& x) {
    return random_point(x, platform::shared_rand());
}

// A single point printed after a bracketed interval inherits precision 14.
std::ostream& operator<<(std::ostream& os, const interval& x) {
    if (x.empty) return os << "EmptyInterval";
    if (x.inf == x.sup) return os << x.inf;
    os << "[";
    os.precision(14);
    os << x.inf << ", ";
    os.precision(14);
    os << x.sup << "] ";
    return os;
}

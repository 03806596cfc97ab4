// Random boxes of the parameter domain for the contractor tests.
#pragma once

#include <random>

#include "box/box.h"

namespace test_support {

// A random box of the kinds the estimators hand to the contractor: wide, narrow, nearly a
// point, or around a true parameter vector, with components that straddle zero, end on it or
// are degenerate.
inline box random_box(std::mt19937& g) {
    std::uniform_real_distribution<double> u(-10, 10);
    std::uniform_real_distribution<double> unit(0, 1);
    auto around = [&](double c, double r) { return interval(c - r * unit(g), c + r * unit(g)); };
    box b(2);
    switch (g() % 7) {
        case 0:  // anywhere
            b[1] = interval(u(g), u(g));
            b[2] = interval(u(g), u(g));
            break;
        case 1:  // a paver box of the last levels
            b[1] = around(u(g), 0.04);
            b[2] = around(u(g), 0.04);
            break;
        case 2:  // a Monte-Carlo test box
            b[1] = inflate(interval(u(g)), 0.00001);
            b[2] = inflate(interval(u(g)), 0.00001);
            break;
        case 3:  // around model a's true parameters
            b[1] = around(2, 3);
            b[2] = around(2, 3);
            break;
        case 4:  // around model b's true parameters
            b[1] = around(4, 2);
            b[2] = around(-0.4, 1);
            break;
        case 5:  // a degenerate component, or p1 straddling zero
            b[1] = g() % 2 ? interval(0.0) : interval(-unit(g), unit(g));
            b[2] = g() % 2 ? interval(u(g)) : interval(u(g), u(g));
            break;
        default:  // bounds on zero
            b[1] = interval(0.0, 1 + u(g) / 20);
            b[2] = interval(-unit(g), 0.0);
            break;
    }
    return b;
}

}  // namespace test_support

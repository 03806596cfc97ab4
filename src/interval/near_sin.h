// A cheap sine for deciding things that the exact one would decide the same way: within 1e-13
// of std::sin for |x| <= 1e5 (a test checks it), by a reduction by 2 pi without branches and a
// series, so that loops over it vectorise.
#pragma once

// near_sin for double and for vectors of doubles (the compilers' vector types, whose +, - and
// * are the IEEE operations lane by lane, a double operand standing for every lane): the same
// operations in the same order, so every lane gives the bits of the scalar form. Always inlined,
// so that the vector forms take the instruction set of the function that calls them; taken and
// given by reference, so that no vector crosses a call of the default instruction set.
template <class V>
[[gnu::always_inline]] inline void near_sin_of(const V& x, V& result) {
    constexpr double round_magic = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to whole
    // 2 pi in three parts; the first two have few enough bits that k times them is exact for
    // |k| < 2^20.
    constexpr double inv_two_pi = 0.15915494309189535;
    constexpr double p1 = 4 * 1.57079632673412561417e+00;
    constexpr double p2 = 4 * 6.07710050630396597660e-11;
    constexpr double p3 = 4 * 2.02226624871116645580e-21;
    const V k = (x * inv_two_pi + round_magic) - round_magic;
    const V r = ((x - k * p1) - k * p2) - k * p3;  // in [-pi, pi], up to rounding
    const V z = r * r;
    // Taylor series of the sine to the 25th power: the first left-out term is below 3e-15 on
    // [-pi, pi].
    V s = z * (1.0 / 15511210043330985984000000.0) - 1.0 / 25852016738884976640000.0;  // 25!, 23!
    s = s * z + 1.0 / 51090942171709440000.0;                                          // 21!
    s = s * z - 1.0 / 121645100408832000.0;                                            // 19!
    s = s * z + 1.0 / 355687428096000.0;                                               // 17!
    s = s * z - 1.0 / 1307674368000.0;                                                 // 15!
    s = s * z + 1.0 / 6227020800.0;                                                    // 13!
    s = s * z - 1.0 / 39916800.0;                                                      // 11!
    s = s * z + 1.0 / 362880.0;                                                        // 9!
    s = s * z - 1.0 / 5040.0;                                                          // 7!
    s = s * z + 1.0 / 120.0;                                                           // 5!
    s = s * z - 1.0 / 6.0;                                                             // 3!
    result = r + r * z * s;
}

inline double near_sin(double x) {
    double s;
    near_sin_of(x, s);
    return s;
}

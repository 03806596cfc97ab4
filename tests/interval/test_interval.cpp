#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interval/interval.h"
#include "interval_test_util.h"
#include "platform/random.h"

namespace {

TEST(Interval, Construction) {
    EXPECT_TRUE(Same(interval(3, 1), {1, 3}));
    EXPECT_TRUE(Same(interval(1, 3), {1, 3}));
    EXPECT_FALSE(interval(2, 2).empty);
    EXPECT_TRUE(Same(interval(2.5), interval(2.5, 2.5)));
    EXPECT_TRUE(Same(interval(5, -kInf), interval(-kInf, 5)));
    EXPECT_TRUE(IsPlaceholderEmpty(interval()));
}

TEST(Interval, MeasuresOfTheEmptyInterval) {
    EXPECT_EQ(Inf(E), -999);
    EXPECT_EQ(Sup(E), -999);
    EXPECT_EQ(width(E), -1);
    EXPECT_EQ(center(E), kInf);
}

TEST(Interval, Measures) {
    const interval x(-1, 3);
    EXPECT_EQ(Inf(x), -1);
    EXPECT_EQ(Sup(x), 3);
    EXPECT_EQ(width(x), 4);
    EXPECT_EQ(center(x), 1);
    // Inf and Sup read the stored bounds in order, whatever the flag says.
    interval odd;
    odd.inf = 5;
    odd.sup = 2;
    EXPECT_EQ(Inf(odd), 2);
    EXPECT_EQ(Sup(odd), 5);
}

struct BinaryCase {
    interval a, b, want;
};

using binary_op = interval (*)(const interval&, const interval&);

// How negating the operands changes the result.
enum class negation {
    both,     // op(-a, -b) = -op(a, b): sum, intersection, hull
    product,  // negating either operand negates the result: product, quotient
};

// One row, several checks: as written (to the bit), with both operands negated or with one of
// them negated as the operation allows, and each of these commuted where the operation is
// commutative. A negated row may move the sign of a zero bound, so the derived checks take 0 and
// -0 alike; the row as written pins the zeros.
void check_row(const char* op_name, binary_op op, const BinaryCase& c, bool commutes,
               negation rule) {
    SCOPED_TRACE(describe(c.a) + " " + op_name + " " + describe(c.b));
    struct variant {
        const char* what;
        interval a, b, want;
    };
    std::vector<variant> variants = {
        {"as written", c.a, c.b, c.want},
        {"both negated", neg(c.a), neg(c.b), rule == negation::both ? neg(c.want) : c.want}};
    if (rule == negation::product) {
        variants.push_back({"first negated", neg(c.a), c.b, neg(c.want)});
        variants.push_back({"second negated", c.a, neg(c.b), neg(c.want)});
    }
    for (const variant& v : variants) {
        const bool exact = &v == &variants.front();
        const interval got = op(v.a, v.b);
        EXPECT_TRUE(exact ? Same(got, v.want) : SameValue(got, v.want)) << v.what;
        if (v.want.empty) {
            EXPECT_TRUE(IsPlaceholderEmpty(got)) << v.what;
        }
        if (commutes) {
            const interval swapped = op(v.b, v.a);
            EXPECT_TRUE(exact ? Same(swapped, v.want) : SameValue(swapped, v.want))
                << v.what << ", commuted";
        }
    }
}

TEST(Interval, IntersectTable) {
    const std::vector<BinaryCase> cases = {
        {{1, 2}, {2, 5}, {2, 2}},
        {{1, 2}, {2.5, 3}, E},
        {{0, 10}, {2, 3}, {2, 3}},
        {{-1, 4}, {2, 8}, {2, 4}},
        {{1, 2}, E, E},
        {E, E, E},
        {{-kInf, kInf}, {1, 2}, {1, 2}},
        {{-kInf, 0}, {0, kInf}, {0, 0}},
    };
    for (const auto& c : cases) check_row("&", intersect, c, true, negation::both);
}

TEST(Interval, HullTable) {
    const std::vector<BinaryCase> cases = {
        {E, {1, 2}, {1, 2}},
        {E, E, E},
        {{1, 2}, {4, 5}, {1, 5}},
        {{0, 10}, {2, 3}, {0, 10}},
    };
    for (const auto& c : cases) check_row("|", hull, c, true, negation::both);
}

TEST(Interval, Sum) {
    const std::vector<BinaryCase> cases = {
        {{1, 2}, {-3, 4}, {-2, 6}},
        {{1, 2}, E, E},
        {{-kInf, 0}, {1, 2}, {-kInf, 2}},
    };
    auto sum = [](const interval& a, const interval& b) { return a + b; };
    for (const auto& c : cases) check_row("+", sum, c, true, negation::both);
}

// t * x: as written, and with either factor negated.
TEST(Interval, ScalarProduct) {
    struct Case {
        double t;
        interval x, want;
    };
    const std::vector<Case> cases = {
        {-2.0, {1, 3}, {-6, -2}},
        {0.0, {1, 3}, {0, 0}},
        {3.0, {-1, 2}, {-3, 6}},
        {2.0, E, E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " * " << describe(c.x));
        EXPECT_TRUE(Same(c.t * c.x, c.want));
        EXPECT_TRUE(SameValue(-c.t * c.x, neg(c.want)));
        EXPECT_TRUE(SameValue(c.t * neg(c.x), neg(c.want)));
        EXPECT_TRUE(SameValue(-c.t * neg(c.x), c.want));
        if (c.want.empty) {
            EXPECT_TRUE(IsPlaceholderEmpty(c.t * c.x));
        }
    }
}

// The rows reach every cell of the sign table through their negated and commuted forms
// (positive, negative or mixed factors), plus zero bounds on either side of the tests.
TEST(Interval, ProductTable) {
    const std::vector<BinaryCase> cases = {
        {{1, 2}, {3, 4}, {3, 8}},     // both positive
        {{1, 2}, {-3, 4}, {-6, 8}},   // positive and mixed
        {{-1, 2}, {-3, 4}, {-6, 8}},  // both mixed
        {{0, 2}, {-3, 0}, {-6, 0}},   // bounds on zero
        {{0, 0}, {-3, 4}, interval(-0.0, 0.0)},
        {{-1, 2}, E, E},
        {{1, kInf}, {2, 3}, {2, kInf}},
    };
    auto product = [](const interval& a, const interval& b) { return a * b; };
    for (const auto& c : cases) check_row("*", product, c, true, negation::product);
}

// The divisor's sign decides; one that holds zero gives the whole line, whatever its bound
// on zero.
TEST(Interval, QuotientTable) {
    const std::vector<BinaryCase> cases = {
        {{1, 2}, {0, 1}, {-kInf, kInf}},
        {{1, 2}, {0, 0}, {-kInf, kInf}},
        {{1, 2}, {-1, 3}, {-kInf, kInf}},
        {{2, 4}, {1, 2}, {1, 4}},      // both positive
        {{-6, 3}, {2, 3}, {-3, 1.5}},  // mixed by positive
        {{-6, 0}, {2, 3}, {-3, 0}},    // a bound on zero
        {E, {0, 0}, E},
        {{1, 2}, E, E},
    };
    auto quotient = [](const interval& a, const interval& b) { return a / b; };
    for (const auto& c : cases) check_row("/", quotient, c, false, negation::product);
}

// With small integer bounds every corner product and quotient is computed the same way by the
// sign tables and by taking the hull of the four corners.
TEST(Interval, ProductAndQuotientAgreeWithCorners) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> d(-6, 6);
    for (int n = 0; n < 20000; ++n) {
        const interval a(d(gen), d(gen));
        const interval b(d(gen), d(gen));
        const double p[] = {a.inf * b.inf, a.inf * b.sup, a.sup * b.inf, a.sup * b.sup};
        double lo = p[0], hi = p[0];
        for (double v : p) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const interval prod = a * b;
        EXPECT_EQ(prod.inf, lo);
        EXPECT_EQ(prod.sup, hi);
        const interval quot = a / b;
        if (b.inf <= 0 && 0 <= b.sup) {
            EXPECT_TRUE(Same(quot, {-kInf, kInf}));
        } else {
            const double q[] = {a.inf / b.inf, a.inf / b.sup, a.sup / b.inf, a.sup / b.sup};
            lo = q[0];
            hi = q[0];
            for (double v : q) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            EXPECT_EQ(quot.inf, lo) << describe(a) << " / " << describe(b);
            EXPECT_EQ(quot.sup, hi) << describe(a) << " / " << describe(b);
        }
    }
}

TEST(Interval, BelongsWithTolerance) {
    const interval unit(0, 1);
    EXPECT_TRUE(belongs(1 + 0.5e-6, unit));
    EXPECT_FALSE(belongs(1 + 1e-5, unit));
    EXPECT_TRUE(belongs(-0.5e-6, unit));
    EXPECT_FALSE(belongs(-1e-5, unit));
    EXPECT_TRUE(belongs(0.5, unit));
    EXPECT_FALSE(belongs(0, E));
    EXPECT_FALSE(belongs(-999, E));
}

TEST(Interval, Inflate) {
    EXPECT_TRUE(Same(inflate(interval(1, 2), 0.5), {0.5, 2.5}));
    EXPECT_TRUE(Same(inflate(interval(3), 1e-5), {3 - 1e-5, 3 + 1e-5}));
    EXPECT_TRUE(inflate(E, 0.5).empty);
}

TEST(Interval, RandomPoint) {
    platform::reset_rand();
    platform::rand();  // the draw of [2, 2] below
    const int r2 = platform::rand();
    platform::reset_rand();
    EXPECT_EQ(random_point(interval(2, 2)), 2);  // draws the first value
    EXPECT_EQ(random_point(E), kInf);            // draws nothing
    const double want = -1 + (r2 * (3.0 - -1.0)) * (1.0 / 32767);
    EXPECT_EQ(random_point(interval(-1, 3)), want);
    // Every draw lies in the interval.
    const interval x(-10, 10);
    for (int n = 0; n < 1000; ++n) {
        const double v = random_point(x);
        EXPECT_GE(v, x.inf);
        EXPECT_LE(v, x.sup);
    }
}

struct TextCase {
    interval x;
    std::string want;
};

TEST(Interval, TextForm) {
    const std::vector<TextCase> cases = {
        {E, "EmptyInterval"},
        {interval(2, 2), "2"},
        {interval(0.5, 2), "[0.5, 2] "},
        {interval(1.0 / 3, 1), "[0.33333333333333, 1] "},
        {interval(-kInf, kInf), "[-inf, inf] "},
        {interval(-10, 0.049751243781094), "[-10, 0.049751243781094] "},
        {interval(1e-20, 123456789012345678.0), "[1e-20, 1.2345678901235e+17] "},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        os << c.x;
        EXPECT_EQ(os.str(), c.want);
    }
}

TEST(Interval, TextFormPrecision) {
    std::ostringstream os;
    os.precision(3);
    os << interval(1.0 / 3) << " " << interval(0.5, 2);
    EXPECT_EQ(os.str(), "0.333 [0.5, 2] ");  // a single point uses the stream's precision
    EXPECT_EQ(os.precision(), 14);           // and the bracket form leaves 14 behind
    os << " " << interval(1.0 / 3);
    EXPECT_EQ(os.str(), "0.333 [0.5, 2]  0.33333333333333");
    std::ostringstream empty;
    empty.precision(3);
    empty << E << interval(2);
    EXPECT_EQ(empty.precision(), 3);
}

// Streams imbued with the classic locale write '.', whatever the global C and C++ locales are.
TEST(Interval, TextFormIgnoresCommaLocale) {
    std::locale comma;
    try {
        comma = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    }
    const std::locale saved = std::locale::global(comma);
    const std::string saved_c = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");

    std::ostringstream localized;  // takes the global locale: proves the locale is in effect
    localized << 0.5;
    std::ostringstream file_like;
    file_like.imbue(std::locale::classic());
    file_like << interval(0.5, 2.25) << interval(1.5);

    std::setlocale(LC_ALL, saved_c.c_str());
    std::locale::global(saved);
    EXPECT_EQ(localized.str(), "0,5");
    EXPECT_EQ(file_like.str(), "[0.5, 2.25] 1.5");
}

}  // namespace

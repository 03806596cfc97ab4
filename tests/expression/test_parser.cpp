/*
 * Checks the expression compiler from text to value: a text goes through expression::compile, and
 * the result tests true when it holds a program and false when it holds an error. For accepted
 * texts the program is evaluated and asked what it uses and how many steps it takes; for refused
 * ones the column and wording of the error are compared exactly. Most tests loop over a table of
 * cases and print the text on failure, so a new rule of the grammar usually needs just a new row.
 * The last tests cover the limits on length and nesting and the independence from the process
 * locale, the one global state changed here.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "expression/expression.h"

namespace {

struct accepted {
    const char* text;
    double p1, p2, t;
    double want;
};

TEST(Parser, AcceptedExpressionsAndTheirValues) {
    // Passed as p2 in the row with log(p2), so that the logarithm contributes 1 to the expected
    // sum.
    const double e = std::exp(1.0);
    // Several rows tell two readings apart. 12/3/2 is 2 when grouped from the left but 8 from the
    // right; -p1^2 at 3 is -9 because the power binds tighter than the sign; 2^-2*p1 at 8 is 2
    // because the exponent ends before the product.
    const std::vector<accepted> cases = {
        {"p1*sin(p2*t)", 2, 3, 0.5, 2 * std::sin(3 * 0.5)},
        {"p1*exp(p2*t)", 2, -0.4, 3, 2 * std::exp(-0.4 * 3)},
        {"p1*exp(-p2*t) + 0.5", 3, 0.5, 2, 3 * std::exp(-0.5 * 2) + 0.5},
        {"p1/(1 + exp(-p2*(t - 5)))", 4, 2, 6, 4 / (1 + std::exp(-2 * (6 - 5.0)))},
        {"p1*t + p2", 2, 1, 3, 7},
        {"p1*exp(-0.3*t)*cos(p2*t)", 2, 3, 1, 2 * std::exp(-0.3 * 1) * std::cos(3.0)},
        {"sqrt(p1^2 + (p2*t)^2)", 3, 2, 2, 5},
        // Precedence and signs.
        {"p1 - p2 - t", 10, 3, 2, 5},
        {"p1 / p2 / t", 12, 3, 2, 2},
        {"-p1^2", 3, 0, 0, -9},
        {"p1*-p2", 3, 2, 0, -6},
        {"--p1 + +p2", 3, 2, 0, 5},
        {"2^-2*p1", 8, 0, 0, 2},
        {"p1^(-1)", 4, 0, 0, 0.25},
        {"p1^3 + p2^0", -2, 5, 0, -7},
        // Real powers; a whole constant exponent keeps its meaning for a negative base.
        {"p1*t^p2", 2, 0.5, 4, 4},
        {"t^(p1/2)", 1, 0, 9, 3},
        {"p1^2.5", 4, 0, 0, 32},
        {"p1^-0.5 + 2^-t", 4, 0, 1, 1},
        {"p1^(1+1) + p1^2.0", -2, 0, 0, 8},
        {"p1*2^(t-1)", 1, 0, 3, 4},
        {"(p1)", 7, 0, 0, 7},
        // Numbers, constants and blanks.
        {" \tp1 * 1.5e2 ", 2, 0, 0, 300},
        {"p1 + .5 + 2. + 1E-1", 0.5, 0, 0, 3.1},
        {"p1*pi", 2, 0, 0, 2 * 3.141592653589793},
        // Every function.
        {"tan(p1) + log(p2) + abs(-t)", 0.5, e, 2, std::tan(0.5) + 1 + 2},
        {"sqr(p1) + min(p1, p2) + max(p1, p2)", 3, -1, 0, 9 - 1 + 3},
    };
    for (const accepted& c : cases) {
        const expression::compiled r = expression::compile(c.text);
        // ASSERT rather than EXPECT: it leaves the test at once, since the next lines dereference
        // r.program.
        ASSERT_TRUE(r) << c.text << ": " << r.error.message();
        const double got = r.program->value(c.p1, c.p2, c.t);
        // The tolerance is absolute near 0 and relative for large values: 1e-12 for a wanted 0,
        // about 3e-10 for a wanted 300.
        EXPECT_NEAR(got, c.want, 1e-12 * (1 + std::fabs(c.want))) << c.text;
        expression::workspace w;
        // Evaluating with a caller's workspace must give exactly the same double as without one,
        // so no tolerance is allowed here.
        EXPECT_EQ(r.program->value(c.p1, c.p2, c.t, w), got) << c.text;
        // The program keeps its source text unchanged, leading and trailing blanks included.
        EXPECT_EQ(r.program->text(), c.text);
    }
}

TEST(Parser, WhatAnExpressionUses) {
    struct uses {
        const char* text;
        bool p1, p2, t;
        // Operations left in the pass after folding and sharing. p1*sin(p2*t) takes 3: the inner
        // product, the sine and the outer product. Reading a variable is not a step, so p1*t takes
        // 1.
        std::size_t steps;
    };
    const std::vector<uses> cases = {
        {"p1*sin(p2*t)", true, true, true, 3},
        {"p1*t", true, false, true, 1},
        {"p2 + 2*3", false, true, false, 1},
        // Constants fold; a product of a variable with itself is a square; repeats are shared.
        {"p1*(2*pi + log(4)/sqrt(2))", true, false, false, 1},
        {"p1*p1", true, false, false, 1},
        {"sin(p1) + sin(p1)", true, false, false, 2},
    };
    for (const uses& c : cases) {
        const expression::compiled r = expression::compile(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r.program->uses_p1(), c.p1) << c.text;
        EXPECT_EQ(r.program->uses_p2(), c.p2) << c.text;
        EXPECT_EQ(r.program->uses_t(), c.t) << c.text;
        EXPECT_EQ(r.program->steps(), c.steps) << c.text;
    }
}

// Values of t alone are computed once per measurement, not in the pass.
TEST(Parser, ValuesOfTimeAloneLeaveThePass) {
    const expression::compiled r = expression::compile("p1*exp(-0.3*t)*cos(p2*t)");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.program->time_values(), 3u);  // t, -0.3 t, exp(-0.3 t)
    EXPECT_EQ(r.program->steps(), 4u);        // p2 t, cos, p1 e, * cos
}

TEST(Parser, UndefinedValuesAreNotFinite) {
    // This compiles because whether it is defined depends on the inputs; a constant such as 1/0 is
    // refused at compile time instead. At t = 5 the division is by 0, and at p2 = -1 the logarithm
    // is undefined.
    const expression::compiled r = expression::compile("p1/(t - 5) + log(p2)");
    ASSERT_TRUE(r);
    EXPECT_FALSE(std::isfinite(r.program->value(1, 1, 5)));
    EXPECT_FALSE(std::isfinite(r.program->value(1, -1, 2)));
    EXPECT_TRUE(std::isfinite(r.program->value(1, 1, 2)));
    // A real power of a base at or below 0.
    const expression::compiled q = expression::compile("p1^p2");
    ASSERT_TRUE(q);
    // (-2)^2 would be 4 with the constant exponent 2, but an exponent that is a parameter makes
    // this a real power, which needs a base above 0 even when the exponent happens to be whole.
    EXPECT_FALSE(std::isfinite(q.program->value(-2, 2, 0)));
    EXPECT_FALSE(std::isfinite(q.program->value(0, 2, 0)));
    EXPECT_EQ(q.program->value(2, 3, 0), 8);
}

TEST(Parser, ParametersAreThoseTheExpressionNames) {
    struct Case {
        const char* text;
        // The highest index named, but at least 2: p1 + t gives 2, and p3*t gives 3 although p1
        // and p2 are absent.
        int parameters;
        const char* uses;  // '1' for each of p1 .. p6 named
    };
    const Case cases[] = {
        {"p1*sin(p2*t)", 2, "110000"}, {"p1 + t", 2, "100000"},
        {"p2*t", 2, "010000"},         {"p1*exp(-p2*t) + p3", 3, "111000"},
        {"p3*t", 3, "001000"},         {"p1*exp(-p2*t) + p3*exp(-p4*t) + p5 + p6", 6, "111111"},
        {"p6 - p2", 6, "010001"},
    };
    for (const Case& c : cases) {
        const expression::compiled r = expression::compile(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r.program->parameters(), c.parameters) << c.text;
        // uses() counts parameters from 1 while the string counts from 0. The strings hold six
        // flags, so they must grow together with max_parameters.
        for (int i = 1; i <= max_parameters; ++i)
            EXPECT_EQ(r.program->uses(i), c.uses[i - 1] == '1') << c.text << " p" << i;
    }
    // The value over every parameter, each in its own slot.
    const expression::compiled r = expression::compile("p1 + 10*p2 + 100*p3 + 1000*p6 + t");
    ASSERT_TRUE(r);
    // Parameter pN is read from p[N - 1]. The weights 1, 10, 100 and 1000 make a mixed-up slot
    // change the sum, and the unnamed p4 and p5 must add nothing.
    const double p[] = {1, 2, 3, 4, 5, 6};
    expression::workspace w;
    EXPECT_EQ(r.program->value(p, 0.5, w), 1 + 20 + 300 + 6000 + 0.5);
}

struct refused {
    std::string text;
    // Counted from 1, and one past the last character when the text ends too soon: the 11
    // characters of p1*sin(p2*t give 12. It is 0 when the error belongs to the whole text.
    std::size_t column;
    std::string what;
};

TEST(Parser, RefusalsNameTheColumnAndWhatWasExpected) {
    const std::string names = "; the names are p1 .. p6, t, pi";
    const std::string functions =
        "; the functions are sin, cos, tan, exp, log, sqrt, sqr, abs, min, max";
    const std::string exponent =
        "an exponent expected: a whole number (any base) or any expression (a base above 0)";
    // The rows on undefined constants include some that plain double arithmetic would let through:
    // 0.1 + 0.2 - 0.3 comes to about 5.6e-17 rather than 0, and tan(pi/2) to a huge finite number.
    // Both must still be refused.
    const std::vector<refused> cases = {
        {"p1*sin(p2*t", 12, "')' expected"},
        {"p1*x", 4, "unknown name 'x'" + names},
        {"p1*foo(t)", 4, "unknown function 'foo'" + functions},
        {"P1", 1, "unknown name 'P1'" + names},
        {"", 1, "a number, a name or '(' expected"},
        {"   ", 4, "a number, a name or '(' expected"},
        {"p1*", 4, "a number, a name or '(' expected"},
        {"p1*()", 5, "a number, a name or '(' expected"},
        {"p1 # 2", 4, "an operator or the end expected"},
        {"p1 p2", 4, "an operator or the end expected"},
        {"p1)", 3, "unmatched ')'"},
        {"sin p1", 5, "'(' expected after 'sin'"},
        {"min(p1)", 7, "',' expected"},
        {"sin(p1, p2)", 7, "')' expected"},
        {"p1^", 4, exponent},
        {"p1^*2", 4, exponent},
        {"p1^2^2", 5, "a power of a power needs parentheses"},
        {"p1^1001", 4, "the exponent must lie between -1000 and 1000"},
        {"p1^-99999999999999999999", 4, "the exponent must lie between -1000 and 1000"},
        {"p1*1e", 6, "digits of the exponent expected"},
        {"p1*.", 4, "a number, a name or '(' expected"},
        {"p1*1e999", 4, "number out of range"},
        {"t*2 + pi", 0, "the expression uses no parameter p1 .. p6: there is nothing to estimate"},
        // Parameters beyond p6, and names that only look like parameters.
        {"p1 + p7*t", 6, "unknown name 'p7'; the parameters are p1 .. p6"},
        {"p1 + p10", 6, "unknown name 'p10'; the parameters are p1 .. p6"},
        {"p99999999999999999999", 1,
         "unknown name 'p99999999999999999999'; the parameters are p1 .. p6"},
        {"p1 + p0", 6, "unknown name 'p0'" + names},
        {"p1 + p03", 6, "unknown name 'p03'" + names},
        {"p1 + p3a", 6, "unknown name 'p3a'" + names},
        // Constants that are undefined, at the operation that makes them so.
        {"p1 + 1/0", 7, "undefined: a division by zero"},
        {"p1+0/0", 5, "undefined: a division by zero"},
        {"p1 + 1/(1 - 1)", 7, "undefined: a division by zero"},
        {"p1+1/sin(0)", 5, "undefined: a division by zero"},
        {"p1+1/(0.1 + 0.2 - 0.3)", 5, "undefined: a division by zero"},
        {"p1+0^-1", 5, "undefined: zero to a negative power"},
        {"p1 + log(0)", 6, "undefined: the logarithm of a number not above 0"},
        {"sqrt(-1)*p1", 1, "undefined: the square root of a negative number"},
        {"p1 + tan(pi/2)", 6, "undefined: the tangent at a pole"},
        {"p1*(-8)^(1/3)", 8, "undefined: a power x^y with x not above 0 and y not a whole number"},
        // Columns count characters, not bytes.
        {"p1*\xC3\xA9", 4, "a number, a name or '(' expected"},
        {"\xC3\xA9\xC3\xA9 + p1", 1, "a number, a name or '(' expected"},
        {"p1 + \xC3\xA9", 6, "a number, a name or '(' expected"},
    };
    for (const refused& c : cases) {
        const expression::compiled r = expression::compile(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error.column, c.column) << c.text;
        EXPECT_EQ(r.error.what, c.what) << c.text;
    }
}

TEST(Parser, MessageAndCaret) {
    const std::string text = "p1*sin(p2*t";
    const expression::compiled r = expression::compile(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.message(), "column 12: ')' expected");
    // The caret line has column - 1 blanks before the mark, here 11.
    EXPECT_EQ(r.error.caret(text), "p1*sin(p2*t\n           ^");

    // The caret keeps tabs in place and counts a multi-byte character as one column.
    const std::string tabbed = "\tp1 * \xC3\xA9";
    const expression::compiled t = expression::compile(tabbed);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error.caret(tabbed), tabbed + "\n\t     ^");

    // The syntax is fine, so there is no position to show: with column 0 the message has no column
    // prefix and the caret text is empty.
    const expression::compiled none = expression::compile("1 + t");
    EXPECT_EQ(none.error.message(),
              "the expression uses no parameter p1 .. p6: there is nothing to estimate");
    EXPECT_EQ(none.error.caret("1 + t"), "");
}

// Hostile input: long and deeply nested texts are refused without exhausting the stack.
TEST(Parser, LimitsOnLengthAndDepth) {
    // Starts at 2 characters and grows by 2, so it ends exactly at the limit of 4000, which must
    // still be accepted.
    std::string longest = "p1";
    while (longest.size() + 2 <= expression::max_length) longest += "+1";
    EXPECT_TRUE(expression::compile(longest));
    const expression::compiled too_long = expression::compile(longest + "+1");
    ASSERT_FALSE(too_long);
    // The column is that of the first character over the limit, 4001, not the length of the text,
    // 4002.
    EXPECT_EQ(too_long.error.column, expression::max_length + 1);
    EXPECT_EQ(too_long.error.what, "longer than 4000 characters");
    EXPECT_FALSE(expression::compile(std::string(1000000, '(')));

    const auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        s += "p1";
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    // Each way of nesting must count towards the same limit: parentheses, calls, signs and later
    // arguments of a call. Even 201 levels of min(1, make just 1409 characters, so the depth is
    // refused here and not the length.
    for (const auto& [open, close] : std::vector<std::pair<std::string, std::string>>{
             {"(", ")"}, {"sin(", ")"}, {"-", ""}, {"min(1,", ")"}}) {
        EXPECT_TRUE(expression::compile(nested(200, open, close))) << open;
        const std::string deep = nested(201, open, close);
        const expression::compiled r = expression::compile(deep);
        ASSERT_FALSE(r) << open;
        EXPECT_EQ(r.error.what, "nested deeper than 200 levels") << open;
        // The error points at the start of the opening that goes one level too deep: for sin( that
        // is 200 * 4 + 1 = 801.
        EXPECT_EQ(r.error.column, 200 * open.size() + 1) << open;
    }
    // Long flat chains are read without recursion.
    std::string chain = "p1";
    while (chain.size() + 3 <= expression::max_length) chain += "*p2";
    EXPECT_TRUE(expression::compile(chain));
}

// Numbers are read in the C locale whatever the program's locale.
TEST(Parser, NumbersIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that previous points to.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    const expression::compiled r = expression::compile("p1*2.5");
    const expression::compiled comma = expression::compile("p1*2,5");
    // Restored before the assertions, since a failing ASSERT leaves the test and later tests would
    // then run with the decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r.program->value(2, 0, 0), 5.0);
    // A reader that followed the locale would take 2,5 as one number and accept the text.
    EXPECT_FALSE(comma);
}

}  // namespace

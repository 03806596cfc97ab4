// The parser (recursive descent over a small grammar: a hand-written one gives the column and
// the expected token of every refusal, and bounds its own depth), the folding of constants
// while the expression is read, and the layout of the tape.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "expression/expression.h"
#include "expression/steps.h"
#include "interval/functions.h"

namespace expression {

namespace {

using detail::op;
using detail::step;

// The order of the enumerators matters: builder::operation takes the std::max of its operands'
// values, so one parameter anywhere below makes the result var, and t outranks a constant.
enum class depends : std::uint8_t { constant, time, var };

// One leaf or one operation (kind none). The operands of an operation are indices of nodes pushed
// before it, so going through the vector forwards is a valid evaluation order and going backwards
// meets users before operands.
struct node {
    // p1 .. p6 follow each other, so that parameter i is p1 + (i - 1).
    enum class leaf : std::uint8_t { none, t, constant, p1, p2, p3, p4, p5, p6 } kind = leaf::none;
    step s;  // for an operation: kind, n; a and b index nodes
    // A constant's value in plain double arithmetic, carried along beside outer; the tape receives
    // both.
    double value = 0;
    interval outer;  // a constant's enclosure in real arithmetic
    depends on = depends::constant;
    // Set when a sine or cosine stands at this node or anywhere below it; a tangent does not
    // count.
    bool trig = false;
};

// Thrown by the parser and the builder to abandon the reading at once; compile catches it and
// turns the byte offset into a column.
struct refused {
    std::size_t at;  // byte offset
    std::string what;
};

// Why a constant operation is undefined.
std::string undefined_because(op kind) {
    switch (kind) {
        case op::div:
            return "undefined: a division by zero";
        case op::pow:
            return "undefined: zero to a negative power";
        case op::rpow:
            return "undefined: a power x^y with x not above 0 and y not a whole number";
        case op::log:
            return "undefined: the logarithm of a number not above 0";
        case op::sqrt:
            return "undefined: the square root of a negative number";
        case op::tan:
            return "undefined: the tangent at a pole";
        default:
            return "undefined";
    }
}

// The enclosure of a constant operation on the enclosures x and y of its operands: empty where
// it may be undefined (a divisor that may be 0), a single point where the operands are points
// and the rounded result is exact (1 - 1 is 0, so 1/(1 - 1) is a division by zero), outward
// rounded otherwise.
interval fold(const step& s, const interval& x, const interval& y) {
    if (x.empty || y.empty) return interval();
    // An operand that is not a point is only known to lie in its enclosure, so the result is
    // rounded outward. A real power is given up as soon as the base's enclosure reaches 0.
    if (x.inf != x.sup || y.inf != y.sup) {
        if (s.kind == op::rpow && x.inf <= 0) return interval();
        return detail::outward_value(s, x, y);
    }
    // Both operands are points from here on. For a unary operation y is x again, because the
    // builder stores the single operand twice.
    const double v = x.inf;
    switch (s.kind) {
        case op::neg:
        case op::add:
        case op::sub:
        case op::mul:
        case op::min:
        case op::max:
        case op::abs:
        case op::sqr:
            return detail::forward_value(s, x, y);
        case op::div:
            return y.inf == 0 ? interval() : guaranteed::div(x, y);
        case op::pow:
            // Powers of 0 and 1 and the exponent 0 need no rounding, so they avoid the widening
            // that the outward form would bring.
            if (v == 0 || v == 1 || s.n == 0) return guaranteed::pow(x, s.n);
            return outward::pow(x, s.n);
        case op::rpow:
            if (v <= 0) return interval();
            return guaranteed::rpow(x, y);
        case op::sqrt: {
            if (v < 0) return interval();
            const double r = std::sqrt(v);
            // The root stays a point only if squaring it gives v back exactly. For v = 2 the
            // rounded root squares to slightly more than 2, so the outward form is used.
            if (guaranteed::exact_product(r, r, r * r) && r * r == v) return interval(r);
            return outward::sqrt(x);
        }
        case op::sin:
        case op::tan:
            // Zero is the one point argument whose sine and tangent are kept exact; the cases
            // below do the same for cos 0 and exp 0, both 1, and for log 1, which is 0.
            return v == 0 ? interval(0.0) : detail::outward_value(s, x, y);
        case op::cos:
        case op::exp:
            return v == 0 ? interval(1.0) : detail::outward_value(s, x, y);
        case op::log:
            return v == 1 ? interval(0.0) : detail::outward_value(s, x, y);
        default:
            return detail::outward_value(s, x, y);
    }
}

// The expression as it is read: nodes in evaluation order, operations on constants folded at
// once, identical operations shared.
class builder {
  public:
    std::vector<node> nodes;

    // Gives t and each parameter a single node, however often it is written. Equal indices are
    // what operation uses to recognise p1 * p1 as a square and to share repeated operations.
    // Constants do not come through here.
    int leaf(node::leaf kind) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].kind == kind) return static_cast<int>(i);
        node n;
        n.kind = kind;
        n.on = kind == node::leaf::t ? depends::time : depends::var;
        return push(n);
    }

    // A literal or pi: v is its nearest double, outer encloses the real number.
    int constant(double v, const interval& outer) {
        node n;
        n.kind = node::leaf::constant;
        n.value = v;
        n.outer = outer;
        return push(n);
    }

    // The operation written at byte `at`; a constant one that is undefined is refused there.
    int operation(op kind, std::size_t at, int a, int b = -1, int n = 0) {
        // A product of a node with itself becomes a square, which is tighter on intervals: over
        // [-1, 1] the square is [0, 1] while the product of two independent factors is [-1, 1].
        // The exponent 2 takes the same route below, and the exponent 1 adds no node.
        if (kind == op::mul && a == b) return operation(op::sqr, at, a);
        if (kind == op::pow && n == 1) return a;
        if (kind == op::pow && n == 2) return operation(op::sqr, at, a);
        node x;
        x.s.kind = kind;
        x.s.n = n;
        x.s.a = static_cast<std::uint32_t>(a);
        // A unary operation repeats its operand as b, so that lay_out can follow both indices
        // without asking how many operands there are.
        x.s.b = static_cast<std::uint32_t>(b < 0 ? a : b);
        // These references point into nodes and become invalid when push makes the vector grow, so
        // they are read only before the new node is added.
        const node& na = nodes[static_cast<std::size_t>(a)];
        const node& nb = nodes[static_cast<std::size_t>(b < 0 ? a : b)];
        x.on = std::max(na.on, nb.on);
        // The enclosure decides whether the operation is defined; the double value is computed
        // only after that. The operand nodes stay in the vector, and lay_out leaves out those that
        // nothing reaches.
        if (x.on == depends::constant) {
            const interval outer = fold(x.s, na.outer, nb.outer);
            if (outer.empty) throw refused{at, undefined_because(kind)};
            return constant(detail::double_value(x.s, na.value, nb.value), outer);
        }
        x.trig = kind == op::sin || kind == op::cos || na.trig || (b >= 0 && nb.trig);
        // Operands are compared by index and in order: a second p1 + p2 finds the first one, while
        // p2 + p1 gets a node of its own. For a unary operation b is -1 here.
        const auto key = std::make_tuple(kind, a, b, n);
        const auto found = shared_.find(key);
        if (found != shared_.end()) return found->second;
        const int i = push(x);
        shared_.emplace(key, i);
        return i;
    }

  private:
    int push(const node& n) {
        nodes.push_back(n);
        return static_cast<int>(nodes.size() - 1);
    }
    std::map<std::tuple<op, int, int, int>, int> shared_;
};

// k for a word "p<k>" (k a whole number from 1, without leading zeros), else 0; k beyond the
// parameters is kept large rather than read in full.
int parameter_number(std::string_view word) {
    if (word.size() < 2 || word[0] != 'p' || word[1] == '0') return 0;
    int k = 0;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return 0;
        // The cap keeps k from overflowing on a long run of digits: p12 gives 12, and p99999 gives
        // 1000, still large enough to be refused as a parameter.
        k = std::min(k * 10 + (word[i] - '0'), 1000);
    }
    return k;
}

bool is_parameter(node::leaf kind) {
    return kind >= node::leaf::p1 && kind <= node::leaf::p6;
}

const char* const kNames = "the names are p1 .. p6, t, pi";
const char* const kExponent =
    "an exponent expected: a whole number (any base) or any expression (a base above 0)";
const char* const kFunctions =
    "the functions are sin, cos, tan, exp, log, sqrt, sqr, abs, min, max";

struct function_name {
    std::string_view name;
    op kind;
    int arguments;
};
// Names are matched whole. name() reads one argument, or two when the count is 2, so a function
// with more would need a change there as well.
constexpr function_name kFunctionTable[] = {
    {"sin", op::sin, 1}, {"cos", op::cos, 1},   {"tan", op::tan, 1}, {"exp", op::exp, 1},
    {"log", op::log, 1}, {"sqrt", op::sqrt, 1}, {"sqr", op::sqr, 1}, {"abs", op::abs, 1},
    {"min", op::min, 2}, {"max", op::max, 2},
};

// These three tests are plain ASCII comparisons, so they depend on no locale and accept any char
// value, including the negative ones that bytes of UTF-8 text may have.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A literal that is surely a double as written: a whole number of at most 15 digits, without
// an exponent ("12", "007", "3.000"). Any other one is widened to the neighbouring doubles.
bool exact_literal(std::string_view text) {
    std::size_t digits = 0;
    bool fraction = false;
    for (const char c : text) {
        if (c == '.') {
            fraction = true;
        } else if (!is_digit(c)) {
            return false;
        } else if (fraction) {
            // Only zeros may follow the point: 3.000 passes, while 3.5 is refused here and merely
            // gets a wider enclosure than it needs.
            if (c != '0') return false;
        } else if (digits > 0 || c != '0') {
            ++digits;
        }
    }
    // Leading zeros are not counted, so 007 has one digit. Whole numbers of up to 15 digits lie
    // below 2^53, where a double represents each of them exactly.
    return digits <= 15;
}

// Reads the text once from left to right. The calls go from loosest to tightest binding: sum,
// product, signed_factor, power, primary, which returns to sum inside parentheses and function
// arguments. Each of them advances i_ past what it read and returns the index of the node holding
// the result.
class parser {
  public:
    parser(std::string_view text, builder& b) : s_(text), b_(b) {}

    int whole() {
        const int root = sum();
        // sum has already skipped the blanks, so i_ is at the first character that cannot continue
        // the expression. In 2 p1 that is the p: multiplication has to be written out.
        if (i_ < s_.size()) {
            if (s_[i_] == ')') fail("unmatched ')'");
            fail("an operator or the end expected");
        }
        return root;
    }

  private:
    [[noreturn]] void fail(std::string what) const { throw refused{i_, std::move(what)}; }
    [[noreturn]] void fail_at(std::size_t at, std::string what) const {
        throw refused{at, std::move(what)};
    }

    void blanks() {
        while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
    }
    // Skips blanks even when the answer is no, so callers may look at s_[i_] directly afterwards
    // and errors point at the next visible character.
    bool next_is(char c) {
        blanks();
        return i_ < s_.size() && s_[i_] == c;
    }
    void expect(char c) {
        if (!next_is(c)) fail(std::string("'") + c + "' expected");
        ++i_;
    }

    // One more level of nesting, opened at byte `at`.
    void enter(std::size_t at) {
        // Bounds the recursion, and with it the stack used. Parentheses, function calls and signs
        // each count as a level, and the caller lowers depth_ once its part is read; after a
        // refusal the parser is abandoned, so no cleanup is needed. Long sums and products run in
        // loops and add no depth.
        if (++depth_ > max_depth)
            fail_at(at, "nested deeper than " + std::to_string(max_depth) + " levels");
    }

    int sum() {
        int x = product();
        for (;;) {
            if (next_is('+')) {
                const std::size_t at = i_++;
                // The result so far becomes the left operand, so equal precedence groups from the
                // left: 8 - 3 - 2 is (8 - 3) - 2 = 3. product() treats * and / the same way.
                x = b_.operation(op::add, at, x, product());
            } else if (next_is('-')) {
                const std::size_t at = i_++;
                x = b_.operation(op::sub, at, x, product());
            } else {
                return x;
            }
        }
    }

    int product() {
        int x = signed_factor();
        for (;;) {
            if (next_is('*')) {
                const std::size_t at = i_++;
                x = b_.operation(op::mul, at, x, signed_factor());
            } else if (next_is('/')) {
                const std::size_t at = i_++;
                x = b_.operation(op::div, at, x, signed_factor());
            } else {
                return x;
            }
        }
    }

    // A sign applies to the power after it: -x^2 is -(x^2).
    int signed_factor() {
        if (next_is('-') || next_is('+')) {
            const bool minus = s_[i_] == '-';
            const std::size_t at = i_;
            enter(i_++);
            // Calling itself allows repeated signs such as --x, and because product() starts each
            // factor here, 2 * -x needs no parentheses. A plus sign creates no node.
            const int x = signed_factor();
            --depth_;
            return minus ? b_.operation(op::neg, at, x) : x;
        }
        return power();
    }

    // x^y: a whole constant y keeps its meaning for any x (x^2 of a negative x); any other
    // exponent is the real power, defined for x > 0.
    int power() {
        const int x = primary();
        if (!next_is('^')) return x;
        const std::size_t at = i_++;
        blanks();
        const std::size_t start = i_;
        // Checked before the operand is read so that a missing exponent gets the message about
        // exponents rather than the general one of primary().
        if (i_ >= s_.size() || !(is_digit(s_[i_]) || is_letter(s_[i_]) || s_[i_] == '.' ||
                                 s_[i_] == '(' || s_[i_] == '-' || s_[i_] == '+'))
            fail(kExponent);
        const int y = exponent_operand();
        if (next_is('^')) fail("a power of a power needs parentheses");
        const node& e = b_.nodes[static_cast<std::size_t>(y)];
        // The exponent has been folded by now, so x^(4/2) counts as the whole power 2. An infinite
        // value would equal its own floor, hence the finiteness test; the range check below keeps
        // the cast to int defined.
        if (e.on == depends::constant && std::isfinite(e.value) && e.value == std::floor(e.value)) {
            if (std::fabs(e.value) > max_exponent)
                fail_at(start, "the exponent must lie between -" + std::to_string(max_exponent) +
                                   " and " + std::to_string(max_exponent));
            return b_.operation(op::pow, at, x, -1, static_cast<int>(e.value));
        }
        return b_.operation(op::rpow, at, x, y);
    }

    // The exponent: a primary, possibly signed (2^-t).
    int exponent_operand() {
        // Goes to primary() rather than power() after the sign, so in 2^-t^2 the second ^ is left
        // for power() to refuse.
        if (next_is('-') || next_is('+')) {
            const bool minus = s_[i_] == '-';
            const std::size_t at = i_;
            enter(i_++);
            const int y = exponent_operand();
            --depth_;
            return minus ? b_.operation(op::neg, at, y) : y;
        }
        return primary();
    }

    int primary() {
        blanks();
        if (i_ >= s_.size()) fail("a number, a name or '(' expected");
        const char c = s_[i_];
        if (c == '(') {
            enter(i_++);
            const int x = sum();
            expect(')');
            --depth_;
            return x;
        }
        if (is_digit(c) || c == '.') return number();
        if (is_letter(c)) return name();
        fail("a number, a name or '(' expected");
    }

    int number() {
        const std::size_t start = i_;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        }
        // Both .5 and 5. are accepted, but a point without digits is not a number.
        if (i_ - start == 1 && s_[start] == '.') fail_at(start, "a number, a name or '(' expected");
        // An e directly after the digits is taken as an exponent, so 2exp(t) is refused here for
        // lack of exponent digits.
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (i_ >= s_.size() || !is_digit(s_[i_])) fail("digits of the exponent expected");
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        }
        double v = 0;
        const char* first = s_.data() + start;
        const char* last = s_.data() + i_;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec == std::errc::result_out_of_range) fail_at(start, "number out of range");
        // The conversion must stop exactly where the scan above did; otherwise the two disagree on
        // what the literal is.
        if (ec != std::errc() || end != last) fail_at(start, "not a number");
        const bool exact = exact_literal(s_.substr(start, i_ - start));
        return b_.constant(v, exact ? interval(v) : outward::around(v));
    }

    int name() {
        const std::size_t start = i_;
        while (i_ < s_.size() && (is_letter(s_[i_]) || is_digit(s_[i_]))) ++i_;
        const std::string_view word = s_.substr(start, i_ - start);
        // Tried first so that p7 or p12 gets the message about the range of parameters. The word
        // pi passes on, since its second character is not a digit.
        if (const int k = parameter_number(word); k != 0) {
            if (k > max_parameters)
                fail_at(start, "unknown name '" + std::string(word) +
                                   "'; the parameters are p1 .. p" +
                                   std::to_string(max_parameters));
            return b_.leaf(static_cast<node::leaf>(static_cast<int>(node::leaf::p1) + k - 1));
        }
        if (word == "t") return b_.leaf(node::leaf::t);
        if (word == "pi") return b_.constant(PI, outward::around(PI));
        for (const function_name& f : kFunctionTable) {
            if (word != f.name) continue;
            if (!next_is('(')) fail("'(' expected after '" + std::string(word) + "'");
            ++i_;
            enter(start);
            const int a = sum();
            int b = -1;
            if (f.arguments == 2) {
                expect(',');
                b = sum();
            }
            expect(')');
            --depth_;
            return b_.operation(f.kind, start, a, b);
        }
        // A parenthesis after an unknown word means that a function was intended, so the message
        // lists the functions instead of the names.
        if (next_is('('))
            fail_at(start, "unknown function '" + std::string(word) + "'; " + kFunctions);
        fail_at(start, "unknown name '" + std::string(word) + "'; " + kNames);
    }

    std::string_view s_;
    builder& b_;
    std::size_t i_ = 0;
    int depth_ = 0;
};

// Characters (not bytes) before byte offset `at`, plus one.
std::size_t column_of(std::string_view text, std::size_t at) {
    std::size_t column = 1;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: an accented letter of two
    // bytes followed by an error at byte 2 gives column 2.
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    return column;
}

// Atomic so that programs built on different threads still get different ids.
std::atomic<std::uint64_t> next_id{1};

// See tape::scaled_wave.
bool is_scaled_wave(const detail::tape& t) {
    // Recognises one parameter times the sine or cosine of the other parameter scaled by a
    // constant or a function of t, as in p1 * sin(p2 * t), with the outer factors in either order.
    // p1 * sin(p1 * t) does not match, because the outer factor must be the other parameter.
    if (t.var_steps.size() != 3 || t.parameters != 2) return false;
    const step& scale = t.var_steps[0];
    const step& wave = t.var_steps[1];
    const step& product = t.var_steps[2];
    const bool param = scale.a == t.p1 || scale.a == t.p2;
    const std::uint32_t other = scale.a == t.p1 ? t.p2 : t.p1;
    return scale.kind == op::scale && param && scale.a_var && !scale.b_var &&
           scale.b < t.constants + t.times && !scale.after_trig &&
           (wave.kind == op::sin || wave.kind == op::cos) && wave.a == scale.out && wave.a_var &&
           product.kind == op::mul && product.out == t.root && product.a_var && product.b_var &&
           ((product.a == other && product.b == wave.out) ||
            (product.a == wave.out && product.b == other));
}

// Lays out the nodes reachable from the root: constants, then t and the values of t alone,
// then p1, p2 and the rest, each group in evaluation order.
detail::tape lay_out(const builder& b, int root) {
    const std::vector<node>& nodes = b.nodes;
    std::vector<bool> used(nodes.size(), false);
    used[static_cast<std::size_t>(root)] = true;
    // Operands have lower indices than their users, so a single backward pass marks everything the
    // root needs.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        if (!used[i] || nodes[i].kind != node::leaf::none) continue;
        used[nodes[i].s.a] = true;
        used[nodes[i].s.b] = true;
    }
    detail::tape t;
    std::vector<std::uint32_t> slot(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!used[i] || nodes[i].kind != node::leaf::constant) continue;
        slot[i] = t.constants++;
        t.constant_doubles.push_back(nodes[i].value);
        t.constant_outward.push_back(nodes[i].outer);
    }
    std::uint32_t next = t.constants;
    // t takes the slot right after the constants even when the expression does not use it, so
    // times is at least 1.
    const std::uint32_t t_slot = next++;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!used[i] || nodes[i].on != depends::time) continue;
        if (nodes[i].kind == node::leaf::t) {
            slot[i] = t_slot;
            t.uses_t = true;
        } else {
            slot[i] = next++;
        }
    }
    t.times = next - t.constants;
    // One slot per parameter up to the highest one used, p1 and p2 always.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!used[i] || !is_parameter(nodes[i].kind)) continue;
        const int k = static_cast<int>(nodes[i].kind) - static_cast<int>(node::leaf::p1) + 1;
        // The highest number decides the count: an expression using only p4 still reserves p1 to
        // p4, which keeps parameter i at slot p1 + (i - 1). uses records which of them really
        // occur.
        t.parameters = std::max(t.parameters, k);
        t.uses[static_cast<std::size_t>(k - 1)] = true;
    }
    t.p1 = next;
    t.p2 = next + 1;
    next += static_cast<std::uint32_t>(t.parameters);
    t.uses_p1 = t.uses[0];
    t.uses_p2 = t.uses[1];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!used[i] || nodes[i].on != depends::var) continue;
        if (is_parameter(nodes[i].kind)) {
            slot[i] = t.p1 + static_cast<std::uint32_t>(static_cast<int>(nodes[i].kind) -
                                                        static_cast<int>(node::leaf::p1));
        } else {
            slot[i] = next++;
        }
    }
    // For p1 * sin(p2 * t): t is slot 0, p1 and p2 are 1 and 2, the inner product 3, the sine 4
    // and the outer product 5, which is the root; slot_count is 6.
    t.slot_count = next;
    t.root = slot[static_cast<std::size_t>(root)];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!used[i] || nodes[i].kind != node::leaf::none) continue;
        const node& n = nodes[i];
        step s = n.s;
        s.out = slot[i];
        s.a = slot[n.s.a];
        s.b = slot[n.s.b];
        // Equal operand indices alone do not prove an operation unary, since p1 + p1 has them too,
        // so the binary kinds are excluded by name. mul is absent because the builder turns such a
        // product into a square.
        const bool unary = n.s.a == n.s.b && n.s.kind != op::add && n.s.kind != op::sub &&
                           n.s.kind != op::div && n.s.kind != op::min && n.s.kind != op::max &&
                           n.s.kind != op::rpow;
        // Steps that depend on t alone go to their own list, in evaluation order, and leave before
        // the flags about parameters are set.
        if (n.on == depends::time) {
            t.time_steps.push_back(s);
            continue;
        }
        s.a_var = nodes[n.s.a].on == depends::var;
        s.b_var = !unary && nodes[n.s.b].on == depends::var;
        s.after_trig = n.trig;
        if (s.kind == op::mul && s.a_var != s.b_var) {
            // One factor does not depend on p1 or p2: keep it as b.
            s.kind = op::scale;
            // For t * p2 the operands are exchanged, so users of a scale step can rely on a being
            // the factor that varies with the parameters.
            if (!s.a_var) std::swap(s.a, s.b);
            s.a_var = true;
            s.b_var = false;
        }
        if (s.kind == op::sin || s.kind == op::cos) t.bound_pass = true;
        t.var_steps.push_back(s);
    }
    // Must come last: the test reads the finished steps, the root and the slot numbers.
    t.scaled_wave = is_scaled_wave(t);
    return t;
}

}  // namespace

std::string refusal::message() const {
    return column == 0 ? what : "column " + std::to_string(column) + ": " + what;
}

std::string refusal::caret(std::string_view text) const {
    if (column == 0) return {};
    std::string line, marks;
    std::size_t col = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        line += c == '\n' || c == '\r' ? ' ' : c;
        if (!starts) continue;
        // A tab is copied into the marks so that the caret stays aligned however wide tabs are
        // shown. Line breaks in the text became spaces above, which keeps it on one line.
        if (col < column) marks += c == '\t' ? '\t' : ' ';
        ++col;
    }
    // Runs only when text has fewer than column - 1 characters; an error just past the end is
    // already reached by the loop above.
    while (col < column) {
        marks += ' ';
        ++col;
    }
    return line + "\n" + marks + "^";
}

program::program(std::string text, detail::tape t)
    : text_(std::move(text)), tape_(std::move(t)), id_(next_id.fetch_add(1)) {}

// Checks the length, parses, lays out the tape and wraps it in a program. A refusal of the
// expression is returned in out.error with no program set, not thrown to the caller.
compiled compile(std::string_view text) {
    compiled out;
    const std::size_t characters = column_of(text, text.size()) - 1;
    if (characters > max_length) {
        out.error.column = max_length + 1;
        out.error.what = "longer than " + std::to_string(max_length) + " characters";
        return out;
    }
    builder b;
    int root = 0;
    try {
        parser p(text, b);
        root = p.whole();
    } catch (const refused& r) {
        out.error.column = column_of(text, r.at);
        out.error.what = r.what;
        return out;
    }
    detail::tape t = lay_out(b, root);
    // Can only be tested after the layout, which fills uses from the nodes the root reaches. 2*t
    // is refused here without a column, while p1 - p1 passes, as it is not simplified.
    if (std::none_of(t.uses.begin(), t.uses.end(), [](bool u) { return u; })) {
        out.error.what = "the expression uses no parameter p1 .. p6: there is nothing to estimate";
        return out;
    }
    out.program = std::shared_ptr<const program>(new program(std::string(text), std::move(t)));
    return out;
}

}  // namespace expression

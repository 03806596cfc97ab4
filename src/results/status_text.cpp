/*
 * Words a result as one line: how many pieces or samples there are and the range of each
 * parameter. Bounds are rounded outward to three significant digits, the lower one down and the
 * upper one up. status_text chooses the wording and rect_text lists the ranges; outward_3 settles
 * sign, zero and non-finite values, then magnitude finds the digits and decimal lays them out.
 */
#include "results/status_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace results {

namespace {

// Used for the sign of a number only; the exponent from decimal keeps the ASCII "-", and read sees
// only text without a leading sign.
constexpr std::string_view minus = "\u2212";
constexpr std::string_view ellipsis = "\u2026";

// The decimal digits m times 10^p as plain text, or in e-notation when very large or small.
std::string decimal(int m, int p) {
    std::string d = std::to_string(m);
    // Trailing zeros move into the exponent: m = 250, p = -3 becomes "25" with p = -2 and prints
    // as 0.25.
    while (d.size() > 1 && d.back() == '0') {
        d.pop_back();
        ++p;
    }
    const int len = static_cast<int>(d.size());
    const int exponent = p + len - 1;  // of the leading digit
    // Plain text covers leading digits from 10^-5 to 10^6; m = 125, p = 5 has exponent 7 and gives
    // "1.25e7".
    if (exponent < -5 || exponent > 6) {
        std::string s = d.substr(0, 1);
        if (len > 1) s += "." + d.substr(1);
        return s + "e" + std::to_string(exponent);
    }
    if (p >= 0) return d + std::string(static_cast<std::size_t>(p), '0');
    const int point = len + p;  // digits before the point
    if (point <= 0) return "0." + std::string(static_cast<std::size_t>(-point), '0') + d;
    return d.substr(0, static_cast<std::size_t>(point)) + "." +
           d.substr(static_cast<std::size_t>(point));
}

double read(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// a > 0 rounded to 3 significant digits, toward +infinity when up.
std::string magnitude(double a, bool up) {
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 16);
    const std::string s(buffer, r.ptr);  // d.dddddddddddddddde±XX
    // The three leading digits become an integer, so the exponent drops by 2: 12.345 gives m =
    // 123, p = -1, hence 12.3 down and 12.4 up.
    int m = (s[0] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    const std::size_t e_at = s.find('e');
    int p = std::atoi(s.c_str() + e_at + 1) - 2;
    // The search starts at the fourth digit and stops at 'e' when the rest are zeros, so an exact
    // value is not raised.
    if (up && s.find_first_not_of('0', 4) < e_at) ++m;
    // Rounding 9.995 up takes m from 999 to 1000; 100 with the next exponent is the same value and
    // prints as 10.
    if (m == 1000) m = 100, ++p;
    // The 17 digits were rounded: make sure the bound is on the right side of a.
    std::string text = decimal(m, p);
    const double back = read(text);
    if (up && back < a) text = decimal(m + 1, p);
    if (!up && back > a) text = decimal(m - 1, p);
    return text;
}

std::string range(double lo, double hi) {
    return outward_3(lo, false) + ".." + outward_3(hi, true);
}

// "p1 a..b, p2 c..d", and a range more per parameter beyond p2.
std::string rect_text(const rect& h, const parameter_box& b) {
    std::string text = "p1 " + range(h.p1_lo, h.p1_hi) + ", p2 " + range(h.p2_lo, h.p2_hi);
    for (std::size_t i = 2; i < static_cast<std::size_t>(b.dimension); ++i)
        text += ", " + parameter_name(static_cast<int>(i) + 1) + " " + range(b.lo[i], b.hi[i]);
    return text;
}

}  // namespace

std::string outward_3(double x, bool up) {
    // Zero has no leading digit for magnitude to work on. Negative zero also ends here and gets no
    // sign.
    if (x == 0) return "0";
    if (!std::isfinite(x))
        return std::isnan(x) ? "nan" : x < 0 ? std::string(minus) + "inf" : "inf";
    // Raising a negative number shrinks its magnitude, so the direction flips: -1.237 rounded up
    // becomes 1.23 with a minus sign.
    if (x < 0) return std::string(minus) + magnitude(-x, !up);
    return magnitude(x, up);
}

std::string status_text(const estimation_result& r, const summary& s) {
    if (s.empty) return "no parameter vector is consistent";
    // Without pieces, as for samples, one hull stands for the whole set.
    if (!s.pieces_computed) {
        const std::size_t n = r.samples.size();
        return std::to_string(n) + (n == 1 ? " sample: " : " samples: ") +
               rect_text(s.hull, s.bounds);
    }
    const std::size_t n = s.pieces.size();
    std::string text = std::to_string(n) + (n == 1 ? " piece: " : " pieces: ");
    // Keeps the line short: of 5 pieces, three are written out and the text ends in "and 2 more".
    constexpr std::size_t shown = 3;
    for (std::size_t i = 0; i < n && i < shown; ++i) {
        if (i > 0) text += "; ";
        text += rect_text(s.pieces[i].hull, s.pieces[i].bounds);
    }
    if (n > shown)
        text += "; " + std::string(ellipsis) + " and " + std::to_string(n - shown) + " more";
    return text;
}

}  // namespace results

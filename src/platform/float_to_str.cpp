/*
 * Converts a real to text in two stages: the standard library rounds it to a fixed count of digits
 * in scientific form, then the digits and exponent are taken apart and laid out again in fixed or
 * scientific notation. The notation is chosen from the exponent after rounding. The separator is
 * supplied by the caller, and a separate function reads it from the user's locale.
 */
#include "platform/float_to_str.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <string_view>

namespace platform {

std::string FloatToStr(double value, char decimal_separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Also catches negative zero, which compares equal to 0 and so loses its sign.
    if (value == 0) return "0";

    // Round to 15 significant digits first: a carry may change the exponent, and so the notation
    // (999999999999999.9 becomes 1E15).
    char buf[40];
    // A precision of 14 counts the digits after the point, so with the leading one there are 15.
    // The longest result, such as -1.23456789012345e-308, fits the buffer easily.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // -d.dddde-XX

    const bool negative = sci.front() == '-';
    const std::size_t mantissa_start = negative ? 1 : 0;
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t i = mantissa_start; i < e_pos; ++i)
        if (sci[i] != '.') digits += sci[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::size_t exp_pos = e_pos + 1;
    const bool exp_negative = sci[exp_pos] == '-';
    // The sign is skipped by hand because from_chars does not accept a leading plus.
    if (sci[exp_pos] == '-' || sci[exp_pos] == '+') ++exp_pos;
    int exponent = 0;
    std::from_chars(sci.data() + exp_pos, sci.data() + sci.size(), exponent);
    if (exp_negative) exponent = -exponent;

    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            out += '0';
            out += decimal_separator;
            // For 0.00012 the digits are 12 and the exponent is -4, so three zeros follow the
            // separator.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto int_digits = static_cast<std::size_t>(exponent) + 1;
            // Digits that end before the units place are filled with zeros: 1200 has digits 12 and
            // exponent 3, so two zeros are added to reach four places.
            if (digits.size() <= int_digits) {
                out += digits;
                out.append(int_digits - digits.size(), '0');
            } else {
                // For 12.5 the digits are 125 and the exponent is 1, so two digits go before the
                // separator and the rest after it.
                out.append(digits, 0, int_digits);
                out += decimal_separator;
                out.append(digits, int_digits, std::string::npos);
            }
        }
    } else {
        out += digits[0];
        // A single digit takes no separator, so 1e16 becomes 1E16.
        if (digits.size() > 1) {
            out += decimal_separator;
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

char locale_decimal_separator() {
    // A locale object of its own, so the program's current locale is neither read nor changed.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // The byte is copied out before the locale is freed, since the string belongs to that locale.
    // An empty or longer separator gives the point.
    const char sep = (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') ? radix[0] : '.';
    freelocale(loc);
    return sep;
}

}  // namespace platform

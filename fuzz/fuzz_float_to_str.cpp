// The float-to-text conversion on arbitrary doubles and both decimal separators. Checks the
// format: at most 15 significant digits, no trailing zeros or needless separator, fixed
// notation exactly when the rounded magnitude lies in [0.00001, 10^15), an upper-case E with a
// bare exponent otherwise, and that the text reads back within half a unit of the 15th digit
// (5e-15 relative at most, plus the rounding of the read-back).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "platform/float_to_str.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::fail;
    fuzz::input in(data, size);
    const char sep = in.byte() % 2 == 0 ? '.' : ',';
    const double value = in.byte() % 4 == 0 ? in.raw<double>() : in.real();
    const std::string text = platform::FloatToStr(value, sep);

    if (std::isnan(value)) {
        if (text != "NAN") fail("NaN", text);
        return 0;
    }
    if (std::isinf(value)) {
        if (text != (value < 0 ? "-INF" : "INF")) fail("infinity", text);
        return 0;
    }
    if (value == 0) {
        if (text != "0") fail("zero", text);
        return 0;
    }

    const std::size_t e_pos = text.find('E');
    const std::string mantissa = text.substr(0, e_pos);
    int digits = 0, separators = 0;
    bool leading = true;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        const char c = mantissa[i];
        if (c == '-' && i == 0) continue;
        if (c == sep) {
            ++separators;
            continue;
        }
        if (c < '0' || c > '9') fail("unexpected character", text);
        if (c != '0') leading = false;
        if (!leading) ++digits;
    }
    if (digits == 0 || digits > 15) fail("significant digits", text);
    if (separators > 1) fail("separators", text);
    if (separators == 1 && (mantissa.back() == '0' || mantissa.back() == sep))
        fail("trailing zero or separator", text);
    if ((value < 0) != (text[0] == '-')) fail("sign", text);
    if (e_pos != std::string::npos) {
        const std::string exponent = text.substr(e_pos + 1);
        const std::size_t first = exponent[0] == '-' ? 1 : 0;
        if (exponent.size() <= first || (exponent[first] == '0' && exponent.size() > first + 1))
            fail("exponent", text);
        for (std::size_t i = first; i < exponent.size(); ++i)
            if (exponent[i] < '0' || exponent[i] > '9') fail("exponent", text);
    }

    std::string c_text = text;
    for (char& c : c_text)
        if (c == sep) c = '.';
    const double back = std::strtod(c_text.c_str(), nullptr);
    // Near the largest double the 15-digit rounding reads back as an infinity.
    const bool overflow = std::isinf(back) && std::fabs(value) > 1.797693134862315e308;
    if (back != value && !overflow && !(std::fabs(back - value) <= 5.2e-15 * std::fabs(value)))
        fail("does not read back", text);
    const double magnitude = std::fabs(back);
    const bool fixed = e_pos == std::string::npos;
    if (fixed != (magnitude >= 0.00001 && magnitude < 1e15)) fail("notation", text);
    return 0;
}

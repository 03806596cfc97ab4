// The toolkit's general conversion of a real to text, and the decimal separator of the user's
// locale that the window passes to it.
#pragma once

#include <string>

namespace platform {

// At most 15 significant digits, trailing zeros and a needless separator removed. Fixed notation
// when the rounded magnitude is at least 0.00001 and has at most 15 digits before the separator;
// otherwise scientific with an upper-case E and a bare exponent ("1.5E-9", "1E16"). Zero (of
// either sign) is "0"; infinities are "INF" and "-INF", a NaN is "NAN".
std::string FloatToStr(double value, char decimal_separator);

// The decimal separator of LC_NUMERIC in the locale named by the environment (LC_ALL,
// LC_NUMERIC, LANG), whatever the program's current locale. '.' when that locale is unknown or
// its separator is not a single byte.
char locale_decimal_separator();

}  // namespace platform

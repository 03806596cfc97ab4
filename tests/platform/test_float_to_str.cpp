/*
 * Fixes the text of doubles and the choice of decimal separator. FloatToStr takes the separator as
 * an argument and so is tested without touching any locale, while locale_decimal_separator takes
 * it from the environment variables and is tested by setting those.
 */
#include "platform/float_to_str.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "support/comma_locale.h"

namespace {

struct float_case {
    double value;
    const char* text;
};

// Values are rounded to 15 significant digits with trailing zeros dropped. The rounded value then
// picks the notation: fixed from 0.00001 up to below 1E15, exponent outside that, with zero plain.
// So 999999999999999.9 has 16 digits, rounds up to 1E15 and takes the exponent form, while the
// double just below 0.00001 rounds up to it and stays fixed.
TEST(FloatToStr, GeneralFormatWithPoint) {
    const double inf = std::numeric_limits<double>::infinity();
    const float_case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {0.2, "0.2"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},  // smallest magnitude in fixed notation
        {1.5e-5, "0.000015"},
        {9.999999e-6, "9.999999E-6"},
        {1.5e-9, "1.5E-9"},
        {9.172732129414385e-09, "9.17273212941438E-9"},  // prior at the initial sliders
        {0.9999999908272679, "0.999999990827268"},
        {123.456, "123.456"},
        {-123.456, "-123.456"},
        {-1.5e-9, "-1.5E-9"},
        {-2.0, "-2"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},  // 0.30000000000000004 rounds at 15 digits
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.6, "123456789012346"},
        {999999999999999.0, "999999999999999"},  // 15 integer digits: still fixed
        {1e15, "1E15"},
        {1e16, "1E16"},
        {1.25e20, "1.25E20"},
        {1e300, "1E300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        // Rounding to 15 digits carries into a new leading digit and so moves the notation.
        {999999999999999.9, "1E15"},
        {std::nextafter(0.00001, 0.0), "0.00001"},
        {9.9999999999999994, "10"},
        {inf, "INF"},
        {-inf, "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FloatToStr(c.value, '.'), c.text) << "value " << c.value;
    }
}

// Only the separator may differ from the point format: 1.5e-9 keeps its exponent form as "1,5E-9",
// and whole numbers such as 1E16 contain no separator at all.
TEST(FloatToStr, SeparatorIsTheArgument) {
    const float_case cases[] = {
        {0.2, "0,2"},       {1.0, "1"},           {-123.456, "-123,456"},
        {1.5e-9, "1,5E-9"}, {0.00001, "0,00001"}, {1e16, "1E16"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FloatToStr(c.value, ','), c.text) << "value " << c.value;
    }
}

TEST(LocaleDecimalSeparator, FollowsTheEnvironment) {
    // POSIX consults LC_ALL first, then LC_NUMERIC, then LANG. With the last two given no value,
    // the result in each block below depends on LC_ALL alone.
    test_support::scoped_env lc_numeric("LC_NUMERIC", std::nullopt);
    test_support::scoped_env lang("LANG", std::nullopt);
    {
        test_support::scoped_env all("LC_ALL", "C");
        EXPECT_EQ(platform::locale_decimal_separator(), '.');
    }
    {
        // A locale the machine does not know falls back to the point.
        test_support::scoped_env all("LC_ALL", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(platform::locale_decimal_separator(), '.');
    }
}

TEST(LocaleDecimalSeparator, CommaLocaleWhateverTheCurrentLocale) {
    const auto& dir = test_support::comma_locale_dir();
    if (dir.empty()) GTEST_SKIP() << "no comma locale can be built on this machine";
    // glibc searches the LOCPATH directory for compiled locales, so the comma locale can be found
    // without being installed on the system.
    test_support::scoped_env locpath("LOCPATH", dir.string());
    test_support::scoped_env lc_numeric("LC_NUMERIC", std::nullopt);
    test_support::scoped_env all("LC_ALL", test_support::comma_locale_name);
    // The program's own locale stays "C"; the environment's is the one asked for.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    EXPECT_EQ(test_support::without_leak_check(platform::locale_decimal_separator), ',');
    // localeconv reports the program's current locale. The point here, right after a comma was
    // returned, shows that the lookup left the global setting as it was.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

}  // namespace

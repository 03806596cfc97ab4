// Numbers and ranges as the user types them on the command line and in the dialogs.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace platform {

// A number in the C locale ("-0.5", "1e-3"), the whole text; none otherwise.
std::optional<double> parse_number(std::string_view text);
// "LO:HI" (blanks around either number allowed); none when the text is not two numbers.
std::optional<std::pair<double, double>> parse_range(std::string_view text);

}  // namespace platform

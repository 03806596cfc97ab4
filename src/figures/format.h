// The file formats of the figures, chosen by the file's extension.
#pragma once

#include <filesystem>
#include <optional>

namespace figures {

enum class format { pdf, svg, png };

// What the refusals list: ".pdf, .svg or .png".
inline constexpr const char* formats_accepted = ".pdf, .svg or .png";

// The format of file by its extension in any case; none for any other extension.
std::optional<format> format_of(const std::filesystem::path& file);

// The same, or std::invalid_argument: "\"FILE\": a figure is written as .pdf, .svg or .png".
format figure_format(const std::filesystem::path& file);

}  // namespace figures

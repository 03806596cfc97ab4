/*
 * Maps a file name's extension to an output format: format_of reports an unknown extension as an
 * empty optional, and figure_format turns that same result into an exception.
 */
#include "figures/format.h"

#include <stdexcept>
#include <string>

namespace figures {

std::optional<format> format_of(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // Folds only A to Z, independent of the locale, so ".PDF" matches ".pdf".
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == ".pdf") return format::pdf;
    if (ext == ".svg") return format::svg;
    if (ext == ".png") return format::png;
    return std::nullopt;
}

format figure_format(const std::filesystem::path& file) {
    const std::optional<format> f = format_of(file);
    if (!f) {
        throw std::invalid_argument("\"" + file.string() + "\": a figure is written as " +
                                    formats_accepted);
    }
    return *f;
}

}  // namespace figures

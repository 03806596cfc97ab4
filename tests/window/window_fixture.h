// A main window for a test: its own temporary output folder, Form1 pointing at it, and the
// random generators back at their start state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "support/files.h"
#include "window/Unit1.h"

namespace window_test {

using test_support::files_in;
using test_support::read_file;
using test_support::temp_dir;

// Width and height from a Windows bitmap's info header.
inline std::pair<std::int32_t, std::int32_t> bitmap_size(const std::string& bytes) {
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
        return static_cast<std::int32_t>(v);
    };
    return {le32(18), le32(22)};
}

// The report's pieces between its " \r\n " separators.
inline std::vector<std::string> report_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(" \r\n ", start);
        lines.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 4;
    }
    return lines;
}

inline int count_pixels(const platform::TImage& image, platform::TColor color) {
    int n = 0;
    for (platform::TColor c : image.raster()) n += c == color;
    return n;
}

struct window_fixture {
    window_fixture() {
        platform::reset_rand();
        platform::reset_RandG();
        form = std::make_unique<TForm1>();
        form->estimation.dir = dir.path();
        Form1 = form.get();
    }
    ~window_fixture() { Form1 = nullptr; }

    temp_dir dir;
    std::unique_ptr<TForm1> form;
};

}  // namespace window_test

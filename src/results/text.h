// Output of the exports: numbers in the shortest form that reads back to the same double, in
// the C locale whatever the user's locale, and text streamed in chunks to a sink.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/replace_file.h"

namespace results {

// v in the shortest form that reads back to the same double (std::to_chars): "0.04", "-10",
// "1e-05", "inf", "nan".
void append_number(std::string& out, double v);
std::string number(double v);

// Text gathered into chunks of about 64 KiB, each handed to the sink; flush() hands over the
// rest. The sink of a file is platform::file_replacement::write.
class chunked_text {
  public:
    explicit chunked_text(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
        buffer_.reserve(chunk + 256);
    }
    chunked_text& operator<<(std::string_view s) {
        buffer_.append(s);
        if (buffer_.size() >= chunk) flush();
        return *this;
    }
    chunked_text& operator<<(double v) {
        append_number(buffer_, v);
        if (buffer_.size() >= chunk) flush();
        return *this;
    }
    void flush() {
        if (!buffer_.empty()) sink_(buffer_);
        buffer_.clear();
    }

  private:
    static constexpr std::size_t chunk = 64 * 1024;
    std::function<void(std::string_view)> sink_;
    std::string buffer_;
};

// The text that write(chunked_text&) produces, as a string.
template <class Write>
std::string text_of(Write&& write) {
    std::string s;
    chunked_text out([&s](std::string_view chunk) { s.append(chunk); });
    write(out);
    out.flush();
    return s;
}

// The text that write(chunked_text&) produces, streamed into file, which it replaces whole on
// success (platform::file_replacement). Throws platform::file_error; an exception from write
// leaves the old file.
template <class Write>
void replace_with_text(const std::filesystem::path& file, Write&& write) {
    platform::file_replacement f(file);
    chunked_text out([&f](std::string_view chunk) { f.write(chunk); });
    write(out);
    out.flush();
    f.commit();
}

}  // namespace results

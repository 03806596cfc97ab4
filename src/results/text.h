// Output of the exports: numbers in the shortest form that reads back to the same double, in
// the C locale whatever the user's locale (domain.h's number_text), and text streamed in chunks
// to a sink.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "domain/domain.h"
#include "platform/replace_file.h"

namespace results {

// A time in seconds with three decimals in the C locale ("1.250"); one that is not finite
// reads "0.000".
std::string seconds_text(double s);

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
        append_number_text(buffer_, v);
        if (buffer_.size() >= chunk) flush();
        return *this;
    }
    // Text that append(std::string&) adds in place, as the JSON writer's functions do.
    template <class Append>
    chunked_text& write(Append&& append) {
        append(buffer_);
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

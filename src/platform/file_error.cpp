/*
 * Builds the texts of file write failures and gathers several failures into one exception. A
 * handler adds errors as they occur; each is split into single-file errors, marked if an older
 * file is still there, and stored until raise throws them together. Several steps recover the bare
 * reason by cutting off the prefix that the file_error constructor puts before it, so they depend
 * on that constructor's format.
 */
#include "platform/file_error.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace platform {

std::string printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Made unsigned so that bytes from 0x80 up pass through unchanged, which keeps UTF-8 text
        // whole, and so that the table indexes below cannot be negative.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            const char* hex = "0123456789abcdef";
            out += "\\x";
            // High four bits first: byte 0x1b gives 1 and then b, written as \x1b.
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string system_reason(int e) {
    return std::generic_category().message(e);
}

namespace {

// The text after "cannot write "<file>": " of the first error, then every other error's text,
// one per line.
std::string joined_reason(const std::vector<file_error>& errors) {
    if (errors.empty()) return {};
    const file_error& first = errors.front();
    // An error with an empty reason consists of the prefix alone, and its length tells how much to
    // cut. Without the cut, the base constructor would put the prefix in front of the first
    // failure twice.
    const std::string prefix = file_error(first.file(), "").what();
    std::string reason = std::string(first.what()).substr(prefix.size());
    for (std::size_t i = 1; i < errors.size(); ++i) {
        reason += '\n';
        reason += errors[i].what();
    }
    return reason;
}

}  // namespace

// The base is initialised before the member, so the vector is read in full before it is moved
// from. An empty vector gives an empty file name and reason.
file_errors::file_errors(std::vector<file_error> errors)
    : file_error(errors.empty() ? std::string() : errors.front().file(), joined_reason(errors)),
      errors_(std::move(errors)) {}

namespace {
constexpr std::string_view earlier_note = "; the file there is from an earlier run";
}

file_error with_earlier_note(const file_error& e) {
    const std::string text = e.what();
    // A text that already ends with the note is returned as it is, so passing an error through
    // twice does not repeat the note.
    if (text.size() >= earlier_note.size() &&
        text.compare(text.size() - earlier_note.size(), earlier_note.size(), earlier_note) == 0)
        return e;
    // With an error code the file test reports failure as false instead of throwing while another
    // error is being handled.
    std::error_code ec;
    if (e.file().empty() || !std::filesystem::is_regular_file(e.file(), ec)) return e;
    const std::string prefix = file_error(e.file(), "").what();
    return file_error(e.file(), text.substr(prefix.size()) + std::string(earlier_note));
}

void deferred_errors::add(const file_error& e) {
    // A combined error is split first, so the note is decided for each file separately.
    for (const file_error& one : e.each()) errors_.push_back(with_earlier_note(one));
}

void deferred_errors::raise() const {
    // The exception receives a copy; the collected list stays, and a second call throws again.
    if (!errors_.empty()) throw file_errors(errors_);
}

}  // namespace platform

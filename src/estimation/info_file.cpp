#include "estimation/info_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <locale>
#include <sstream>
#include <system_error>

#include "estimation/Main.h"
#include "platform/file_error.h"

std::ofstream info_stream;

namespace estimation_detail {

namespace {

// Writes through info_stream once this much text is collected.
constexpr std::size_t chunk_size = 1 << 20;

bool default_format(const std::ostream& os) {
    return os.flags() == (std::ios::skipws | std::ios::dec) && os.width() == 0 &&
           os.precision() > 0 && os.precision() <= 40;
}

void append_interval(std::string& out, const interval& x, int& precision) {
    if (x.empty) {
        out += "EmptyInterval";
        return;
    }
    if (x.inf == x.sup) {
        append_number(out, x.inf, precision);
        return;
    }
    precision = 14;
    out += '[';
    append_number(out, x.inf, 14);
    out += ", ";
    append_number(out, x.sup, 14);
    out += "] ";
}

}  // namespace

void append_number(std::string& out, double v, int precision) {
    char text[64];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, v, std::chars_format::general, precision);
    out.append(text, r.ptr);
}

void append_box(std::string& out, const box& x, int& precision) {
    out += "box :\t dim=";
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, x.dim()).ptr);
    out += '\n';
    if (x.is_empty()) out += "EmptyBox";
    for (int i = 1; i <= x.dim(); ++i) {
        out += "  ";
        out.append(text, std::to_chars(text, text + sizeof text, i).ptr);
        out += ": ";
        append_interval(out, x[i], precision);
        out += '\n';
    }
}

report_writer::report_writer()
    : precision_(static_cast<int>(info_stream.precision())), direct_(!default_format(info_stream)) {
    buffer_.reserve(chunk_size + 4096);
}

report_writer::~report_writer() {
    // Text not yet written is dropped when a run leaves by an exception; the precision is still
    // handed back.
    if (!direct_) info_stream.precision(precision_);
}

void report_writer::entry(const box& a) {
    if (direct_) {
        info_stream << "P = " << a << "\n";
        return;
    }
    buffer_ += "P = ";
    append_box(buffer_, a, precision_);
    buffer_ += '\n';
    if (buffer_.size() >= chunk_size) {
        info_stream.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
}

void report_writer::text(const std::string& s) {
    if (direct_) {
        info_stream << s;
        return;
    }
    buffer_ += s;
}

void report_writer::flush() {
    if (direct_) return;
    info_stream.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    info_stream.precision(precision_);
}

report_file open_report(const std::filesystem::path& dir) {
    report_file f;
    f.path = dir.empty() ? std::filesystem::path("info.txt") : dir / "info.txt";
    f.partial = f.path;
    f.partial.replace_filename(".info.txt.partial");
    f.name = f.path.string();
    if (info_stream.is_open()) info_stream.close();
    info_stream.clear();
    info_stream.imbue(std::locale::classic());
    errno = 0;
    info_stream.open(f.partial, std::ios::out | std::ios::trunc);
    f.opened = info_stream.is_open();
    if (!f.opened) f.open_errno = errno != 0 ? errno : EACCES;
    // Stays failed when the open failed, so these writes and all later ones are dropped.
    info_stream << "D\xE9"
                   "but\n\n";
    return f;
}

void close_report(const report_file& f, bool completed) {
    if (!f.opened) {
        info_stream.clear();
        throw platform::file_error(f.name, platform::system_reason(f.open_errno));
    }
    errno = 0;
    info_stream.close();
    const int e = errno;
    std::error_code ignored;
    if (info_stream.fail()) {
        info_stream.clear();
        std::filesystem::remove(f.partial, ignored);
        throw platform::file_error(f.name, platform::system_reason(e != 0 ? e : EIO));
    }
    if (!completed) {
        std::filesystem::remove(f.partial, ignored);
        return;
    }
    std::error_code ec;
    std::filesystem::rename(f.partial, f.path, ec);
    if (ec) {
        std::filesystem::remove(f.partial, ignored);
        throw platform::file_error(f.name, platform::system_reason(ec.value()));
    }
}

report_guard::~report_guard() {
    if (info_stream.is_open()) info_stream.close();
    if (file != nullptr && file->opened) {
        std::error_code ignored;
        std::filesystem::remove(file->partial, ignored);
    }
}

}  // namespace estimation_detail

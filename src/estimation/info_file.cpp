/*
 * Writes a run's text report through one global stream into a replacement file that is committed
 * or abandoned at the end. open_report remembers a failure instead of throwing it, and
 * close_report throws it later. Between them report_writer collects entries in memory and hands
 * chunks of about 1 MiB to a background thread, joining the previous one first so that chunks stay
 * in order and two threads never write at once. If the stream has unusual formatting, entries go
 * straight to it.
 */
#include "estimation/info_file.h"

#include <cerrno>
#include <charconv>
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

// Text is built by hand only under these settings. The limit of 40 digits also keeps a number
// within append_number's 64 bytes: sign, "0.000" and 40 digits make 46.
bool default_format(const std::ostream& os) {
    return os.flags() == (std::ios::skipws | std::ios::dec) && os.width() == 0 &&
           os.precision() > 0 && os.precision() <= 40;
}

// An interval with two different ends switches the caller's precision to 14 for what follows: a
// point printed with 6 digits before it gets 14 after it.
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
    finish_writing();
    if (!direct_) info_stream.precision(precision_);
}

void report_writer::finish_writing() {
    if (writer_.joinable()) writer_.join();
}

void report_writer::write_chunk() {
    finish_writing();
    // The writer thread reads only writing_, so entries can go on filling buffer_ meanwhile.
    writing_.swap(buffer_);
    buffer_.clear();
    buffer_.reserve(chunk_size + 4096);
    const auto write = [this] {
        info_stream.write(writing_.data(), static_cast<std::streamsize>(writing_.size()));
    };
    try {
        writer_ = std::thread(write);
    } catch (const std::system_error&) {
        write();  // no thread to be had: written here
    }
}

void report_writer::entry(const box& a) {
    if (direct_) {
        info_stream << "P = " << a << "\n";
        return;
    }
    buffer_ += "P = ";
    append_box(buffer_, a, precision_);
    buffer_ += '\n';
    if (buffer_.size() >= chunk_size) write_chunk();
}

bool report_writer::entry_text(const box& a, std::string& out) {
    // Text made in advance must not depend on what was printed before. A first interval with two
    // different ends sets precision 14 before any bound is written; otherwise a point could need
    // the report's current precision, so out is left untouched.
    if (a.dim() == 0 || a[1].empty || a[1].inf == a[1].sup) return false;
    out = "P = ";
    int precision = 14;
    append_box(out, a, precision);
    out += '\n';
    return true;
}

void report_writer::entry(const box& a, std::string_view text) {
    if (direct_) {
        entry(a);
        return;
    }
    buffer_ += text;
    // Leaves the same state as entry(a), since text from entry_text contains an interval with two
    // different ends.
    precision_ = 14;
    if (buffer_.size() >= chunk_size) write_chunk();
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
    // The last chunk has to be out before the rest is written behind it and the stream's precision
    // is touched.
    finish_writing();
    info_stream.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    info_stream.precision(precision_);
}

report_file open_report(const std::filesystem::path& dir) {
    report_file f;
    f.path = dir.empty() ? std::filesystem::path("info.txt") : dir / "info.txt";
    f.name = f.path.string();
    if (info_stream.is_open()) info_stream.close();
    info_stream.clear();
    info_stream.imbue(std::locale::classic());
    try {
        f.replacement = std::make_unique<platform::file_replacement>(f.path);
        errno = 0;
        info_stream.open(f.replacement->writing_path(), std::ios::out | std::ios::trunc);
        if (!info_stream.is_open()) {
            const int e = errno != 0 ? errno : EACCES;
            f.replacement.reset();
            throw platform::file_error(f.name, platform::system_reason(e));
        }
    } catch (const platform::file_error& e) {
        f.open_error = e;
        // From here replacement is null and open_error is set, the pair that close_report relies
        // on.
        info_stream.setstate(std::ios::failbit);
    }
    // Dropped when the stream is failed, as are all later writes.
    info_stream << "D\xE9"
                   "but\n\n";
    return f;
}

void close_report(const report_file& f, bool completed,
                  std::unique_ptr<platform::file_replacement>* handover) {
    if (!f.replacement) {
        info_stream.clear();
        throw *f.open_error;
    }
    errno = 0;
    info_stream.close();
    // Saved before another call can change errno. Closing writes out what is still buffered, so a
    // full disk may show only here; an earlier failed write also keeps the stream failed.
    const int e = errno;
    if (info_stream.fail()) {
        info_stream.clear();
        f.replacement->abandon();
        throw platform::file_error(f.name, platform::system_reason(e != 0 ? e : EIO));
    }
    if (completed && handover != nullptr) {
        *handover = std::move(f.replacement);
    } else if (completed) {
        f.replacement->commit();
    } else {
        f.replacement->abandon();
    }
}

void report_sync::start(const report_file& file, void (*before)()) {
    if (!file.replacement) return;
    // The sync can cover only text that has left the stream's own buffer.
    info_stream.flush();
    platform::file_replacement* f = file.replacement.get();
    const auto sync = [f, before] {
        if (before != nullptr) before();
        try {
            f->sync();
        } catch (const platform::file_error&) {
            // kept by the file: the commit throws it
        }
    };
    try {
        thread_ = std::thread(sync);
    } catch (const std::system_error&) {
        // no thread to be had: the commit syncs it
    }
}

// On an early exit the stream is closed before its file is dropped. After a handover replacement
// is null, so nothing is abandoned.
report_guard::~report_guard() {
    if (info_stream.is_open()) info_stream.close();
    if (file != nullptr && file->replacement) file->replacement->abandon();
}

}  // namespace estimation_detail

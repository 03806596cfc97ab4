#include "measurements/measurements.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "domain/domain.h"
#include "platform/file_error.h"

namespace measurements {

namespace {

constexpr std::size_t max_columns = 4;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Column names for messages when the file has no header row.
const char* const default_names[3][max_columns] = {
    {"t", "y", "", ""},
    {"t", "y", "e", ""},
    {"t_lo", "t_hi", "y_lo", "y_hi"},
};

struct field {
    std::size_t column;  // from 1, in the line as stored in the file
    std::string_view text;
};

// The fields of a row: all of them counted, the first max_columns + 1 kept (one beyond the
// most a layout has, so that a row with too many is pointed at its first extra field).
struct row {
    field fields[max_columns + 1];
    std::size_t count = 0;
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Tabs win over commas (a tab-separated file may hold decimal commas, which then get a clear
// message), commas over blanks.
char delimiter_of(std::string_view line) {
    if (line.find('\t') != std::string_view::npos) return '\t';
    if (line.find(',') != std::string_view::npos) return ',';
    return ' ';
}

// Calls f(column, text) for each field of line, delimited by delim (' ' for runs of blanks);
// the blanks around a field are not part of it.
template <class F>
void for_each_field(std::string_view line, std::size_t base, char delim, F&& f) {
    const std::size_t n = line.size();
    if (delim == ' ') {
        std::size_t i = 0;
        while (true) {
            while (i < n && blank(line[i])) ++i;
            if (i == n) return;
            const std::size_t start = i;
            while (i < n && !blank(line[i])) ++i;
            f(base + start + 1, line.substr(start, i - start));
        }
    }
    std::size_t start = 0;
    while (true) {
        std::size_t end = line.find(delim, start);
        if (end == std::string_view::npos) end = n;
        std::size_t a = start, b = end;
        while (a < b && blank(line[a])) ++a;
        while (b > a && blank(line[b - 1])) --b;
        f(base + a + 1, line.substr(a, b - a));
        if (end == n) return;
        start = end + 1;
    }
}

void split(std::string_view line, std::size_t base, char delim, row& r) {
    r.count = 0;
    for_each_field(line, base, delim, [&r](std::size_t column, std::string_view text) {
        if (r.count <= max_columns) r.fields[r.count] = {column, text};
        ++r.count;
    });
}

// A number as written: an optional sign, then a digit or a point followed by a digit.
bool looks_numeric(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i < s.size() && s[i] == '.') ++i;
    return i < s.size() && digit(s[i]);
}

enum class parse_status { ok, not_a_number, not_finite, out_of_range, too_small };

// For a decimal number that does not fit a double: true when it is too close to 0 rather than
// too large, from its decimal exponent (the digits before the point, less leading zeros, or
// the zeros after it, plus the written exponent).
bool below_doubles(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    long long exponent = 0;
    bool seen_digit = false, after_point = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            after_point = true;
        } else if (s[i] != '0' || seen_digit) {
            if (!seen_digit && after_point) --exponent;
            if (!after_point && seen_digit) ++exponent;
            seen_digit = true;
        } else if (after_point) {
            --exponent;  // a zero before the first significant digit, after the point
        }
    }
    long long written = 0;
    if (i < s.size()) {
        const char* b = s.data() + i + 1;
        if (b != s.data() + s.size() && *b == '+') ++b;
        const auto r = std::from_chars(b, s.data() + s.size(), written);
        if (r.ec == std::errc::result_out_of_range) return *b == '-';
    }
    return exponent + written < 0;
}

// Reads s whole as a decimal number in the C locale: an optional sign, digits with an optional
// point, an optional exponent. No infinities, NaNs or hexadecimal.
parse_status parse_number(std::string_view s, double& v) {
    const char* b = s.data();
    const char* const e = b + s.size();
    if (b != e && *b == '+') {
        ++b;
        if (b != e && *b == '-') return parse_status::not_a_number;
    }
    const auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ptr != e || b == e) return parse_status::not_a_number;
    if (r.ec == std::errc::result_out_of_range)
        return below_doubles(s) ? parse_status::too_small : parse_status::out_of_range;
    if (r.ec != std::errc()) return parse_status::not_a_number;
    if (!std::isfinite(v)) return parse_status::not_finite;
    return parse_status::ok;
}

// The field's text for a message: at most 40 bytes, control bytes shown as '?'.
std::string shown(std::string_view s) {
    constexpr std::size_t limit = 40;
    std::string r = "\"";
    for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        r += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    if (s.size() > limit) r += "...";
    r += '"';
    return r;
}

interval ordered(double lo, double hi) {
    interval x;
    x.inf = lo;
    x.sup = hi;
    x.empty = false;
    return x;
}

}  // namespace

read_error::read_error(problem kind, std::string file, std::size_t line, std::size_t column,
                       std::string reason)
    : std::runtime_error(line == 0 ? file + ": " + reason
                                   : file + ":" + std::to_string(line) + ":" +
                                         std::to_string(column) + ": " + reason),
      kind_(kind),
      file_(std::move(file)),
      line_(line),
      column_(column),
      reason_(std::move(reason)) {}

struct reader::state {
    enum class phase { first_row, after_header, rows };

    read_options options;
    data_set out;
    std::string carry;  // the start of a line whose end has not arrived yet
    std::size_t line = 0;
    std::size_t base = 0;  // bytes dropped from the start of the current line (a byte order mark)
    phase at = phase::first_row;
    std::string header_text;
    std::size_t header_line = 0, header_base = 0;
    std::size_t columns = 0;
    bool spent = false;
    row r;

    [[noreturn]] void fail(problem kind, std::size_t column, const std::string& reason) {
        spent = true;
        throw read_error(kind, out.source, line, column, reason);
    }

    std::string column_name(std::size_t i) const {
        std::string name = "column " + std::to_string(i + 1);
        if (i < out.column_names.size()) return name + " " + shown(out.column_names[i]);
        if (columns >= 2 && columns <= max_columns)
            return name + " \"" + default_names[columns - 2][i] + "\"";
        return name;
    }

    std::string layout_names() const {
        std::string s = "(";
        for (std::size_t i = 0; i < columns; ++i) {
            if (i > 0) s += ", ";
            s += i < out.column_names.size() ? out.column_names[i] : default_names[columns - 2][i];
        }
        return s + ")";
    }

    // The current line is longer than the cap; start holds its first bytes.
    [[noreturn]] void line_too_long(std::string_view start) {
        const std::size_t nul = start.substr(0, options.max_line_length).find('\0');
        if (nul != std::string_view::npos)
            fail(problem::not_text, nul + 1, "not a text file (a NUL byte)");
        cr_line_ends(start.substr(0, options.max_line_length));
        fail(problem::line_too_long, options.max_line_length + 1,
             "a line longer than " + std::to_string(options.max_line_length) + " bytes");
    }

    // A CR inside a line: the file's lines end with CR alone, which this reader does not take
    // as line ends (the whole file would be one line).
    void cr_line_ends(std::string_view text) {
        const std::size_t cr = text.find('\r');
        if (cr != std::string_view::npos)
            fail(problem::cr_line_ends, cr + 1,
                 "lines end with CR alone (old Mac text); convert them to LF or CR LF");
    }

    void take_line(std::string_view text) {
        ++line;
        base = 0;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.size() > options.max_line_length) line_too_long(text);
        cr_line_ends(text);
        if (line == 1 && text.substr(0, byte_order_mark.size()) == byte_order_mark) {
            text.remove_prefix(byte_order_mark.size());
            base = byte_order_mark.size();
        }
        const std::size_t nul = text.find('\0');
        if (nul != std::string_view::npos)
            fail(problem::not_text, base + nul + 1, "not a text file (a NUL byte)");
        std::size_t first = 0;
        while (first < text.size() && blank(text[first])) ++first;
        if (first == text.size() || text[first] == '#') return;

        switch (at) {
            case phase::rows:
                split(text, base, out.delimiter, r);
                measurement(text);
                return;
            case phase::first_row:
                first_row(text);
                return;
            case phase::after_header:
                first_data_row(text);
                return;
        }
    }

    // A first row with a field that is not a number is a header, unless one of its fields
    // looks like a number: then it is a row of measurements with a mistake, reported as such.
    void first_row(std::string_view text) {
        const char delim = delimiter_of(text);
        bool all_numbers = true, some_numeric = false;
        for_each_field(text, base, delim, [&](std::size_t, std::string_view s) {
            double v;
            if (parse_number(s, v) != parse_status::ok) all_numbers = false;
            if (looks_numeric(s)) some_numeric = true;
        });
        if (!all_numbers && !some_numeric) {
            header_text.assign(text);
            header_line = line;
            header_base = base;
            at = phase::after_header;
            return;
        }
        out.delimiter = delim;
        split(text, base, delim, r);
        start_rows(r.count);
        measurement(text);
    }

    void first_data_row(std::string_view text) {
        out.delimiter = delimiter_of(text);
        for_each_field(
            header_text, header_base, out.delimiter,
            [this](std::size_t, std::string_view s) { out.column_names.emplace_back(s); });
        split(text, base, out.delimiter, r);
        if (out.column_names.size() != r.count && r.count >= 2 && r.count <= max_columns) {
            const std::size_t data_line = line;
            line = header_line;
            fail(problem::header, header_base + 1,
                 "the header row names " + std::to_string(out.column_names.size()) +
                     " columns but the first measurement (line " + std::to_string(data_line) +
                     ") has " + std::to_string(r.count));
        }
        out.data_file = header_text == data_file_header && out.delimiter == ' ';
        start_rows(r.count);
        measurement(text);
    }

    void start_rows(std::size_t count) {
        if (count < 2 || count > max_columns) {
            fail(problem::columns, base + 1,
                 "expected 2 columns (t, y), 3 (t, y, e) or 4 (t_lo, t_hi, y_lo, y_hi), found " +
                     std::to_string(count));
        }
        columns = count;
        out.columns = static_cast<layout>(count);
        if (count == 2) {
            if (!options.y_err)
                fail(problem::half_width_needed, base + 1,
                     "2 columns " + layout_names() + ": the output half-width E is needed");
            const double E = *options.y_err;
            if (!std::isfinite(E) || E < 0) {
                fail(problem::bad_half_width, base + 1,
                     "the output half-width E = " + number_text(E) +
                         " must be a finite number, 0 or more");
            }
        }
        at = phase::rows;
    }

    double number(std::size_t i) {
        const field& f = r.fields[i];
        double v = 0;
        switch (parse_number(f.text, v)) {
            case parse_status::ok:
                return v;
            case parse_status::not_finite:
                fail(problem::not_finite, f.column,
                     "expected a finite number in " + column_name(i) + ", found " + shown(f.text));
            case parse_status::out_of_range:
                fail(problem::not_finite, f.column,
                     shown(f.text) + " in " + column_name(i) +
                         " is beyond the range of double precision numbers");
            case parse_status::too_small:
                fail(problem::not_finite, f.column,
                     shown(f.text) + " in " + column_name(i) +
                         " is closer to 0 than double precision numbers reach; write 0");
            case parse_status::not_a_number:
                break;
        }
        if (f.text.empty())
            fail(problem::not_a_number, f.column,
                 "expected a number in " + column_name(i) + ", found nothing");
        std::string what = "a number";
        const std::string_view unsigned_text = f.text.substr(f.text[0] == '-' || f.text[0] == '+');
        if (unsigned_text.size() > 1 && unsigned_text[0] == '0' &&
            (unsigned_text[1] == 'x' || unsigned_text[1] == 'X'))
            what = "a decimal number";
        else if (f.text.find(',') != std::string_view::npos && looks_numeric(f.text))
            what = "a number with a decimal point";
        fail(problem::not_a_number, f.column,
             "expected " + what + " in " + column_name(i) + ", found " + shown(f.text));
    }

    void reversed(std::size_t lo, std::size_t hi) {
        fail(problem::reversed, r.fields[lo].column,
             "the lower end " + std::string(r.fields[lo].text) + " (" + column_name(lo) +
                 ") is above the upper end " + std::string(r.fields[hi].text) + " (" +
                 column_name(hi) + ")");
    }

    void measurement(std::string_view text) {
        if (r.count != columns) {
            const std::size_t column =
                r.count > columns ? r.fields[columns].column : base + text.size() + 1;
            fail(problem::columns, column,
                 "expected " + std::to_string(columns) + " columns " + layout_names() + ", found " +
                     std::to_string(r.count));
        }
        double v[max_columns];
        for (std::size_t i = 0; i < columns; ++i) v[i] = number(i);
        if (out.T.size() >= options.max_measurements)
            fail(problem::too_many, base + 1,
                 "more than " + std::to_string(options.max_measurements) + " measurements");
        interval T, Y;
        if (columns == 4) {
            if (!(v[0] <= v[1])) reversed(0, 1);
            if (!(v[2] <= v[3])) reversed(2, 3);
            T = ordered(v[0], v[1]);
            Y = ordered(v[2], v[3]);
        } else {
            const double e = columns == 3 ? v[2] : *options.y_err;
            if (e < 0)
                fail(problem::negative_half_width, r.fields[2].column,
                     "the half-width " + std::string(r.fields[2].text) + " in " + column_name(2) +
                         " is negative");
            const double lo = v[1] - e, hi = v[1] + e;
            if (!std::isfinite(lo) || !std::isfinite(hi))
                fail(problem::not_finite, r.fields[columns - 1].column,
                     "y - e or y + e is beyond the range of double precision numbers");
            T = interval(v[0]);
            Y = ordered(lo, hi);
        }
        // The models take a measurement at its time's centre, (t_lo + t_hi) / 2: one that
        // overflows would make t * p2 not a number on boxes with a zero bound.
        if (!std::isfinite(center(T)))
            fail(problem::not_finite, r.fields[0].column,
                 "the centre of the time " + std::string(columns == 4 ? "interval " : "") +
                     "is beyond the range of double precision numbers (times must lie within "
                     "+-8.9e307)");
        out.T.push_back(T);
        out.Y.push_back(Y);
    }
};

reader::reader(std::string source, const read_options& options) : s_(std::make_unique<state>()) {
    s_->options = options;
    s_->out.source = std::move(source);
}

reader::~reader() = default;

void reader::feed(std::string_view piece) {
    state& s = *s_;
    if (s.spent) throw std::logic_error("measurements::reader used after an error or finish");
    const std::size_t max = s.options.max_line_length;
    while (!piece.empty()) {
        const std::size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        // One byte beyond the cap is held for the CR of a CRLF line end, which does not count.
        if (s.carry.size() + part.size() > max + 1) {
            s.carry.append(part.substr(0, max + 1 - s.carry.size()));
            ++s.line;
            s.line_too_long(s.carry);
        }
        if (end == std::string_view::npos) {
            s.carry.append(part);
            return;
        }
        if (s.carry.empty()) {
            s.take_line(part);
        } else {
            s.carry.append(part);
            s.take_line(s.carry);
            s.carry.clear();
        }
        piece.remove_prefix(end + 1);
    }
}

data_set reader::finish() {
    state& s = *s_;
    if (s.spent) throw std::logic_error("measurements::reader used after an error or finish");
    if (!s.carry.empty()) s.take_line(s.carry);
    s.carry.clear();
    s.spent = true;
    if (s.out.T.empty()) {
        s.line = 0;
        s.fail(problem::no_measurement, 0,
               s.at == state::phase::after_header ? "a header row and no measurement"
                                                  : "no measurement");
    }
    return std::move(s.out);
}

data_set read_text(std::string_view text, const std::string& source, const read_options& options) {
    reader r(source, options);
    r.feed(text);
    return r.finish();
}

data_set read_file(const std::filesystem::path& path, const read_options& options) {
    const std::string name = path.string();
    const auto interrupted = [&] {
        return read_error(problem::interrupted, name, 0, 0, "reading interrupted");
    };
    const bool polled = static_cast<bool>(options.idle);
    const auto stopped = [&] { return options.stop != nullptr && options.stop->load(); };
    int fd = -1;
    // Opening a FIFO waits for its writer, unless the reading is polled; a signal that
    // interrupts the wait ends it when the caller asked to stop.
    while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (polled ? O_NONBLOCK : 0))) < 0 &&
           errno == EINTR)
        if (options.stop != nullptr && options.stop->load()) throw interrupted();
    if (fd < 0)
        throw read_error(problem::cannot_read, name, 0, 0,
                         "cannot be opened: " + platform::system_reason(errno));
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } const close_at_exit{fd};
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw read_error(problem::cannot_read, name, 0, 0, "is a folder, not a file");

    reader r(name, options);
    constexpr std::size_t buffer_size = 1 << 16;
    const std::unique_ptr<char[]> buffer(new char[buffer_size]);
    while (true) {
        if (polled) {
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, 100);
            if (ready <= 0) {
                if (ready < 0 && errno != EINTR)
                    throw read_error(problem::cannot_read, name, 0, 0,
                                     "cannot be read: " + platform::system_reason(errno));
                options.idle();
                if (stopped()) throw interrupted();
                continue;
            }
        }
        const ssize_t n = ::read(fd, buffer.get(), buffer_size);
        if (n < 0) {
            // A FIFO opened without waiting: no byte yet.
            if (polled && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (errno == EINTR) {
                if (options.stop != nullptr && options.stop->load()) throw interrupted();
                continue;
            }
            throw read_error(problem::cannot_read, name, 0, 0,
                             "cannot be read: " + platform::system_reason(errno));
        }
        if (n == 0) break;
        r.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
    return r.finish();
}

}  // namespace measurements

// Measurement files: the program's own "data.txt" and delimited text (commas, tabs or blanks)
// with 2, 3 or 4 columns, read into the two interval vectors that an experiment holds.
//
// A file is read whole, as a stream through a fixed buffer, before the caller sees anything:
// the result is a new data set, or a read_error naming the file, the line, the column and what
// was expected. Numbers are read in the C locale whatever the user's locale.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "interval/interval.h"

namespace measurements {

// The header line of "data.txt" (the program writes it; reading it marks the file as one).
inline constexpr std::string_view data_file_header = "Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])";

// The meaning of the columns, chosen by their number.
enum class layout {
    point = 2,        // t, y: T = [t, t], Y = [y - E, y + E] with E from the caller
    point_error = 3,  // t, y, e: T = [t, t], Y = [y - e, y + e]
    intervals = 4,    // t_lo, t_hi, y_lo, y_hi
};

struct data_set {
    std::vector<interval> T;  // time interval of each measurement, in file order
    std::vector<interval> Y;  // output interval of each measurement
    std::string source;       // the file name as given (or the name passed to read_text)
    bool data_file = false;   // the file starts with the "data.txt" header
    layout columns = layout::intervals;
    char delimiter = ' ';                   // ',', '\t', or ' ' for runs of blanks
    std::vector<std::string> column_names;  // from the header row; empty without one

    std::size_t size() const { return T.size(); }
};

struct read_options {
    // The output half-width E of a two-column file; without it such a file is refused with
    // problem::half_width_needed at its first measurement, before anything else is read.
    std::optional<double> y_err;
    std::size_t max_measurements = 10'000'000;
    std::size_t max_line_length = std::size_t{1} << 20;  // bytes, line end excluded
    // When set and true at a read that a signal interrupts (a pipe or FIFO whose writer is
    // silent), read_file stops with problem::interrupted instead of waiting on.
    const std::atomic<bool>* stop = nullptr;
    // When set, the file is opened without waiting for a FIFO's writer and read through
    // poll(); idle runs whenever nothing has come for a tenth of a second (a window handles its
    // events there), and the stop flag is checked after it.
    std::function<void()> idle;
};

enum class problem {
    cannot_read,          // opening or reading failed (the system's reason), or a folder
    interrupted,          // read_options::stop was set while the file was read
    not_text,             // a NUL byte
    cr_line_ends,         // lines ended by CR alone (old Mac text)
    line_too_long,        // longer than read_options::max_line_length
    header,               // the header row does not match the rows under it
    columns,              // a row with another number of columns, or not 2 to 4 of them
    not_a_number,         // a field that is not a decimal number
    not_finite,           // inf, nan, beyond the range of doubles, y +- e or a time's centre
                          // overflows
    reversed,             // a lower end above its upper end
    negative_half_width,  // e < 0 in a three-column file
    half_width_needed,    // a two-column file and no read_options::y_err
    bad_half_width,       // read_options::y_err negative or not finite
    no_measurement,       // nothing but blank lines, comments and a header
    too_many,             // more than read_options::max_measurements
};

// what() is "FILE:LINE:COLUMN: reason", or "FILE: reason" when the problem has no position
// (line and column 0). Lines and columns count from 1; a column is a byte offset in the line.
class read_error : public std::runtime_error {
  public:
    read_error(problem kind, std::string file, std::size_t line, std::size_t column,
               std::string reason);
    problem kind() const { return kind_; }
    const std::string& file() const { return file_; }
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }
    const std::string& reason() const { return reason_; }

  private:
    problem kind_;
    std::string file_;
    std::size_t line_, column_;
    std::string reason_;
};

// Reads the file at path. Throws read_error.
data_set read_file(const std::filesystem::path& path, const read_options& options = {});
// Reads text as the content of a file named source. Throws read_error.
data_set read_text(std::string_view text, const std::string& source,
                   const read_options& options = {});

// The reader behind both: text fed in pieces of any size, cut anywhere. A line is held only
// until its end arrives, never beyond max_line_length. feed and finish throw read_error; after
// an error the reader is spent.
class reader {
  public:
    explicit reader(std::string source, const read_options& options = {});
    ~reader();
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    void feed(std::string_view piece);
    data_set finish();

  private:
    struct state;
    std::unique_ptr<state> s_;
};

}  // namespace measurements

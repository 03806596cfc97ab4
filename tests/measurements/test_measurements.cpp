/*
 * Tests how text rows of two to four numbers become the interval pairs T and Y of a data_set, and
 * how bad input is refused. Input goes in as a whole string, byte by byte, as a file or through a
 * FIFO, and what was read comes back as plain bounds that are compared exactly. Bad input has to
 * end in a read_error, checked by its kind, position or wording. Other tests write a data file
 * from an Experiment and read it back, or read under a locale with a decimal comma. In the FIFO
 * test the options point at a stop flag owned by the test, which has to be cleared between its two
 * reads.
 */
#include "measurements/measurements.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "experiment/experiment.h"
#include "platform/random.h"
#include "support/comma_locale.h"
#include "support/files.h"

namespace fs = std::filesystem;
using measurements::data_set;
using measurements::layout;
using measurements::problem;
using measurements::read_error;
using measurements::read_options;
using namespace std::string_literals;

namespace {

using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

// One measurement as four plain numbers, so that whole tables can be written as literals. The two
// operators below let EXPECT_EQ compare vectors of them and print readable values when they
// differ.
struct bounds {
    double t_lo, t_hi, y_lo, y_hi;
};

// Pairs T[k] with Y[k] by index up to d.size(), so it relies on both being at least that long.
std::vector<bounds> bounds_of(const data_set& d) {
    std::vector<bounds> r;
    for (std::size_t k = 0; k < d.size(); ++k)
        r.push_back({d.T[k].inf, d.T[k].sup, d.Y[k].inf, d.Y[k].sup});
    return r;
}

// Exact comparison with no tolerance, so expected values must be the very doubles the reader
// yields. Since -0.0 == 0.0, a lost sign of zero goes unnoticed here and needs std::signbit.
bool operator==(const bounds& a, const bounds& b) {
    return a.t_lo == b.t_lo && a.t_hi == b.t_hi && a.y_lo == b.y_lo && a.y_hi == b.y_hi;
}

std::ostream& operator<<(std::ostream& os, const bounds& b) {
    return os << "[" << b.t_lo << ", " << b.t_hi << "] x [" << b.y_lo << ", " << b.y_hi << "]";
}

// The same text fed one byte at a time, so that every line is cut at every place.
data_set read_bytewise(const std::string& text, const read_options& options) {
    // The view passed to feed points at the loop variable, which changes with the next byte. The
    // reader therefore has to use or copy the byte before feed returns.
    measurements::reader r("bytes", options);
    for (char c : text) r.feed(std::string_view(&c, 1));
    // A last line without a line end, such as "5,6,7,8" in the layout cases, can only be completed
    // here, because feed cannot know that no more bytes follow.
    return r.finish();
}

// One accepted text and what it must read as. y_err is the half-width for texts with two columns
// and stays empty for the others; names is empty when the text has no header row.
struct layout_case {
    const char* name;
    std::string text;
    std::optional<double> y_err;
    std::vector<bounds> expected;
    layout columns;
    char delimiter;
    std::vector<std::string> names;
    bool data_file;
};

TEST(ReadMeasurements, EveryLayout) {
    // The header constant carries no line end, so the rows appended to it begin with one. Its
    // columns are parted by two blanks, yet the expected delimiter is a single ' ', as a run of
    // blanks counts as one separator.
    const std::string data_file_text = std::string(measurements::data_file_header) +
                                       "\n0.0199  0.0201  1.5  1.7\n-1e-05  3  -2  -1.5\n";
    // With three columns the row t, y, e gives T = [t, t] and Y = [y - e, y + e]: "1 2 3" becomes
    // [1, 1] x [-1, 5], and an error of 0 leaves the single value [-4, -4]. With two columns y_err
    // takes the place of e, so "1 2" with 0.5 becomes [1, 1] x [1.5, 2.5].
    const std::vector<layout_case> cases = {
        {"four columns, blanks",
         "0 1 2 3\n4  5\t 6 7\n",
         {},
         {{0, 1, 2, 3}, {4, 5, 6, 7}},
         layout::intervals,
         ' ',
         {},
         false},
        {"four columns, commas, header",
         "t_lo,t_hi,y_lo,y_hi\n0, 1 ,2,3\n",
         {},
         {{0, 1, 2, 3}},
         layout::intervals,
         ',',
         {"t_lo", "t_hi", "y_lo", "y_hi"},
         false},
        {"three columns, tabs, header with blanks, CRLF",
         "time (s)\tvalue\terror\r\n1\t2\t0.5\r\n",
         {},
         {{1, 1, 1.5, 2.5}},
         layout::point_error,
         '\t',
         {"time (s)", "value", "error"},
         false},
        {"three columns, commas",
         "1,2,0.25\n3,-4,0\n",
         {},
         {{1, 1, 1.75, 2.25}, {3, 3, -4, -4}},
         layout::point_error,
         ',',
         {},
         false},
        {"two columns with E",
         "1 2\n3 4\n",
         0.5,
         {{1, 1, 1.5, 2.5}, {3, 3, 3.5, 4.5}},
         layout::point,
         ' ',
         {},
         false},
        {"two columns, header, E zero",
         "t,y\n1,2\n",
         0.0,
         {{1, 1, 2, 2}},
         layout::point,
         ',',
         {"t", "y"},
         false},
        {"comments, blank lines, no final line end",
         "# lab record\n\n   \n1,2,3,4\n  # indented\n\t\r\n5,6,7,8",
         {},
         {{1, 2, 3, 4}, {5, 6, 7, 8}},
         layout::intervals,
         ',',
         {},
         false},
        {"comment between header and rows",
         "t y e\n# units: s\n1 2 3\n",
         {},
         {{1, 1, -1, 5}},
         layout::point_error,
         ' ',
         {"t", "y", "e"},
         false},
        {"number forms",
         "-.5 +1 1E-2 5.\n0 0 -0 0\n",
         {},
         {{-0.5, 1, 0.01, 5}, {0, 0, -0.0, 0}},
         layout::intervals,
         ' ',
         {},
         false},
        {"byte order mark",
         "\xEF\xBB\xBFt,y,e\r\n1,2,3\r\n",
         {},
         {{1, 1, -1, 5}},
         layout::point_error,
         ',',
         {"t", "y", "e"},
         false},
        {"the program's data.txt",
         data_file_text,
         {},
         {{0.0199, 0.0201, 1.5, 1.7}, {-1e-05, 3, -2, -1.5}},
         layout::intervals,
         ' ',
         {"Inf(T)", "Sup(T[k])", "Inf(Y[k])", "Sup(Y[k])"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read_options options;
        options.y_err = c.y_err;
        // The text comes from memory; "f.csv" is only a label, which has to come back in d.source.
        const data_set d = measurements::read_text(c.text, "f.csv", options);
        EXPECT_EQ(bounds_of(d), c.expected);
        EXPECT_EQ(d.columns, c.columns);
        EXPECT_EQ(d.delimiter, c.delimiter);
        EXPECT_EQ(d.column_names, c.names);
        EXPECT_EQ(d.data_file, c.data_file);
        EXPECT_EQ(d.source, "f.csv");
        // Feeding single bytes also splits the byte order mark and each CR LF pair, so this fails
        // if the reader loses state between two calls of feed.
        EXPECT_EQ(bounds_of(read_bytewise(c.text, options)), c.expected);
    }
    // Signed zeros are kept as written, so that a data file reads back to the same text.
    const data_set z = measurements::read_text("0 0 -0 0\n", "z");
    // The row "0 0 -0 0" puts -0 at the lower end of Y and +0 at the upper one. Comparing bounds
    // would accept either sign.
    EXPECT_TRUE(std::signbit(z.Y[0].inf));
    EXPECT_FALSE(std::signbit(z.Y[0].sup));
}

// One refused text. Positions in the message are file:line:column, counted from 1 in bytes. A row
// that is too short is reported just past its end ("5,6,7" at column 6), one that is too long at
// its first extra field ("4,5,6,7" after a header of three names at column 7).
struct refusal_case {
    // A std::string rather than a char pointer, so that the case with a NUL byte, written with the
    // s suffix, keeps the bytes after it.
    std::string text;
    std::optional<double> y_err;
    problem kind;
    std::string message;  // what() for the file name "f.csv"
};

TEST(ReadMeasurements, RefusalsSayWhereAndWhat) {
    // The range cases turn on the value, not on the exponent as written: 1000e306 is 1e309 and too
    // large, 0.0001e-320 is 1e-324 and too close to 0. In "1 1.7e308 1e308" both numbers fit, but
    // y + e is 2.7e308 and does not. For times, twice 8.9e307 is 1.78e308 and still below the
    // largest double, about 1.797e308, while twice 1e308 is not. Column names come from the header
    // row if there is one, otherwise from the layout's default names.
    const std::vector<refusal_case> cases = {
        {"1,2,3,4\n5,6,7\n",
         {},
         problem::columns,
         "f.csv:2:6: expected 4 columns (t_lo, t_hi, y_lo, y_hi), found 3"},
        {"t,y,e\n1,2,3\n4,5,6,7\n",
         {},
         problem::columns,
         "f.csv:3:7: expected 3 columns (t, y, e), found 4"},
        {"1 2 3 4 5\n",
         {},
         problem::columns,
         "f.csv:1:1: expected 2 columns (t, y), 3 (t, y, e) or 4 (t_lo, t_hi, y_lo, y_hi), found "
         "5"},
        {"x\n1\n",
         {},
         problem::columns,
         "f.csv:2:1: expected 2 columns (t, y), 3 (t, y, e) or 4 (t_lo, t_hi, y_lo, y_hi), found "
         "1"},
        {"1 2 x 4\n",
         {},
         problem::not_a_number,
         "f.csv:1:5: expected a number in column 3 \"y_lo\", found \"x\""},
        {"t,y,e\n1,2,abc\n",
         {},
         problem::not_a_number,
         "f.csv:2:5: expected a number in column 3 \"e\", found \"abc\""},
        {"1,2,,4\n",
         {},
         problem::not_a_number,
         "f.csv:1:5: expected a number in column 3 \"y_lo\", found nothing"},
        {"1\t2,5\t3\n",
         {},
         problem::not_a_number,
         "f.csv:1:3: expected a number with a decimal point in column 2 \"y\", found \"2,5\""},
        {"0x1p3 1 2 3\n",
         {},
         problem::not_a_number,
         "f.csv:1:1: expected a decimal number in column 1 \"t_lo\", found \"0x1p3\""},
        {"1 +-2 3\n",
         {},
         problem::not_a_number,
         "f.csv:1:3: expected a number in column 2 \"y\", found \"+-2\""},
        {"1 1e 3\n",
         {},
         problem::not_a_number,
         "f.csv:1:3: expected a number in column 2 \"y\", found \"1e\""},
        {"1 inf 2 3\n",
         {},
         problem::not_finite,
         "f.csv:1:3: expected a finite number in column 2 \"t_hi\", found \"inf\""},
        {"1 2 3\n4 -nan 6\n",
         {},
         problem::not_finite,
         "f.csv:2:3: expected a finite number in column 2 \"y\", found \"-nan\""},
        {"1 1e999 2 3\n",
         {},
         problem::not_finite,
         "f.csv:1:3: \"1e999\" in column 2 \"t_hi\" is beyond the range of double precision "
         "numbers"},
        {"1 1.7e308 1e308\n",
         {},
         problem::not_finite,
         "f.csv:1:11: y - e or y + e is beyond the range of double precision numbers"},
        // Each time is finite, its centre is not.
        {"8.9e307 1 2\n1e308 1 2\n",
         {},
         problem::not_finite,
         "f.csv:2:1: the centre of the time is beyond the range of double precision numbers "
         "(times must lie within +-8.9e307)"},
        {"1e308 1.5e308 2 3\n",
         {},
         problem::not_finite,
         "f.csv:1:1: the centre of the time interval is beyond the range of double precision "
         "numbers (times must lie within +-8.9e307)"},
        {"2 1 0 1\n",
         {},
         problem::reversed,
         "f.csv:1:1: the lower end 2 (column 1 \"t_lo\") is above the upper end 1 (column 2 "
         "\"t_hi\")"},
        {"a b c d\n0 1 3 2\n",
         {},
         problem::reversed,
         "f.csv:2:5: the lower end 3 (column 3 \"c\") is above the upper end 2 (column 4 \"d\")"},
        {"1 2 -0.1\n",
         {},
         problem::negative_half_width,
         "f.csv:1:5: the half-width -0.1 in column 3 \"e\" is negative"},
        {"# t y\n1 2\n",
         {},
         problem::half_width_needed,
         "f.csv:2:1: 2 columns (t, y): the output half-width E is needed"},
        {"1 2\n", -1.0, problem::bad_half_width,
         "f.csv:1:1: the output half-width E = -1 must be a finite number, 0 or more"},
        {"", {}, problem::no_measurement, "f.csv: no measurement"},
        {"# nothing\n\n \r\n", {}, problem::no_measurement, "f.csv: no measurement"},
        {"t,y,e\n", {}, problem::no_measurement, "f.csv: a header row and no measurement"},
        {"a,b,c\n1,2,3,4\n",
         {},
         problem::header,
         "f.csv:1:1: the header row names 3 columns but the first measurement (line 2) has 4"},
        {"1 2 3\n4 \0 5\n"s, {}, problem::not_text, "f.csv:2:3: not a text file (a NUL byte)"},
        // Named as what they are, not as the columns of one long line or as too large.
        {"1,2,3\r4,5,6\r",
         {},
         problem::cr_line_ends,
         "f.csv:1:6: lines end with CR alone (old Mac text); convert them to LF or CR LF"},
        {"1 1e-400 2 3\n",
         {},
         problem::not_finite,
         "f.csv:1:3: \"1e-400\" in column 2 \"t_hi\" is closer to 0 than double precision "
         "numbers reach; write 0"},
        {"1 0.0001e-320 2 3\n",
         {},
         problem::not_finite,
         "f.csv:1:3: \"0.0001e-320\" in column 2 \"t_hi\" is closer to 0 than double "
         "precision numbers reach; write 0"},
        {"1 1000e306 2 3\n",
         {},
         problem::not_finite,
         "f.csv:1:3: \"1000e306\" in column 2 \"t_hi\" is beyond the range of double precision "
         "numbers"},
    };
    // A known good result that each case starts from, to show that a refusal leaves the caller's
    // data as it was.
    const data_set kept = measurements::read_text("1 2 3\n", "kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        read_options options;
        options.y_err = c.y_err;
        data_set d = kept;
        try {
            d = measurements::read_text(c.text, "f.csv", options);
            // Reached only if read_text returned. It records a failure without throwing, so the
            // catch below is not entered and the remaining cases still run.
            ADD_FAILURE() << "read without a refusal";
        } catch (const read_error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            // Compares contents, because one side is a std::string. Where both sides are char
            // pointers, as in the tests below, EXPECT_STREQ is needed instead.
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.file(), "f.csv");
        }
        // The exception leaves read_text before the assignment to d, so d must still hold [1, 1] x
        // [-1, 5].
        EXPECT_EQ(bounds_of(d), bounds_of(kept));
    }
}

TEST(ReadMeasurements, CapsOnMeasurementsAndLineLength) {
    read_options options;
    options.max_measurements = 2;
    options.max_line_length = 16;
    // The cap is inclusive: two rows pass with a cap of 2, and the third is refused at its first
    // byte, 3:1.
    EXPECT_EQ(measurements::read_text("1 2 3\n4 5 6\n", "f", options).size(), 2u);
    try {
        measurements::read_text("1 2 3\n4 5 6\n7 8 9\n", "f", options);
        ADD_FAILURE();
    } catch (const read_error& e) {
        EXPECT_EQ(e.kind(), problem::too_many);
        EXPECT_STREQ(e.what(), "f:3:1: more than 2 measurements");
    }
    // 16 bytes and a CRLF pass; 17 do not, whether fed whole or a byte at a time.
    EXPECT_EQ(measurements::read_text("1 2 3          4\r\n", "f", options).size(), 1u);
    for (bool bytewise : {false, true}) {
        // The second line has 5 bytes, 11 blanks and 1 digit, 17 in all. The error points at
        // column 17, the first byte over the cap.
        const std::string text = "1 2 3\n1 2 3           4\n";
        try {
            bytewise ? read_bytewise(text, options)
                     : measurements::read_text(text, "bytes", options);
            ADD_FAILURE();
        } catch (const read_error& e) {
            EXPECT_EQ(e.kind(), problem::line_too_long);
            EXPECT_EQ(e.line(), 2u);
            EXPECT_EQ(e.column(), 17u);
            EXPECT_EQ(e.reason(), "a line longer than 16 bytes");
        }
    }
}

TEST(ReadMeasurements, FilesThatCannotBeReadOrAreNotText) {
    temp_dir dir;
    struct failure_case {
        fs::path path;
        std::string message;
    };
    // The folder has to exist, or its case would be refused as a missing file instead.
    fs::create_directories(dir.path() / "folder.csv");
    const std::vector<failure_case> cases = {
        {dir.path() / "missing.csv", "cannot be opened: No such file or directory"},
        {dir.path() / "folder.csv", "is a folder, not a file"},
    };
    for (const auto& c : cases) {
        try {
            measurements::read_file(c.path);
            ADD_FAILURE() << c.path;
        } catch (const read_error& e) {
            EXPECT_EQ(e.kind(), problem::cannot_read);
            // No line or column here, since nothing was read: the message is the path, a colon and
            // the reason.
            EXPECT_EQ(e.what(), c.path.string() + ": " + c.message);
        }
    }
    // An endless stream of NUL bytes stops at the line cap.
    if (fs::exists("/dev/zero")) {
        try {
            measurements::read_file("/dev/zero");
            ADD_FAILURE();
        } catch (const read_error& e) {
            EXPECT_STREQ(e.what(), "/dev/zero:1:1: not a text file (a NUL byte)");
        }
    }
}

TEST(ReadMeasurements, DataFileRoundTrip) {
    temp_dir dir;
    // A second folder, because write_data_file picks the name data.txt itself and would otherwise
    // overwrite the first file.
    fs::create_directories(dir.path() / "again");
    platform::reset_rand();
    platform::reset_RandG();
    Experiment e;
    e.refresh_settings(95, 20, 20);
    e.generate_data();
    e.write_data_file(dir.path());
    // The test helper returns the raw bytes of the file, whereas measurements::read_file further
    // down parses them. Both names are in use here, so the qualifier matters.
    const std::string written = read_file(dir.path() / "data.txt");
    ASSERT_EQ(written.substr(0, measurements::data_file_header.size() + 1),
              std::string(measurements::data_file_header) + "\n");

    const data_set d = measurements::read_file(dir.path() / "data.txt");
    // The flag comes from the header line that write_data_file puts first, the same line the last
    // layout case uses.
    EXPECT_TRUE(d.data_file);
    EXPECT_EQ(d.size(), 500u);
    Experiment loaded;
    // Only T and Y are filled in, so the file written from loaded must depend on nothing else that
    // differs between the two experiments.
    loaded.T = d.T;
    loaded.Y = d.Y;
    loaded.write_data_file(dir.path() / "again");
    // Compares text, not doubles: it shows that reading a data file and writing it again changes
    // no byte. It does not show that d equals the values e held before they were printed.
    EXPECT_EQ(read_file(dir.path() / "again" / "data.txt"), written);
    EXPECT_EQ(data_file_text(d.T, d.Y), written);
}

TEST(ReadMeasurements, PointNumbersWhateverTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string old_c_locale = std::setlocale(LC_ALL, nullptr);
    const auto& locale_dir = test_support::comma_locale_dir();
    if (locale_dir.empty()) GTEST_SKIP() << "C locale with a decimal comma not available";
    // Must be set before the setlocale call below, which looks there for the locale's files.
    test_support::scoped_env locpath("LOCPATH", locale_dir.string());
    ASSERT_NE(std::setlocale(LC_ALL, test_support::comma_locale_name), nullptr);
    // Makes sure that the comma is really in force; with a decimal point the rest would pass
    // without testing anything.
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    // Results are stored here and checked only after the old locale is back, so that a failed
    // check on them cannot leave the comma locale set for later tests.
    std::optional<data_set> d;
    std::string refusal;
    try {
        d = measurements::read_text("t,y,e\n1.5,2.25,0.125\n", "f.csv");
        // Even while the C library takes a comma as the decimal sign, "2,5" has to be refused. The
        // row above, with points, has to be read.
        measurements::read_text("1\t2,5\t3\n", "f.csv");
    } catch (const read_error& e) {
        refusal = e.what();
    }
    std::setlocale(LC_ALL, old_c_locale.c_str());
    ASSERT_TRUE(d);
    EXPECT_EQ(bounds_of(*d), (std::vector<bounds>{{1.5, 1.5, 2.125, 2.375}}));
    EXPECT_EQ(refusal,
              "f.csv:1:3: expected a number with a decimal point in column 2 \"y\", found \"2,5\"");
}

// Many buffers' worth of lines, one of them almost as long as allowed, read through the
// file's fixed buffer; then a line beyond the cap, in a file larger than the cap.
TEST(ReadMeasurements, LargeFilesAreStreamed) {
    temp_dir dir;
    constexpr int n = 200000;
    std::string text = "time,value,error\n";
    for (int k = 0; k < n; ++k) {
        // Each y ends in .5 and each error is 0.25, which doubles hold exactly, so the checks
        // below can use ==. Row 98 has y = 1.5 and gives [1.25, 1.75].
        text += std::to_string(k) + "," + std::to_string(k % 97) + ".5,0.25\r\n";
        // This comment line has 1000002 bytes, just under the default cap of 1048576 (1 << 20). It
        // follows row n / 2 and must not count as a measurement.
        if (k == n / 2) text += "# " + std::string(1000000, 'x') + "\n";
    }
    write_file(dir.path() / "big.csv", text);
    const data_set d = measurements::read_file(dir.path() / "big.csv");
    ASSERT_EQ(d.size(), static_cast<std::size_t>(n));
    // Samples the first two rows, the rows on either side of the long comment, and the last one.
    for (int k : {0, 1, n / 2, n / 2 + 1, n - 1}) {
        EXPECT_EQ(d.T[k].inf, k);
        EXPECT_EQ(d.Y[k].inf, k % 97 + 0.25);
        EXPECT_EQ(d.Y[k].sup, k % 97 + 0.75);
    }
    EXPECT_EQ(bounds_of(measurements::read_text(text, "big.csv")), bounds_of(d));

    std::string long_line = "1 2 3\n" + std::string(3 << 20, '7');
    write_file(dir.path() / "long.txt", long_line + "\n4 5 6\n");
    // With no line end at all, the cap has to be applied to the bytes gathered so far or at the
    // end of the file, not only when a line end turns up.
    write_file(dir.path() / "unended.txt", long_line);
    for (const char* name : {"long.txt", "unended.txt"}) {
        try {
            measurements::read_file(dir.path() / name);
            ADD_FAILURE() << name;
        } catch (const read_error& e) {
            EXPECT_EQ(e.kind(), problem::line_too_long);
            EXPECT_EQ(e.line(), 2u);
            // The first byte beyond the cap, column 1048577, although the line goes on far past
            // it.
            EXPECT_EQ(e.column(), (std::size_t{1} << 20) + 1);
        }
    }
}

}  // namespace

// A polled read (the window's) waits for a FIFO's writer without blocking: the idle hook runs
// meanwhile, the stop flag ends the wait, and a writer that comes is read as a file is.
TEST(ReadMeasurements, PolledReadsOfAFifoRunTheIdleHookAndStop) {
    temp_dir dir;
    const fs::path fifo = dir.path() / "pipe.csv";
    // Creates the FIFO with no writer attached, so a plain blocking open for reading would hang
    // the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    std::atomic<bool> stop{false};
    int idle_calls = 0;
    measurements::read_options options;
    // The options keep only a pointer, so stop has to outlive both reads. Changing it here or in
    // the hook is seen by a read under way.
    options.stop = &stop;
    options.idle = [&] {
        if (++idle_calls == 3) stop = true;
    };
    try {
        measurements::read_file(fifo, options);
        ADD_FAILURE() << "a silent FIFO was read to its end";
    } catch (const read_error& e) {
        EXPECT_EQ(e.kind(), problem::interrupted);
    }
    // Exactly 3: the third call sets the flag, and the reader must notice it before it runs the
    // hook again.
    EXPECT_EQ(idle_calls, 3);

    // The options still point at this flag; left set, it would interrupt the second read too. The
    // hook is replaced for the same reason, as the old one sets the flag on its third call.
    stop = false;
    idle_calls = 0;
    options.idle = [&] { ++idle_calls; };
    // The delay gives read_file time to start waiting and run the hook before a writer exists. The
    // temporary stream closes at the end of its statement, which gives the reader its end of file.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::ofstream(fifo) << "0.5,1,0.1\n1,2,0.1\n";
    });
    const measurements::data_set data = measurements::read_file(fifo, options);
    // Joined before the checks: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the program.
    writer.join();
    ASSERT_EQ(data.T.size(), 2u);
    // Only a lower bound, since the number of calls during the wait depends on timing.
    EXPECT_GE(idle_calls, 1);
}

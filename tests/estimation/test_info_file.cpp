// The text forms of "info.txt": numbers and boxes written as the stream would write them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "box/box.h"
#include "estimation/Main.h"
#include "estimation/info_file.h"
#include "fixtures.h"
#include "support/files.h"

using fixtures::make_box;

// The report's number text is the stream's, for every kind of double and precision.
TEST(InfoFile, NumberTextIsTheStreams) {
    std::mt19937_64 g(99);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  10.0,
                                  1e14,
                                  1e15,
                                  123456789012345.0,
                                  1234567890123456789.0,
                                  0.1,
                                  1.0 / 3,
                                  -2.0 / 3,
                                  0.04,
                                  9.99999999999995,
                                  99999.5,
                                  0.0001,
                                  0.00001,
                                  1e-5 * 1.5,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min() * 12345,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = g();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        values.push_back(std::uniform_real_distribution<double>(-10, 10)(g));
        values.push_back(static_cast<double>(static_cast<std::int64_t>(g() >> (g() % 64))));
    }
    for (double v : values) {
        for (int precision : {1, 2, 6, 14, 15, 17, 20}) {
            std::ostringstream s;
            s.imbue(std::locale::classic());
            s.precision(precision);
            s << v;
            std::string text;
            estimation_detail::append_number(text, v, precision);
            ASSERT_EQ(text, s.str()) << "precision " << precision;
        }
    }
}

// The box text form with the precision that intervals leave on the stream: degenerate
// components are written with the precision in force, 6 until an interval has set 14.
TEST(InfoFile, BoxTextCarriesThePrecision) {
    const box boxes[] = {make_box(1.0 / 3, 1.0 / 3, -0.0, -0.0), make_box(0.5, 2.0 / 3, 7, 7),
                         make_box(1.0 / 7, 1.0 / 7, 1e-320, 1e300), empty_box(2), box()};
    std::ostringstream s;
    s.imbue(std::locale::classic());
    int precision = 6;
    std::string text;
    for (const box& b : boxes) {
        s << b;
        estimation_detail::append_box(text, b, precision);
        ASSERT_EQ(text, s.str());
        ASSERT_EQ(precision, s.precision());
    }
}

// An entry's text made apart from the report is the stream's whatever the precision in force,
// and is declined where it would depend on it (a first component of one point) or the box has
// no first interval.
TEST(InfoFile, EntryTextMadeApartIsTheStreams) {
    box three(3);
    three[1] = interval(-1e-300, 2.5);
    three[2] = interval(4, 4);
    three[3] = interval(1.0 / 3, 1);
    const struct {
        box b;
        bool made;
    } cases[] = {
        {make_box(0.5, 2.0 / 3, 7, 7), true},
        {make_box(-10, 10, 1.0 / 7, 1.0 / 7), true},
        {make_box(1.0 / 3, 1.0 / 3, 0, 1), false},
        {make_box(-0.0, -0.0, -0.0, -0.0), false},
        {three, true},
        {empty_box(2), false},
        {box(), false},
    };
    for (const auto& c : cases) {
        for (const int precision : {6, 14, 17}) {
            SCOPED_TRACE(testing::Message() << c.b << " precision " << precision);
            std::string text = "left over";
            ASSERT_EQ(estimation_detail::report_writer::entry_text(c.b, text), c.made);
            if (!c.made) continue;
            std::ostringstream s;
            s.imbue(std::locale::classic());
            s.precision(precision);
            s << "P = " << c.b << "\n";
            EXPECT_EQ(text, s.str());
            EXPECT_EQ(s.precision(), 14);
        }
    }
}

// The report written in chunks, each on a thread of its own while the next is collected, is
// the text of the stream's own entries, in order, and hands the precision back: several
// chunks' worth of entries, made apart or not, a first component of one point among them.
TEST(InfoFile, ReportInChunksIsTheStreams) {
    const test_support::temp_dir folder;
    const std::filesystem::path path = folder.path() / "info.txt";
    info_stream.open(path);
    info_stream.imbue(std::locale::classic());
    std::ostringstream expected;
    expected.imbue(std::locale::classic());
    // A run before this one in the same process leaves its precision on the stream, as the
    // report carries it over between runs: start both streams from the same one.
    info_stream.precision(expected.precision());
    {
        estimation_detail::report_writer report;
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> value(-10, 10);
        for (int i = 0; i < 40000; ++i) {
            const double a = value(gen), b = value(gen);
            const box x =
                make_box(std::min(a, b), i % 97 == 0 ? std::min(a, b) : std::max(a, b), b, b + 1);
            expected << "P = " << x << "\n";
            std::string text;
            if (i % 3 != 0 && estimation_detail::report_writer::entry_text(x, text)) {
                report.entry(x, text);
            } else {
                report.entry(x);
            }
        }
        report.flush();
    }
    EXPECT_EQ(info_stream.precision(), expected.precision());
    info_stream.close();
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_GT(written.size(), std::size_t{3} << 20);
    // Compared whole: the test framework's line diff of two texts this long would not fit in
    // memory.
    const std::string want = expected.str();
    EXPECT_TRUE(written == want)
        << "the report differs from byte "
        << std::mismatch(written.begin(), written.end(), want.begin(), want.end()).first -
               written.begin();
}

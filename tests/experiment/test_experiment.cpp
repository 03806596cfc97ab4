/*
 * Checks how an Experiment derives its settings from three slider positions, draws its measurement
 * intervals from a uniform and a normal generator, and writes them to a text file. The shared
 * generators are state common to these tests: resetting one replays its stream, so a test can
 * generate data first and then draw the expected values itself, and the order of draws and resets
 * matters. One set of expected lines serves both the plain writing test and the one under changed
 * locales. The last test provokes write errors and compares the exception's file and message.
 */
#include "experiment/experiment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "platform/random.h"
#include "support/comma_locale.h"
#include "support/files.h"
#include "support/generated_data.h"

namespace fs = std::filesystem;

namespace {

using test_support::generated;
using test_support::read_file;
using test_support::temp_dir;

// A final newline ends the last line and adds no empty one: "a\nb\n" and "a\nb" both give two
// lines, while "a\n\n" gives "a" and an empty line. Empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(RefreshSettings, FromSliderPositions) {
    struct slider_case {
        int q_position, a_position, b_position;
        int q;
        double prob_a, prob_b;
    };
    const slider_case cases[] = {
        {0, 0, 0, 0, 0.0, 0.0},       {70, 20, 20, 350, 0.2, 0.2},  // initial positions
        {100, 100, 0, 500, 1.0, 0.0}, {1, 0, 100, 5, 0.0, 1.0},    {29, 75, 25, 145, 0.75, 0.25},
    };
    for (const auto& c : cases) {
        // A new object for each row, so a setting that refresh_settings failed to write could not
        // pass on the value left by the row before.
        Experiment e;
        e.refresh_settings(c.q_position, c.a_position, c.b_position);
        EXPECT_EQ(e.m, 500);
        EXPECT_EQ(e.q, c.q) << "q slider " << c.q_position;
        EXPECT_EQ(e.prob_a, c.prob_a);
        EXPECT_EQ(e.prob_b, c.prob_b);
        EXPECT_EQ(e.y_err, 0.1);
        EXPECT_EQ(e.dt, 0.02);
    }
    // Every position of the outlier slider gives five outliers per step, whatever the rounding.
    Experiment e;
    for (int position = 0; position <= 100; ++position) {
        e.refresh_settings(position, 0, 0);
        EXPECT_EQ(e.q, 5 * position) << "q slider " << position;
    }
}

TEST(GenerateData, TimeAndOutputIntervals) {
    const Experiment e = generated(70, 20, 20);
    ASSERT_EQ(e.T.size(), 500u);
    ASSERT_EQ(e.Y.size(), 500u);
    for (int k = 1; k <= 500; ++k) {
        const interval& t = e.T[k - 1];
        const interval& y = e.Y[k - 1];
        ASSERT_FALSE(t.empty);
        ASSERT_FALSE(y.empty);
        // The bounds are compared exactly, so the generator has to compute k * 0.02 first and then
        // shift by 0.0001; an equivalent formula that rounds differently fails. The width of y
        // gets a tolerance because its two ends are rounded separately.
        EXPECT_EQ(t.inf, k * 0.02 - 0.0001) << "k " << k;
        EXPECT_EQ(t.sup, k * 0.02 + 0.0001) << "k " << k;
        EXPECT_NEAR(width(y), 0.2, 1e-12) << "k " << k;
    }
    EXPECT_NEAR(e.T.front().inf, 0.0199, 1e-15);
    EXPECT_NEAR(e.T.front().sup, 0.0201, 1e-15);
    EXPECT_NEAR(e.T.back().inf, 9.9999, 1e-14);
    EXPECT_NEAR(e.T.back().sup, 10.0001, 1e-14);
}

TEST(GenerateData, NoModelMeansEveryMeasurementIsANormalDraw) {
    const Experiment e = generated(70, 0, 0);
    // The outputs are the normal draws themselves (no noise added), and each measurement drew
    // exactly two uniform values.
    platform::reset_RandG();
    // Replays the normal stream from its start. The exact comparisons hold only if every
    // measurement took one normal draw, in order, with no noise on top.
    for (std::size_t k = 0; k < e.Y.size(); ++k) {
        const double y = platform::RandG(2, 3);
        ASSERT_EQ(e.Y[k].inf, y - 0.1) << "k " << k + 1;
        ASSERT_EQ(e.Y[k].sup, y + 0.1) << "k " << k + 1;
    }
    // Taken before the reset, because it shows where generation left the shared uniform stream.
    // After 2 * 500 discarded draws from the start, the next value must be the same one.
    const int next_uniform = platform::rand();
    platform::reset_rand();
    for (int i = 0; i < 2 * 500; ++i) platform::rand();
    EXPECT_EQ(next_uniform, platform::rand());
}

TEST(GenerateData, ModelAOnlyDrawsNoNormalValue) {
    const Experiment e = generated(70, 100, 0);
    for (std::size_t k = 0; k < e.Y.size(); ++k) {
        // k counts from 0 here, so k = 0 is the measurement centred on 0.02. The negative
        // inflation below shrinks the interval: its half-width of 0.1 drops to just over 0.05,
        // which still holds the true output for noise of up to 0.05 either way.
        const double t = (k + 1) * 0.02;
        // The noise stays within half the output error, so the true output is well inside.
        EXPECT_TRUE(belongs(2 * std::sin(2 * t), inflate(e.Y[k], -0.05 + 1e-9))) << "k " << k + 1;
    }
    // Also read before the reset: if generation had consumed a normal draw, this would no longer
    // be the first value of the stream.
    const double next_normal = platform::RandG(0, 1);
    platform::reset_RandG();
    EXPECT_EQ(next_normal, platform::RandG(0, 1));
}

TEST(GenerateData, ModelBOnly) {
    const Experiment e = generated(70, 0, 100);
    for (std::size_t k = 0; k < e.Y.size(); ++k) {
        const double t = (k + 1) * 0.02;
        EXPECT_TRUE(belongs(4 * std::exp(-0.4 * t), inflate(e.Y[k], -0.05 + 1e-9)))
            << "k " << k + 1;
    }
}

// One measurement whose first uniform draw u is known exactly, so that the probabilities can be
// put right on it.
TEST(GenerateData, ComparisonsAreStrict) {
    platform::reset_rand();
    const double u = platform::rand() / 32767.0;
    // Above zero, u is distinct from the zero probabilities in the table; below 0.55, the sum u +
    // 0.4 stays under 1.
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 0.55);
    platform::reset_RandG();
    // The first normal draw after a reset, hence the exact output of the single measurement
    // whenever a case makes it an outlier.
    const double normal = platform::RandG(2, 3);

    enum kind { model_a, model_b, outlier };
    struct strict_case {
        double prob_a, prob_b;
        kind expected;
    };
    const strict_case cases[] = {
        {u, 0.0, outlier},  // u == prob_a == prob_a + prob_b
        {u, 0.4, model_b},  // u == prob_a
        {std::nextafter(u, 1.0), 0.0, model_a},
        {0.0, u, outlier},  // u == prob_a + prob_b
        {0.0, std::nextafter(u, 1.0), model_b},
    };
    for (const auto& c : cases) {
        // Both streams restart for each case, so the measurement meets the same u and the same
        // normal value every time.
        platform::reset_rand();
        platform::reset_RandG();
        Experiment e;
        // Has to come before the assignments below, since it sets m to 500 and overwrites both
        // probabilities; it also supplies the time step and the output error.
        e.refresh_settings(0, 0, 0);
        e.m = 1;
        e.prob_a = c.prob_a;
        e.prob_b = c.prob_b;
        e.generate_data();
        ASSERT_EQ(e.Y.size(), 1u);
        const interval& y = e.Y[0];
        // The exact outlier test goes first because a normal draw might happen to land near a
        // model's output. At t = 0.02 the models give about 0.08 and 3.97, too far apart for one
        // interval of width 0.2 to hold both.
        const kind got = y.inf == normal - 0.1                   ? outlier
                         : belongs(2 * std::sin(0.04), y)        ? model_a
                         : belongs(4 * std::exp(-0.4 * 0.02), y) ? model_b
                                                                 : outlier;
        EXPECT_EQ(got, c.expected) << "prob_a " << c.prob_a << ", prob_b " << c.prob_b;
    }
}

TEST(GenerateData, EachGenerationReplacesTheData) {
    platform::reset_rand();
    platform::reset_RandG();
    Experiment e;
    e.refresh_settings(70, 20, 20);
    e.generate_data();
    const std::vector<interval> first_Y = e.Y;
    // No reset in between, so the second data set continues both streams and its values differ
    // from the first.
    e.generate_data();
    ASSERT_EQ(e.T.size(), 500u);
    ASSERT_EQ(e.Y.size(), 500u);
    int differing = 0;
    for (std::size_t k = 0; k < 500; ++k) differing += e.Y[k].inf != first_Y[k].inf;
    EXPECT_GT(differing, 400);
    // A program start draws the same first data set again.
    const Experiment again = generated(70, 20, 20);
    for (std::size_t k = 0; k < 500; ++k) ASSERT_EQ(again.Y[k].inf, first_Y[k].inf);
}

// Generators given explicitly draw the data set that the shared ones draw from the same
// state, and leave the shared ones where they were.
TEST(GenerateData, ExplicitGeneratorsDrawTheSameDataSet) {
    const Experiment shared = generated(60, 30, 30);
    // Generating the reference data moved the shared generators, so they go back to their start;
    // the last check relies on that position.
    platform::reset_rand();
    platform::reset_RandG();
    platform::rand_generator uniform;
    platform::normal_generator normal;
    Experiment e;
    e.refresh_settings(60, 30, 30);
    e.generate_data(uniform, normal);
    ASSERT_EQ(e.Y.size(), shared.Y.size());
    for (std::size_t k = 0; k < e.Y.size(); ++k) {
        ASSERT_EQ(e.Y[k].inf, shared.Y[k].inf);
        ASSERT_EQ(e.T[k].inf, shared.T[k].inf);
    }
    // A newly built generator yields the first value of the stream. The shared one must yield it
    // too, which shows that the explicit run took nothing from it.
    EXPECT_EQ(platform::rand(), platform::rand_generator().next());
}

// The first lines and the last line of "data.txt" for the initial sliders (70, 20, 20) and
// generators at their start state. They were printed by tests/experiment/make_data_fixture.py,
// an independent Python model of the two generators and the generation formulas; measurement 1
// is an outlier, 2 follows model b and 6 model a.
const char* const fixture_head[] = {
    "Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])", "0.0199  0.0201  3.16572  3.36572",
    "0.0399  0.0401  3.83996  4.03996",          "0.0599  0.0601  2.5794  2.7794",
    "0.0799  0.0801  7.87853  8.07853",          "0.0999  0.1001  2.13115  2.33115",
    "0.1199  0.1201  0.364368  0.564368",        "0.1399  0.1401  3.66896  3.86896",
};
const char* const fixture_last = "9.9999  10.0001  2.34005  2.54005";

// The header and 500 measurements make 501 lines. The emptiness check must precede text.back(),
// which is undefined on an empty string, and the line count must precede the indexing. A failed
// ASSERT leaves only this helper, not the calling test.
void expect_fixture(const std::string& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 501u);
    for (std::size_t i = 0; i < std::size(fixture_head); ++i) {
        EXPECT_EQ(lines[i], fixture_head[i]) << "line " << i + 1;
    }
    EXPECT_EQ(lines.back(), fixture_last);
}

TEST(WriteDataFile, InitialSlidersFromResetGenerators) {
    temp_dir dir;
    // An older, longer file is replaced whole.
    std::ofstream(dir.path() / "data.txt") << std::string(100000, 'x') << '\n';
    generated(70, 20, 20).write_data_file(dir.path());
    expect_fixture(read_file(dir.path() / "data.txt"));
}

// A C++ global locale that groups digits and writes a decimal comma.
struct comma_numpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, not the digit '3': groups of three, so a stream using this facet
    // writes 1234.5 as 1.234,5.
    std::string do_grouping() const override { return "\3"; }
};

// Changes both the C++ global locale, which new streams pick up, and the C locale, which the
// printf family follows, so number formatting by either route would show up in the bytes. The data
// is generated beforehand, leaving only the writing under the changed locales.
TEST(WriteDataFile, SameBytesWhateverTheLocales) {
    temp_dir dir;
    const Experiment e = generated(70, 20, 20);

    const std::locale old_global =
        std::locale::global(std::locale(std::locale::classic(), new comma_numpunct));
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::string old_c_locale = std::setlocale(LC_ALL, nullptr);
    bool comma_c_locale = false;
    const auto& locale_dir = test_support::comma_locale_dir();
    std::optional<test_support::scoped_env> locpath;
    if (!locale_dir.empty()) {
        // Set before setlocale, which consults the variable when it looks the locale up. The
        // optional is declared outside the block so that the setting lasts through the write.
        locpath.emplace("LOCPATH", locale_dir.string());
        comma_c_locale = std::setlocale(LC_ALL, test_support::comma_locale_name) != nullptr &&
                         std::localeconv()->decimal_point[0] == ',';
    }

    e.write_data_file(dir.path());
    const std::string text = read_file(dir.path() / "data.txt");

    // Both locales are restored before anything is checked, so the skip below, which leaves the
    // test early, cannot carry them into later tests.
    std::setlocale(LC_ALL, old_c_locale.c_str());
    std::locale::global(old_global);

    expect_fixture(text);
    // Skips only after the bytes were compared, so the C++ locale is covered even where the C one
    // is unavailable.
    if (!comma_c_locale) GTEST_SKIP() << "C locale with a decimal comma not available";
}

TEST(WriteDataFile, FailuresNameTheFileAndTheReason) {
    temp_dir dir;
    const Experiment e = generated(70, 20, 20);
    const Experiment header_only;  // small enough to stay in the stream buffer until close

    struct failure_case {
        const char* name;
        fs::path folder;
        const Experiment* experiment;
        int reason;
    };
    std::vector<failure_case> cases = {
        {"missing folder", dir.path() / "missing", &e, ENOENT},
        {"data.txt is a folder", dir.path() / "taken", &e, EISDIR},
    };
    // A directory occupying the name data.txt makes opening it for writing fail with EISDIR.
    fs::create_directories(dir.path() / "taken" / "data.txt");
    if (fs::exists("/dev/full")) {
        // Opening succeeds; the device refuses the data, for the small file only at close.
        for (const char* name : {"full", "full-at-close"}) {
            fs::create_directories(dir.path() / name);
            fs::create_symlink("/dev/full", dir.path() / name / "data.txt");
        }
        cases.push_back({"device full", dir.path() / "full", &e, ENOSPC});
        cases.push_back(
            {"device full at close", dir.path() / "full-at-close", &header_only, ENOSPC});
    }
    if (::geteuid() != 0) {  // permission bits do not stop root
        fs::create_directories(dir.path() / "read-only");
        // Execute permission still lets paths through the folder resolve; the absent write
        // permission is what prevents creating data.txt, giving EACCES.
        fs::permissions(dir.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"read-only folder", dir.path() / "read-only", &e, EACCES});
    }

    for (const auto& c : cases) {
        const std::string file = (c.folder / "data.txt").string();
        try {
            c.experiment->write_data_file(c.folder);
            // Reached only when no exception was thrown. ADD_FAILURE records the failure and lets
            // the remaining cases run.
            ADD_FAILURE() << c.name << ": no error reported";
        } catch (const platform::file_error& err) {
            EXPECT_EQ(err.file(), file) << c.name;
            EXPECT_EQ(std::string(err.what()),
                      "cannot write \"" + file + "\": " + platform::system_reason(c.reason))
                << c.name;
        }
    }
    // The failed write must not have created the missing folder on its way.
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace

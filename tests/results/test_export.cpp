/*
 * Checks that estimation results written as CSV and JSON can be read back without losing a bit,
 * and that a failed save leaves the directory as it was. Results are filled by hand, turned into
 * text in memory, then parsed by readers independent of the writer: from_chars for CSV fields and
 * nlohmann for JSON. The tests of saved files build on that text, comparing it with the bytes on
 * disk. The locale test changes process-wide state and has to restore it, and the saving tests
 * write below the build directory.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "results/export.h"
#include "support/same_bits.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Doubles that a careless printer loses: shortest forms of every length, subnormals, -0.
const double awkward[] = {0.1,
                          -0.0,
                          1.0 / 3,
                          2.0390625,
                          5e-324,
                          1.2345678901234567e150,
                          -1e-5,
                          123456789012345680.0,
                          0.30000000000000004,
                          -10};

// Ten awkward values give nine boxes, and the tests that index them repeat the status rule used
// here: boxes 0, 3 and 6 are inside, the rest boundary. Method and epsilon keep their defaults,
// which the JSON test expects to be sivia and 0.04.
results::estimation_result sivia_result() {
    results::estimation_result r;
    // These quotes and the backslashes in the data path need escaping in JSON, or the text would
    // not parse back to the same string.
    r.settings.model = "p1 * exp(p2 * t) \"quoted\"";
    r.settings.m = 500;
    r.settings.q = 350;
    r.settings.domain = {-10, 10, -5, 2.5};
    r.settings.data = "C:\\data\\m.csv";
    // Retained is 4 although nine boxes follow, so the JSON test can tell counts copied from here
    // from counts taken again from the boxes.
    r.counts = {33, 67, 4, 0.125, 0};
    // Neighbouring values are sorted into a lower and an upper bound. The widest boxes have sides
    // near 1.23e150 and an area near 1.5e300, which is still finite. A value above about 1.3e154
    // would overflow the area to infinity, which JSON carries as null and get<double>() rejects.
    for (std::size_t i = 0; i + 1 < std::size(awkward); ++i) {
        const double lo = std::min(awkward[i], awkward[i + 1]);
        const double hi = std::max(awkward[i], awkward[i + 1]);
        // The second range mirrors the first, which keeps its bounds in order and flips the sign
        // of zeros. For i = 0 the box is [-0, 0.1] by [-0.1, 0], the row that the locale test
        // searches for.
        r.boxes.add(lo, hi, -hi, -lo,
                    i % 3 ? results::box_status::boundary : results::box_status::inside);
    }
    return r;
}

// Reads one CSV field independently of the locale and demands that the whole field is used, so
// "1.5x" or an empty field fails the test. It is EXPECT and not ASSERT because ASSERT needs a
// function returning void; after a failure the caller still gets a number.
double parse(const std::string& s) {
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(res.ec == std::errc() && res.ptr == s.data() + s.size()) << s;
    return v;
}

// Splits on newlines and commas without any quoting, which is enough for numbers and status words.
// A final newline adds no extra row, and an empty last field is dropped, so "a,b," counts as two
// fields.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream l(line);
        for (std::string f; std::getline(l, f, ',');) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// Compares bit patterns because == takes -0 and 0 as equal. Being a macro, it reports a failure at
// the line of the test that uses it.
#define EXPECT_SAME_DOUBLE(a, b) EXPECT_TRUE(test_support::same_bits(a, b)) << (a) << " vs " << (b)

TEST(ResultsExport, CsvReadsBackBitForBit) {
    const auto r = sivia_result();
    const auto rows = csv_rows(results::results_csv(r));
    // One header row plus one row per box. The assertion stops the test here, since the indexing
    // below would run past the end of a shorter table.
    ASSERT_EQ(rows.size(), r.boxes.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"p1_lo", "p1_hi", "p2_lo", "p2_hi", "status"}));
    for (std::size_t i = 0; i < r.boxes.size(); ++i) {
        const auto& f = rows[i + 1];
        ASSERT_EQ(f.size(), 5u);
        EXPECT_SAME_DOUBLE(parse(f[0]), r.boxes.p1_lo[i]);
        EXPECT_SAME_DOUBLE(parse(f[1]), r.boxes.p1_hi[i]);
        EXPECT_SAME_DOUBLE(parse(f[2]), r.boxes.p2_lo[i]);
        EXPECT_SAME_DOUBLE(parse(f[3]), r.boxes.p2_hi[i]);
        EXPECT_EQ(f[4], i % 3 ? "boundary" : "inside");
    }
    EXPECT_EQ(rows[1][0], "-0");  // shortest forms, not printf's
    EXPECT_EQ(rows[1][1], "0.1");

    results::estimation_result m;
    // The method has to be set, because a result left at its default counts as sivia and has
    // boxes, not samples.
    m.settings.method = results::method::monte_carlo;
    for (const double v : awkward) m.samples.add(v, -v);
    const auto mrows = csv_rows(results::results_csv(m));
    ASSERT_EQ(mrows.size(), std::size(awkward) + 1);
    EXPECT_EQ(mrows[0], (std::vector<std::string>{"p1", "p2"}));
    for (std::size_t i = 0; i < std::size(awkward); ++i) {
        EXPECT_SAME_DOUBLE(parse(mrows[i + 1][0]), awkward[i]);
        // Negating the -0.0 entry gives +0, so the two columns of that row must differ in sign.
        EXPECT_SAME_DOUBLE(parse(mrows[i + 1][1]), -awkward[i]);
    }
}

TEST(ResultsExport, JsonReadsBackBitForBitWithSettingsCountsAndSummary) {
    const auto r = sivia_result();
    const auto s = results::summarize(r);
    // Being const, j cannot gain a null member through operator[]; a key that is looked up must
    // exist. Members expected to be absent are therefore tested with contains().
    const json j = json::parse(results::results_json(r, s));
    EXPECT_EQ(j["settings"]["model"], r.settings.model);
    EXPECT_EQ(j["settings"]["method"], "sivia");
    EXPECT_EQ(j["settings"]["m"], 500);
    EXPECT_EQ(j["settings"]["q"], 350);
    // nlohmann compares integers and floating-point numbers by value, so the spelling of -10 does
    // not matter here. That comparison also takes 0 and -0.0 as equal, which is why the bounds
    // further down are compared by their bits.
    EXPECT_EQ(j["settings"]["domain"], json::parse("[[-10, 10], [-5, 2.5]]"));
    EXPECT_EQ(j["settings"]["epsilon"], 0.04);
    EXPECT_EQ(j["settings"]["data"], r.settings.data);
    EXPECT_EQ(j["counts"],
              json::parse(R"({"cuts":33,"boxes":67,"retained":4,"area":0.125,"accepted":0})"));
    const json& sum = j["summary"];
    EXPECT_SAME_DOUBLE(sum["area"].get<double>(), s.area);
    EXPECT_SAME_DOUBLE(sum["inside_area"].get<double>(), s.inside_area);
    // The first index of a hull picks the parameter and the second its lower or upper bound, so
    // [1][1] is the upper bound of p2.
    EXPECT_SAME_DOUBLE(sum["hull"][0][0].get<double>(), s.hull.p1_lo);
    EXPECT_SAME_DOUBLE(sum["hull"][1][1].get<double>(), s.hull.p2_hi);
    ASSERT_EQ(sum["pieces"].size(), s.pieces.size());
    for (std::size_t k = 0; k < s.pieces.size(); ++k) {
        EXPECT_SAME_DOUBLE(sum["pieces"][k]["area"].get<double>(), s.pieces[k].area);
        EXPECT_EQ(sum["pieces"][k]["boxes"], s.pieces[k].boxes);
        EXPECT_SAME_DOUBLE(sum["pieces"][k]["hull"][0][1].get<double>(), s.pieces[k].hull.p1_hi);
    }
    const json& boxes = j["boxes"];
    ASSERT_EQ(boxes.size(), r.boxes.size());
    for (std::size_t i = 0; i < r.boxes.size(); ++i) {
        // Negative zero has to be written as -0.0 in JSON: nlohmann reads a bare -0 as the integer
        // 0 and the sign is lost. The CSV can use -0 because from_chars keeps it.
        EXPECT_SAME_DOUBLE(boxes[i]["p1"][0].get<double>(), r.boxes.p1_lo[i]);
        EXPECT_SAME_DOUBLE(boxes[i]["p1"][1].get<double>(), r.boxes.p1_hi[i]);
        EXPECT_SAME_DOUBLE(boxes[i]["p2"][0].get<double>(), r.boxes.p2_lo[i]);
        EXPECT_SAME_DOUBLE(boxes[i]["p2"][1].get<double>(), r.boxes.p2_hi[i]);
        EXPECT_EQ(boxes[i]["status"], i % 3 ? "boundary" : "inside");
    }
    EXPECT_FALSE(j.contains("samples"));
}

TEST(ResultsExport, JsonOfSamplesAndOfAnEmptySet) {
    results::estimation_result m;
    m.settings.method = results::method::monte_carlo;
    m.settings.domain.epsilon = INFINITY;  // not representable in JSON: null
    for (const double v : awkward) m.samples.add(v, 1);
    const json j = json::parse(results::results_json(m, results::summarize(m)));
    EXPECT_EQ(j["settings"]["method"], "monte-carlo");
    EXPECT_TRUE(j["settings"]["epsilon"].is_null());
    // Null says that samples have no pieces as a notion, while the empty box set below gives an
    // empty array: pieces apply there, but there are none.
    EXPECT_TRUE(j["summary"]["pieces"].is_null());
    EXPECT_FALSE(j["summary"]["hull"].is_null());
    EXPECT_FALSE(j.contains("boxes"));
    ASSERT_EQ(j["samples"].size(), std::size(awkward));
    for (std::size_t i = 0; i < std::size(awkward); ++i) {
        EXPECT_SAME_DOUBLE(j["samples"][i][0].get<double>(), awkward[i]);
    }

    const results::estimation_result none;
    const json e = json::parse(results::results_json(none, results::summarize(none)));
    // An empty set has no hull, and null keeps it apart from a hull that is a single point.
    EXPECT_TRUE(e["summary"]["hull"].is_null());
    EXPECT_EQ(e["summary"]["pieces"], json::array());
    EXPECT_EQ(e["boxes"], json::array());
}

// A result of three parameters: the CSV and JSON carry p3 in every box or sample, the domain and
// the hulls a range per parameter.
TEST(ResultsExport, MoreParametersInEveryFormat) {
    results::estimation_result r;
    r.settings.model = "p1*exp(-p2*t) + p3";
    // Giving p3 a range extends the domain to three parameters; p1 and p2 keep their default of
    // [-10, 10], as the JSON check below shows.
    r.settings.domain.set_range(3, -2, 3);
    r.boxes.dimension = 3;
    results::parameter_box b;
    b.dimension = 3;
    b.lo = {1, 0.25, -0.5};
    b.hi = {2, 0.5, 0.30000000000000004};
    r.boxes.add(b);
    // The second box differs on p3 alone, leaving a gap from about 0.3 to 2, so the set falls into
    // two pieces. Their volumes are 1 * 0.25 * 0.8 = 0.2 and 1 * 0.25 * 0.5 = 0.125, which puts
    // the first box's piece in front.
    b.lo[2] = 2;
    b.hi[2] = 2.5;
    r.boxes.add(b, results::box_status::inside);
    const auto rows = csv_rows(results::results_csv(r));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"p1_lo", "p1_hi", "p2_lo", "p2_hi", "p3_lo",
                                                 "p3_hi", "status"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "2", "0.25", "0.5", "-0.5",
                                                 "0.30000000000000004", "boundary"}));
    EXPECT_EQ(rows[2][4], "2");
    EXPECT_EQ(rows[2][6], "inside");

    const results::summary s = results::summarize(r);
    const json j = json::parse(results::results_json(r, s));
    EXPECT_EQ(j["settings"]["domain"], json::parse("[[-10, 10], [-10, 10], [-2, 3]]"));
    EXPECT_EQ(j["summary"]["hull"], json::parse("[[1, 2], [0.25, 0.5], [-0.5, 2.5]]"));
    ASSERT_EQ(j["summary"]["pieces"].size(), 2u);
    EXPECT_EQ(j["summary"]["pieces"][0]["hull"],  // the larger volume
              json::parse("[[1, 2], [0.25, 0.5], [-0.5, 0.30000000000000004]]"));
    EXPECT_EQ(j["boxes"][0]["p3"], json::parse("[-0.5, 0.30000000000000004]"));
    EXPECT_EQ(j["boxes"][1]["status"], "inside");

    results::estimation_result m;
    m.settings.method = results::method::monte_carlo;
    m.samples.dimension = 4;
    const double point[] = {1, 2, 3, -4.5};
    m.samples.add(point);
    const auto mrows = csv_rows(results::results_csv(m));
    EXPECT_EQ(mrows[0], (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    EXPECT_EQ(mrows[1], (std::vector<std::string>{"1", "2", "3", "-4.5"}));
    const json mj = json::parse(results::results_json(m, results::summarize(m)));
    EXPECT_EQ(mj["samples"][0], json::parse("[1, 2, 3, -4.5]"));
    // One sample gives a hull of zero width, with both bounds of a range equal to its coordinate.
    EXPECT_EQ(mj["summary"]["hull"], json::parse("[[1, 1], [2, 2], [3, 3], [-4.5, -4.5]]"));
}

TEST(ResultsExport, NumbersIgnoreTheUsersLocale) {
    // The name is copied at once, because a later setlocale call may overwrite the string it
    // returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale changes nothing, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    // This reaches newly made C++ streams as well as the C functions. With a decimal comma, 0.1
    // would become "0,1" and split into two CSV columns.
    std::locale::global(std::locale("de_DE.UTF-8"));
    const std::string csv = results::results_csv(sivia_result());
    // Setting the classic global locale also resets the C locale to "C", so the saved C locale
    // must be restored after it, not before.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_NE(csv.find("\n-0,0.1,-0.1,0,inside\n"), std::string::npos) << csv;
}

TEST(ResultsExport, FormatByExtensionAndRefusals) {
    EXPECT_EQ(results::results_format("a/b.csv"), results::file_format::csv);
    EXPECT_EQ(results::results_format("B.JSON"), results::file_format::json);
    // The last extension decides, so r.csv.bak is refused, while the case of the letters does not
    // matter, as B.JSON shows.
    for (const char* bad : {"r.txt", "r", "r.csv.bak"}) {
        try {
            results::results_format(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(".csv or .json"), std::string::npos) << e.what();
        }
    }
}

// Binary mode avoids newline translation, so the comparison is byte for byte. A file that cannot
// be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ResultsExport, SavedFilesAreTheTextAndFailuresLoseNothing) {
    const fs::path dir = fs::path(MORVELLE_BINARY_DIR) / "tests" / "results" / "save";
    // Leftovers of an earlier run would upset the file count at the end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto r = sivia_result();
    const auto s = results::summarize(r);
    results::save_results(dir / "r.csv", r, s);
    // Without a summary argument the saved text must still equal the one made with s, so this
    // overload has to arrive at the same summary.
    results::save_results(dir / "r.json", r);
    EXPECT_EQ(slurp(dir / "r.csv"), results::results_csv(r));
    EXPECT_EQ(slurp(dir / "r.json"), results::results_json(r, s));

    // A refused name and an unwritable place leave everything as it was.
    std::ofstream(dir / "r.txt") << "old";
    EXPECT_THROW(results::save_results(dir / "r.txt", r), std::invalid_argument);
    EXPECT_EQ(slurp(dir / "r.txt"), "old");
    try {
        results::save_results(dir / "missing" / "r.csv", r);
        ADD_FAILURE();
    } catch (const platform::file_error& e) {
        // The error names the requested file, not a temporary one, and the missing directory is
        // not created.
        EXPECT_EQ(e.file(), (dir / "missing" / "r.csv").string());
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir)) ++files;
    // The three are r.csv, r.json and the untouched r.txt.
    EXPECT_EQ(files, 3u);  // no temporaries left behind
}

TEST(ResultsExport, MeasurementsWithTheirStatus) {
    const std::vector<interval> T{interval(0.0, 0.02), interval(0.02, 0.04)};
    const std::vector<interval> Y{interval(-0.1, 0.1), interval(1.0 / 3, 2.5)};
    // The flags run parallel to T and Y: true becomes explained and false outlier. A flag list of
    // another length is refused, as the one-flag call below shows.
    const std::string text = results::measurement_status_csv(T, Y, {true, false});
    EXPECT_EQ(text,
              "t_lo,t_hi,y_lo,y_hi,status\n"
              "0,0.02,-0.1,0.1,explained\n"
              "0.02,0.04,0.3333333333333333,2.5,outlier\n");
    EXPECT_THROW(results::measurement_status_csv(T, Y, {true}), std::invalid_argument);

    const fs::path file = fs::path(MORVELLE_BINARY_DIR) / "tests" / "results" / "status.csv";
    // The directory is made here too, so this test does not depend on another having run first.
    fs::create_directories(file.parent_path());
    results::save_measurement_status(file, T, Y, {true, false});
    EXPECT_EQ(slurp(file), text);
    EXPECT_THROW(
        results::save_measurement_status(file.parent_path() / "no" / "s.csv", T, Y, {true, false}),
        platform::file_error);
}

}  // namespace

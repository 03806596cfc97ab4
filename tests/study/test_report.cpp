/*
 * Checks the study report, which turns result lines in JSON into a table and the series of a
 * figure. Most tests feed text through read_report and pass its rows to report_csv or
 * report_series; others check the messages for faulty or cut-off input. The last one runs the
 * whole command on files in the build directory and checks its exit codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "study/command.h"
#include "study/report.h"

namespace {

// Two replicates of model a (sivia and monte-carlo) and of "p1 + p2" at q 60 and 70, lines in
// no particular order; one line has a summary member and no "seconds".
const char* const results =
    R"({"job":0,"replicate":0,"q":70,"model":"a","method":"sivia","m":500,"retained":3,"area":0.5,"accepted":0,"seconds":1.0})"
    "\n"
    R"({"job":1,"replicate":0,"q":70,"model":"a","method":"monte-carlo","m":500,"retained":0,"area":0,"accepted":0,"seconds":1.0})"
    "\n"
    R"({"job":2,"replicate":0,"q":60,"model":"a","method":"sivia","m":500,"retained":0,"area":0,"accepted":0,"seconds":1.0})"
    "\n"
    R"({"job":3,"replicate":0,"q":60,"model":"p1, p2","method":"sivia","m":500,"retained":1,"area":0.25,"accepted":0,"pieces":1})"
    "\n"
    "\n"
    R"({"job":4,"replicate":1,"q":70,"model":"a","method":"sivia","m":500,"retained":0,"area":0,"accepted":0,"seconds":1.0})"
    "\n"
    R"({"job":5,"replicate":1,"q":70,"model":"a","method":"monte-carlo","m":500,"retained":9,"area":0,"accepted":9,"seconds":1.0})"
    "\n"
    R"({"job":6,"replicate":1,"q":60,"model":"a","method":"sivia","m":500,"retained":2,"area":0.125,"accepted":0,"seconds":1.0})"
    "\n"
    R"({"job":7,"replicate":1,"q":60,"model":"p1, p2","method":"sivia","m":500,"retained":4,"area":1,"accepted":0,"seconds":1.0})"
    "\n";

TEST(StudyReport, TableOfTheFractionNotEmpty) {
    std::istringstream in(results);
    const auto rows = study::read_report(in, "r.jsonl");
    // At q 60 model a with sivia has areas 0 and 0.125, so the median is 0.0625, and one data set
    // of two retained boxes. Groups keep the order in which they first appear, sivia before
    // monte-carlo, with q rising inside each. A name with a comma is quoted. The blank line in the
    // input is skipped.
    EXPECT_EQ(study::report_csv(rows),
              "model,method,q,data_sets,not_empty,fraction,median_area\n"
              "a,sivia,60,2,1,0.5,0.0625\n"
              "a,sivia,70,2,1,0.5,0.25\n"
              "a,monte-carlo,70,2,1,0.5,0\n"
              "\"p1, p2\",sivia,60,2,2,1,0.625\n");
}

// A study of outlier counts: its lines carry "outliers", the table's column too.
TEST(StudyReport, OutlierCountsInPlaceOfQ) {
    std::istringstream in(
        R"({"job":0,"file":"x.csv","outliers":250,"model":"a","method":"sivia","m":500,"retained":3,"area":0.5,"accepted":0})"
        "\n"
        R"({"job":1,"file":"x.csv","outliers":0,"model":"a","method":"sivia","m":500,"retained":0,"area":0,"accepted":0})"
        "\n");
    const auto rows = study::read_report(in, "r.jsonl");
    // The line with 250 outliers comes first in the input, but the rows are sorted by count.
    EXPECT_EQ(study::report_csv(rows),
              "model,method,outliers,data_sets,not_empty,fraction,median_area\n"
              "a,sivia,0,1,0,0,0\n"
              "a,sivia,250,1,1,1,0.5\n");
    const auto series = study::report_series(rows);
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0].points.size(), 2u);
    // The member q of a point holds the outlier count here, so it can exceed the 100 allowed for a
    // real q.
    EXPECT_EQ(series[0].points[1].q, 250);
}

TEST(StudyReport, NamesTheLineThatIsNotAResult) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"q\":1}\nnot json\n", "r.jsonl line 1: no \"model\""},
        {"{\"model\":\"a\",\"method\":\"sivia\",\"q\":1,\"retained\":0,\"area\":0}\n[1]\n",
         "r.jsonl line 2: not a JSON object"},
        {"{\"model\":\"a\",\"method\":\"sivia\",\"q\":\"1\",\"retained\":0,\"area\":0}\n",
         "r.jsonl line 1: \"model\", \"method\" (strings)"},
        {"{\"model\":\"a\",\"method\":\"sivia\",\"q\":101,\"retained\":0,\"area\":0}\n",
         "r.jsonl line 1: \"q\" from 0 to 100 expected"},
        // In this tool's words, not the JSON library's.
        {"{\"model\":\"a\",\"method\":\"sivia\",\"q\":1,\"retained\":0,\"area\":1e400}\n",
         "r.jsonl line 1: a number beyond the range of double precision numbers"},
        {"{\"model\":\"a\",\"method\":\"sivia\",\"q\":1,\"retained\":0,\"area\":0}\n"
         "{\"model\":\"a\",\"method\":\"sivia\",\"outliers\":1,\"retained\":0,\"area\":0}\n",
         "r.jsonl line 2: \"outliers\" where the lines before have \"q\""},
        {"{\"model\":\"a\",\"method\":\"sivia\",\"outliers\":-1,\"retained\":0,\"area\":0}\n",
         "r.jsonl line 1: \"outliers\" from 0 to 10000000 expected"},
    };
    for (const auto& [text, message] : cases) {
        std::istringstream in(text);
        try {
            study::read_report(in, "r.jsonl");
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& e) {
            // Only the start of the message is compared, so details may follow it. Searching
            // backwards from position 0 can match only at the beginning.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

// A results file cut off in its last line (a full disk, a killed run) reads as --resume reads
// it: the complete lines count, the cut-off one is ignored with a warning naming it.
TEST(StudyReport, CutOffLastLineIsIgnoredWithAWarning) {
    const std::string whole = results;
    // The first cut removes just the final newline: the last line is still complete JSON, yet it
    // is ignored. The second ends inside that line. The last line takes 122 characters with its
    // newline, so the third cut ends inside the line of job 6 and leaves out job 7 altogether.
    for (const std::size_t cut : {whole.size() - 1, whole.size() - 40, whole.size() - 130}) {
        const std::string text = whole.substr(0, cut);
        // The reference keeps the text up to and including its last newline, which is what the
        // reader should count.
        std::istringstream report_in(text.substr(0, text.rfind('\n') + 1));
        const auto complete = study::read_report(report_in, "r.jsonl");
        std::istringstream in(text);
        std::string warning;
        const auto rows = study::read_report(in, "r.jsonl", &warning);
        EXPECT_EQ(study::report_csv(rows), study::report_csv(complete)) << cut;
        const std::size_t lines =
            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1);
        EXPECT_EQ(warning, "r.jsonl line " + std::to_string(lines) +
                               ": cut off (no line end); ignored, as --resume does")
            << cut;
    }
    std::istringstream in(whole);
    std::string warning;
    study::read_report(in, "r.jsonl", &warning);
    // A file that ends in a newline leaves the warning empty.
    EXPECT_EQ(warning, "");
}

TEST(StudyReport, SeriesOfTheFigureFollowTheRows) {
    std::istringstream in(results);
    const auto series = study::report_series(study::read_report(in, "r.jsonl"));
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].name, "a, sivia");
    EXPECT_EQ(series[1].name, "a, monte-carlo");
    // Names join model and method with a comma and, unlike the table, are not quoted.
    EXPECT_EQ(series[2].name, "p1, p2, sivia");
    // ASSERT ends the test here if the size is wrong, before points[1] is read.
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[1].q, 70);
    EXPECT_EQ(series[0].points[1].data_sets, 2u);
    EXPECT_EQ(series[0].points[1].not_empty, 1u);
    EXPECT_EQ(series[0].points[1].median_area, 0.25);
}

TEST(StudyReport, CommandWritesPlotAndTable) {
    const auto dir = std::filesystem::path(MORVELLE_BINARY_DIR) / "tests" / "study" / "report";
    // Files left by an earlier run are removed, or they could satisfy the checks below even if the
    // command wrote nothing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the lines are on disk before
    // the command reads them.
    std::ofstream(dir / "r.jsonl") << results;
    study::report_command c{
        dir / "r.jsonl", {dir / "plot.png", dir / "plot.pdf"}, dir / "table.csv"};
    std::ostringstream out, err;
    EXPECT_EQ(study::study_report(c, out, err), study::exit_ok) << err.str();
    // The size shows only that a plot of some substance was written, not what it looks like.
    EXPECT_TRUE(std::filesystem::file_size(dir / "plot.png") > 1000);
    EXPECT_TRUE(std::filesystem::file_size(dir / "plot.pdf") > 1000);
    std::ifstream table(dir / "table.csv");
    std::string first;
    std::getline(table, first);
    EXPECT_EQ(first, "model,method,q,data_sets,not_empty,fraction,median_area");

    // A missing results file is reported through the exit code, not by an exception.
    c.results = dir / "missing.jsonl";
    EXPECT_EQ(study::study_report(c, out, err), study::exit_refused);
}

}  // namespace

// Studies with the estimating runner: its data sets and counts are those of the tool's own runs,
// its files do not depend on the thread count, and a stopped or killed study resumes to the
// file of an uninterrupted one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "experiment/experiment.h"
#include "study/runner.h"
#include "study/study.h"
#include "support/child_process.h"
#include "support/figure_contents.h"
#include "support/files.h"

using test_support::read_file;
using test_support::run_tool;
using test_support::temp_dir;
using test_support::write_file;

namespace {

// The results without their time keys.
std::string timeless(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(,"seconds":[0-9.]+\})"), "}");
}

std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct sliders {
    int q, a, b;
};

}  // namespace

// Seed 0 replicate 0 is a fresh program's first data set, at any sliders; other replicates and
// seeds are other data sets.
TEST(StudyRunner, ReplicateZeroIsTheFirstDataSetOfAFreshRun) {
    for (const sliders s : {sliders{70, 20, 20}, sliders{85, 50, 10}, sliders{30, 0, 0}}) {
        temp_dir cwd;
        const auto run = run_tool({cwd.path(),
                                   {"--q", std::to_string(s.q), "--prob-a", std::to_string(s.a),
                                    "--prob-b", std::to_string(s.b), "generate"}});
        ASSERT_EQ(run.status, 0) << run.err;
        const Experiment e = study::generate_replicate(0, 0, s.q, s.a, s.b).experiment;
        EXPECT_EQ(data_file_text(e.T, e.Y), read_file(cwd.path() / "data.txt"))
            << "sliders " << s.q << " " << s.a << " " << s.b;
        const Experiment other = study::generate_replicate(0, 1, s.q, s.a, s.b).experiment;
        const Experiment seeded = study::generate_replicate(1, 0, s.q, s.a, s.b).experiment;
        EXPECT_NE(data_file_text(other.T, other.Y), data_file_text(e.T, e.Y));
        EXPECT_NE(data_file_text(seeded.T, seeded.Y), data_file_text(e.T, e.Y));
    }
}

// A job's counts are those of `morvelle-batch --json` for the same estimation of a fresh run
// (Monte-Carlo drawing from where generation left the generator, as the tool does); a typed
// model is the tool's `--model TEXT estimate-custom`.
TEST(StudyRunner, CountsAreThoseOfTheToolForTheSameEstimation) {
    struct estimation {
        const char* model;
        const char* method;
        sliders s;
    };
    const estimation cases[] = {
        {"a", "sivia", {90, 20, 20}},
        {"b", "monte-carlo", {90, 20, 20}},
        {"a", "monte-carlo", {80, 50, 10}},
        {"b", "sivia", {95, 10, 60}},
        {"a", "sivia", {70, 20, 20}},
        {"p1*sin(p2*t)", "sivia", {90, 20, 20}},
        {"p1*exp(-p2*t) + 0.5", "monte-carlo", {85, 10, 60}},
        {"p1*t/10 + p2", "sivia", {95, 20, 20}},
    };
    for (const estimation& c : cases) {
        const study::definition d = study::parse_study(nlohmann::json{
            {"data", {{"generated", {{"prob_a", c.s.a}, {"prob_b", c.s.b}, {"replicates", 1}}}}},
            {"models", {c.model}},
            {"methods", {c.method}},
            {"q", {c.s.q}}}.dump());
        const study::result r = study::estimation_runner(d)(study::job_at(d, 0));

        temp_dir cwd;
        std::vector<std::string> args = {
            "--q",      std::to_string(c.s.q), "--prob-a", std::to_string(c.s.a),
            "--prob-b", std::to_string(c.s.b), "--method", c.method,
            "--json",   "--threads",           "4"};
        const std::string model = c.model;
        if (model == "a" || model == "b") {
            args.push_back("estimate-" + model);
        } else {
            args.insert(args.end(), {"--model", model, "estimate-custom"});
        }
        const auto run = run_tool({cwd.path(), args});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json tool = nlohmann::json::parse(run.out);
        const std::string what =
            std::string(c.model) + " " + c.method + " q " + std::to_string(c.s.q);
        EXPECT_EQ(r.m, tool["m"].get<std::int64_t>()) << what;
        EXPECT_EQ(r.cuts, tool["cuts"].get<std::int64_t>()) << what;
        EXPECT_EQ(r.boxes, tool["boxes"].get<std::int64_t>()) << what;
        EXPECT_EQ(r.retained, tool["retained"].get<std::int64_t>()) << what;
        EXPECT_EQ(r.area, tool["area"].get<double>()) << what;
        EXPECT_EQ(r.accepted, tool["accepted"].get<std::int64_t>()) << what;
    }
}

// A measurement file: read once for all its jobs, m its length, q from the slider as for the
// generated data; a file that cannot be read fails its first job with the reader's message.
TEST(StudyRunner, MeasurementFilesAndTheirRefusal) {
    temp_dir dir;
    const Experiment e = study::generate_replicate(0, 0, 90, 100, 0).experiment;
    // Only the first 200 measurements, so that m is the file's.
    write_file(dir.path() / "data.txt",
               data_file_text({e.T.begin(), e.T.begin() + 200}, {e.Y.begin(), e.Y.begin() + 200}));
    write_file(dir.path() / "bad.csv", "1,2,3\n4,x,6\n");
    const std::string files = "[\"" + (dir.path() / "data.txt").string() + "\"]";
    const std::string with_bad = "[\"" + (dir.path() / "data.txt").string() + "\", \"" +
                                 (dir.path() / "bad.csv").string() + "\"]";
    const std::string axes =
        R"(}, "models": ["a", "b"], "methods": ["sivia", "monte-carlo"], "q": [0, 50]})";
    const study::definition d = study::parse_study(R"({"data": {"files": )" + files + axes);
    const study::job_runner run = study::estimation_runner(d);
    const study::result strict = run(study::job_at(d, 0));  // q = 0: model a, all 200
    EXPECT_EQ(strict.m, 200);
    const study::result relaxed = run(study::job_at(d, 4));  // q position 50: 100 outliers
    EXPECT_EQ(relaxed.m, 200);
    EXPECT_GT(relaxed.retained, 0);  // every measurement follows model a (prob_a 100)
    EXPECT_GE(relaxed.retained, strict.retained);
    // A typed model on the file: the counts of the tool's run on the same file.
    const study::definition typed = study::parse_study(
        R"({"data": {"files": )" + files + R"J(}, "models": ["p1*sin(p2*t)"], "q": [50]})J");
    const study::result custom = study::estimation_runner(typed)(study::job_at(typed, 0));
    const auto tool = run_tool({dir.path(),
                                {"--data", "data.txt", "--q", "50", "--model", "p1*sin(p2*t)",
                                 "--json", "estimate-custom"}});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const nlohmann::json line = nlohmann::json::parse(tool.out);
    EXPECT_EQ(custom.m, 200);
    EXPECT_GT(custom.retained, 0);
    EXPECT_EQ(custom.boxes, line["boxes"].get<std::int64_t>());
    EXPECT_EQ(custom.retained, line["retained"].get<std::int64_t>());
    EXPECT_EQ(custom.area, line["area"].get<double>());

    // A file that cannot be read is refused before any job, with its path in the study.
    try {
        study::estimation_runner(study::parse_study(R"({"data": {"files": )" + with_bad + axes));
        ADD_FAILURE() << "bad.csv was read";
    } catch (const study::study_error& error) {
        const std::string what = error.what();
        EXPECT_EQ(what.rfind("data.files[1]: ", 0), 0u) << what;
        EXPECT_NE(what.find("bad.csv:2:"), std::string::npos) << what;
    }
}

// "outliers" in place of "q": each count is q itself, on generated data and on a file, with the
// counts of the tool's --outliers run; the lines carry "outliers" where they carry "q"; a count
// above a file's m fails its job, naming the file.
TEST(StudyRunner, OutlierCountsAreTheToolsOutliers) {
    temp_dir dir;
    write_file(dir.path() / "six.csv",
               "0.5,1.683,0.05\n1.0,1.819,0.05\n1.5,0.282,0.05\n2.0,4.0,0.05\n2.5,-1.918,0.05\n"
               "3.0,-0.559,0.05\n");
    struct test_case {
        std::string data;  // the study's "data"
        std::vector<std::string> tool;
        int count;
    };
    const std::string six = (dir.path() / "six.csv").string();
    const test_case cases[] = {
        {R"({"generated": {"prob_a": 20, "prob_b": 20, "replicates": 1}})", {}, 450},
        {R"({"files": [")" + six + R"("]})", {"--data", "six.csv"}, 1},
        {R"({"files": [")" + six + R"("]})", {"--data", "six.csv"}, 0},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.count);
        const study::definition d =
            study::parse_study(R"({"data": )" + c.data + R"(, "models": ["a"], "outliers": [)" +
                               std::to_string(c.count) + "]}");
        const study::job j = study::job_at(d, 0);
        const study::result r = study::estimation_runner(d)(j);
        const std::string text = study::result_line(j, r);
        EXPECT_NE(text.find(R"(,"outliers":)" + std::to_string(c.count) + R"(,"model":"a",)"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(R"("q":)"), std::string::npos) << text;
        std::vector<std::string> args = c.tool;
        args.insert(args.end(), {"--outliers", std::to_string(c.count), "--json", "estimate-a"});
        const auto tool = run_tool({dir.path(), args});
        ASSERT_EQ(tool.status, 0) << tool.err;
        const nlohmann::json line = nlohmann::json::parse(tool.out);
        EXPECT_EQ(line["q"].get<int>(), c.count);
        EXPECT_EQ(r.m, line["m"].get<std::int64_t>());
        EXPECT_EQ(r.cuts, line["cuts"].get<std::int64_t>());
        EXPECT_EQ(r.retained, line["retained"].get<std::int64_t>());
        EXPECT_EQ(r.area, line["area"].get<double>());
    }
    const study::definition over =
        study::parse_study(R"({"data": {"files": [")" + six + R"("]}, "models": ["a"],
                               "outliers": [7]})");
    try {
        study::estimation_runner(over)(study::job_at(over, 0));
        ADD_FAILURE() << "7 outliers of 6 measurements were accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "outliers: 7 is more than the 6 measurements of " + six + " (q is at most m)");
    }
}

// With "inner" and "outliers" the lines add the inside area and the explained count of the
// tool's own run (`--inner --mark-outliers`, the inside area from its --results file).
TEST(StudyRunner, InsideAreaAndExplainedAreThoseOfTheTool) {
    const study::definition d = study::parse_study(
        R"({"data": {"generated": {"prob_a": 100, "prob_b": 0, "replicates": 1}},
            "models": ["a"], "methods": ["sivia", "monte-carlo"], "q": [80],
            "inner": true, "outliers": true})");
    const study::job_runner run = study::estimation_runner(d);
    for (const char* method : {"sivia", "monte-carlo"}) {
        const study::result r = run(study::job_at(d, std::string(method) == "sivia" ? 0 : 1));
        temp_dir cwd;
        const auto tool = run_tool(
            {cwd.path(),
             {"--q", "80", "--prob-a", "100", "--prob-b", "0", "--method", method, "--inner",
              "--mark-outliers", "--results", "r.json", "--json", "estimate-a"}});
        ASSERT_EQ(tool.status, 0) << tool.err;
        const nlohmann::json line = nlohmann::json::parse(tool.out);
        EXPECT_EQ(r.summary["explained"], line["explained"]) << method;
        EXPECT_EQ(r.retained, line["retained"].get<std::int64_t>()) << method;
        if (std::string(method) == "sivia") {
            const nlohmann::json results = nlohmann::json::parse(read_file(cwd.path() / "r.json"));
            const double inside = r.summary["inside_area"].get<double>();
            EXPECT_GT(inside, 0);
            EXPECT_EQ(inside, results["summary"]["inside_area"].get<double>());
        } else {
            EXPECT_FALSE(r.summary.contains("inside_area"));
        }
        EXPECT_GT(r.summary["explained"].get<int>(), 0) << method;
    }
}

// A model of three parameters: the study searches its domain's p3 for it (and p1 x p2 alone for
// a model of two), its line carries the hull of every parameter and the counts of the tool's own
// run; a range no model names, or a parameter beyond p6, is refused.
TEST(StudyRunner, ModelsOfMoreParameters) {
    temp_dir dir;
    std::string data;
    for (int k = 1; k <= 30; ++k) {
        const double t = 0.2 * k;
        double y = 2 * std::exp(-0.5 * t) + 1 + 0.03 * std::sin(7.0 * k);
        if (k == 9 || k == 21) y += 1;
        data += std::to_string(t) + "," + std::to_string(y) + ",0.1\n";  // t, y, half-width
    }
    write_file(dir.path() / "decay.csv", data);
    const std::string file = (dir.path() / "decay.csv").string();
    const std::string text = R"J({"data": {"files": [")J" + file + R"J("]},
        "models": ["p1*exp(-p2*t) + p3", "p1*exp(-p2*t)"], "outliers": [2],
        "domain": {"p1": [0, 5], "p2": [0, 2], "p3": [-2, 3]}, "epsilon": 0.05})J";
    const study::definition d = study::parse_study(text);
    EXPECT_EQ(study::parse_study(study::canonical_json(d)).domain, d.domain);
    const study::job_runner run = study::estimation_runner(d);
    const study::result three = run(study::job_at(d, 0));
    ASSERT_EQ(three.summary["hull"].size(), 3u);
    const study::result two = run(study::job_at(d, 1));
    EXPECT_TRUE(two.summary["hull"].is_null() || two.summary["hull"].size() == 2u);
    const auto tool = run_tool(
        {dir.path(),
         {"--data", "decay.csv", "--model", "p1*exp(-p2*t) + p3", "--p1", "0:5", "--p2", "0:2",
          "--p3", "-2:3", "--epsilon", "0.05", "--outliers", "2", "--json", "estimate-custom"}});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const nlohmann::json line = nlohmann::json::parse(tool.out);
    EXPECT_EQ(three.cuts, line["cuts"].get<std::int64_t>());
    EXPECT_EQ(three.retained, line["retained"].get<std::int64_t>());
    EXPECT_EQ(three.summary["hull"], line["hull"]);

    const study::definition unused =
        study::parse_study(R"({"data": {"files": [")" + file +
                           R"J("]}, "models": ["p1*exp(-p2*t) + p3"], "q": [0],
        "domain": {"p1": [0, 5], "p2": [0, 2], "p4": [0, 1]}})J");
    try {
        study::estimation_runner(unused);
        ADD_FAILURE() << "a range of p4 was accepted";
    } catch (const study::study_error& e) {
        EXPECT_EQ(std::string(e.what()), "domain.p4: no model of the study uses p4");
    }
    EXPECT_THROW(
        study::parse_study(R"({"data": {"files": [")" + file + R"("]}, "models": ["a"], "q": [0],
                                        "domain": {"p1": [0, 5], "p2": [0, 2], "p7": [0, 1]}})"),
        study::study_error);
}

// An expression that does not compile is refused with its path and column before anything
// runs; the same expression twice is one model.
TEST(StudyRunner, RefusesAnExpressionThatDoesNotCompileUpFront) {
    const study::definition d = study::parse_study(
        R"J({"data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 1}},
            "models": ["a", "p1*exp(-p2*t)", "p1*exp(-p2*t)", "p1*(t"], "q": [70]})J");
    EXPECT_THROW(study::estimation_runner(d), study::study_error);
    temp_dir cwd;
    write_file(cwd.path() / "s.json", study::canonical_json(d));
    const auto run = run_tool({cwd.path(), {"study", "s.json", "--out", "r.jsonl"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("models[3]: \"p1*(t\": column"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(cwd.path() / "r.jsonl"));

    study::definition fine = d;
    fine.models.pop_back();
    const study::job_runner runner = study::estimation_runner(fine);
    EXPECT_EQ(runner(study::job_at(fine, 1)).boxes, runner(study::job_at(fine, 2)).boxes);
}

class StudyCommand : public ::testing::Test {
  protected:
    temp_dir cwd;
    // Fills the study file; returns its job count.
    std::uint64_t write_study(const std::string& text) {
        write_file(cwd.path() / "s.json", text);
        return study::parse_study(text).job_count();
    }
    std::string run_study(const std::string& out, const std::string& threads,
                          std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"study", "s.json", "--out", out, "--threads", threads};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto run = run_tool({cwd.path(), args});
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(cwd.path() / out);
    }
};

// With a domain and an epsilon of its own, every method and model: the same lines for 1 and
// 4 threads.
TEST_F(StudyCommand, SameResultsForEveryThreadCount) {
    const std::uint64_t jobs = write_study(
        R"({"seed": 5, "data": {"generated": {"prob_a": 30, "prob_b": 30, "replicates": 2}},
            "models": ["a", "b"], "methods": ["sivia", "monte-carlo"], "q": [60, 90],
            "domain": {"p1": [-4, 4], "p2": [-3, 3]}, "epsilon": 0.1})");
    const std::string one = run_study("1.jsonl", "1");
    EXPECT_EQ(lines_in(one), jobs);
    EXPECT_EQ(timeless(one), timeless(run_study("4.jsonl", "4")));
    EXPECT_NE(one.find("\"retained\":0,"), std::string::npos);  // some sets empty,
    EXPECT_NE(one.find("\"q\":90,\"model\":\"b\",\"method\":\"sivia\",\"m\":500,\"cuts\":"),
              std::string::npos);
    std::istringstream lines(one);
    std::string line;
    bool some_not_empty = false;
    while (std::getline(lines, line))
        some_not_empty |= nlohmann::json::parse(line)["retained"].get<int>() > 0;
    EXPECT_TRUE(some_not_empty);  // some not

    // The report of these results: a row per model, method and q, with its figure.
    const auto report = run_tool({cwd.path(),
                                  {"study-report", "1.jsonl", "--png", "plot.png", "--plot",
                                   "plot.pdf", "--csv", "table.csv"}});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string table = read_file(cwd.path() / "table.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "model,method,q,data_sets,not_empty,fraction,median_area");
    EXPECT_EQ(lines_in(table), 1 + 2 * 2 * 2);
    EXPECT_EQ(read_file(cwd.path() / "plot.png").substr(1, 3), "PNG");
    const std::string text = test_support::pdf_text_of_file(cwd.path() / "plot.pdf");
    for (const char* part : {"data sets", "a, sivia", "b, monte-carlo", "fraction not empty"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in\n" << text;
}

// Ctrl-C: status 130, the file ends at a job boundary; a kill: the file is cut anywhere.
// Either way --resume completes it to the file of an uninterrupted run.
TEST_F(StudyCommand, StoppedOrKilledStudyResumesToTheSameFile) {
    const std::uint64_t jobs = write_study(
        R"({"data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 4}},
            "models": ["a", "b"], "methods": ["sivia", "monte-carlo"], "q": [84, 88, 92]})");
    const std::string reference = run_study("reference.jsonl", "4");
    ASSERT_EQ(lines_in(reference), jobs);

    for (const int sig : {SIGINT, SIGKILL}) {
        const std::string out = sig == SIGINT ? "stopped.jsonl" : "killed.jsonl";
        test_support::child run({cwd.path(), {"study", "s.json", "--out", out, "--threads", "2"}});
        // The first chunk is written after about a second.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && read_file(cwd.path() / out).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        run.send(sig);
        const auto ended = run.wait(60);
        const std::string part = read_file(cwd.path() / out);
        if (sig == SIGINT) {
            EXPECT_EQ(ended.status, 130) << ended.err;
            EXPECT_NE(ended.err.find("interrupted after"), std::string::npos) << ended.err;
            ASSERT_FALSE(part.empty());
            EXPECT_EQ(part.back(), '\n');
        } else {
            EXPECT_EQ(ended.signal, SIGKILL);
        }
        const std::size_t done = lines_in(part);
        EXPECT_LT(done, jobs) << "the run ended before the signal";
        // The complete lines are the first ones of the reference.
        std::size_t end = 0;
        for (std::size_t i = 0; i < done; ++i) end = reference.find('\n', end) + 1;
        EXPECT_EQ(timeless(part.substr(0, part.rfind('\n') + 1)),
                  timeless(reference.substr(0, end)));
        EXPECT_EQ(timeless(run_study(out, "3", {"--resume"})), timeless(reference));
    }
}

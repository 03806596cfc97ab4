/*
 * Runs a small study's jobs with a fake solver and checks the results file they leave: its lines
 * in job order, its resuming after a stop, and its refusal when it does not fit the study. The
 * fixture gives a test an empty folder and a parsed definition; its helper opens a results file,
 * passes it to the job runner, closes it and returns the text. Run times differ from run to run,
 * so texts of whole runs are compared without them. Later tests add lines by hand, drive the
 * command with string streams, or check resuming on text in memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "fake_runner.h"
#include "study/command.h"
#include "study/results.h"
#include "study/schedule.h"
#include "study/study.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps the bytes as they are, so positions in the text are also positions in the file.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The temporary stream is destroyed at the end of the statement, so
// the text is flushed and the file closed before a caller opens it again.
void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The file without its time keys.
std::string timeless(const std::string& text) {
    // Matches the time only as the last key, right before the closing brace, and puts the brace
    // back: {"job":0,"seconds":0.01} becomes {"job":0}.
    return std::regex_replace(text, std::regex(R"(,"seconds":[0-9.]+\})"), "}");
}

class StudyRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is named after the running test, so tests of this fixture do not meet in one
        // folder. Files of an earlier run must go first, because a new run refuses a results file
        // that exists.
        dir = fs::path(MORVELLE_BINARY_DIR) / "tests" / "study" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    fs::path dir;
    // 4 replicates x 6 q x 3 models x 2 methods = 144 jobs.
    study::definition d = study::parse_study(R"J({"seed": 7,
        "data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 4}},
        "models": ["a", "b", "p1*sin(p2*t)"], "methods": ["sivia", "monte-carlo"],
        "q": {"from": 60, "to": 85, "step": 5}})J");

    // Starts a new file (the false), so out must not exist yet. The result still holds its time
    // keys.
    std::string run(const fs::path& out, int threads) {
        study::results_file file(out, d, false);
        study::run_options o;
        o.threads = threads;
        const auto outcome = study::run_jobs(d, study_test::fake_run, file, o);
        EXPECT_FALSE(outcome.stopped);
        // Lines can be held back until a chunk is full, so the file is closed before it is read.
        file.close();
        return read(out);
    }
};

// The one-thread file is the reference for the others, and is then itself checked against results
// computed directly, job by job.
TEST_F(StudyRun, LinesInJobOrderWhateverTheThreadCount) {
    const std::string one = run(dir / "1.jsonl", 1);
    EXPECT_EQ(timeless(one), timeless(run(dir / "4.jsonl", 4)));
    EXPECT_EQ(timeless(one), timeless(run(dir / "15.jsonl", 15)));
    std::istringstream lines(one);
    std::string line;
    std::uint64_t n = 0;
    while (std::getline(lines, line)) {
        // n is both the line number from 0 and the job index, so a missing, doubled or swapped
        // line shows as a mismatch at its place.
        const study::job j = study::job_at(d, n);
        EXPECT_EQ(timeless(line + "\n"),
                  timeless(study::result_line(j, study_test::fake_run(j)) + "\n"));
        ++n;
    }
    // The loop checks only lines that are there; this count catches a file that ends too early.
    EXPECT_EQ(n, d.job_count());
    // The first line in full, as scripts read it.
    EXPECT_EQ(timeless(one.substr(0, one.find('\n'))),
              R"({"job":0,"replicate":0,"q":60,"model":"a","method":"sivia","m":500,)"
              R"("cuts":)" +
                  std::to_string(study_test::fake_run(study::job_at(d, 0)).cuts) + R"(,"boxes":)" +
                  std::to_string(study_test::fake_run(study::job_at(d, 0)).boxes) +
                  R"(,"retained":0,"area":0,"accepted":0})");
    // The record beside the results.
    EXPECT_EQ(
        read(study::record_path(dir / "1.jsonl")),
        "{\"hash\":\"" + study::study_hash(d) + "\",\"study\":" + study::canonical_json(d) + "}\n");
}

TEST_F(StudyRun, InterruptedRunResumesToTheSameFile) {
    const std::string whole = run(dir / "whole.jsonl", 4);
    const fs::path out = dir / "parts.jsonl";
    {
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        // Leaving the block destroys this object before the file is read, damaged and opened again
        // below; a second writer on an open file would be refused.
        study::results_file file(out, d, false);
        study::run_options o;
        o.threads = 4;
        o.stop = &stop;
        const auto outcome = study::run_jobs(
            d,
            [&](const study::job& j) {
                // The 50th job to start raises the flag but still returns its result. Four threads
                // call this, so the counter is atomic and exactly one call sees 50.
                if (++started == 50) stop = true;
                return study_test::fake_run(j);
            },
            file, o);
        EXPECT_TRUE(outcome.stopped);
        // Once 50 jobs have started in order, jobs 0 to 49 are under way and must be finished and
        // counted, not dropped. The upper bound shows that the stop came before the last of the
        // 144.
        EXPECT_GE(file.next_job(), 50u);
        EXPECT_LT(file.next_job(), d.job_count());
    }
    // A machine that died while writing: the last line is cut off.
    const std::string partial = read(out);
    // The number of whole lines is also the index of the next job: after 53 lines the tail is
    // {"job":53,"repl with no line end.
    write(out, partial + "{\"job\":" +
                   std::to_string(std::count(partial.begin(), partial.end(), '\n')) + ",\"repl");
    study::results_file file(out, d, true);
    EXPECT_EQ(file.first_job(),
              static_cast<std::uint64_t>(std::count(partial.begin(), partial.end(), '\n')));
    const auto outcome = study::run_jobs(d, study_test::fake_run, file, {});
    EXPECT_FALSE(outcome.stopped);
    // Jobs kept from the file and jobs run by this call must add up to 144, with none run twice or
    // left out.
    EXPECT_EQ(outcome.done_before + outcome.done_now, d.job_count());
    file.close();
    EXPECT_EQ(timeless(read(out)), timeless(whole));

    // Resuming a finished study runs nothing.
    study::results_file again(out, d, true);
    EXPECT_EQ(again.first_job(), d.job_count());
    EXPECT_EQ(study::run_jobs(d, study_test::fake_run, again, {}).done_now, 0u);
}

TEST_F(StudyRun, RefusesToOverwriteOrToResumeAnotherStudy) {
    const fs::path out = dir / "r.jsonl";
    run(out, 2);
    const std::string before = read(out);
    EXPECT_THROW(study::results_file(out, d, false), study::resume_error);

    study::definition changed = d;
    // The last q goes from 85 to 90. There are still six q and 144 jobs, so only the content of
    // the study tells the two apart.
    changed.q.back() = 90;
    try {
        study::results_file file(out, changed, true);
        ADD_FAILURE() << "resumed a changed study";
    } catch (const study::resume_error& e) {
        EXPECT_NE(std::string(e.what()).find("the study has changed"), std::string::npos);
    }
    // A line that is not the next job's.
    write(out, before.substr(0, before.find('\n') + 1) + before.substr(0, before.find('\n') + 1));
    EXPECT_THROW(study::results_file(out, d, true), study::resume_error);
    fs::remove(study::record_path(out));
    EXPECT_THROW(study::results_file(out, d, true), study::resume_error);
    EXPECT_EQ(read(out).size(), 2 * (before.find('\n') + 1));  // nothing lost
}

// Two writers whose lines ran into each other, and a second run on a file still being written.
TEST_F(StudyRun, RefusesARunIntoLineAndASecondWriter) {
    const fs::path out = dir / "r.jsonl";
    run(out, 2);
    const std::string before = read(out);
    const std::string first = before.substr(0, before.find('\n') + 1);
    const std::string second =
        before.substr(first.size(), before.find('\n', first.size()) + 1 - first.size());
    // Starts like job 1's result and ends with a brace, but is two halves.
    write(out, first + second.substr(0, 12) + second);
    try {
        study::results_file file(out, d, true);
        ADD_FAILURE() << "resumed over a broken line";
    } catch (const study::resume_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 2 is not the result of job 1"),
                  std::string::npos)
            << e.what();
    }

    write(out, before);
    // This object has to stay alive during the next attempt, since it is what keeps the file in
    // use.
    study::results_file writing(out, d, true);
    try {
        study::results_file other(out, d, true);
        ADD_FAILURE() << "two runs write one file";
    } catch (const study::resume_error& e) {
        EXPECT_NE(std::string(e.what()).find("is being written by another run"), std::string::npos)
            << e.what();
    }
}

TEST_F(StudyRun, FailingJobStopsTheRunAndKeepsWhatIsDone) {
    d.models = {"a", "fail"};
    // Now 50 replicates x 6 q x 2 models x 2 methods = 1200 jobs, so plenty are left when the
    // failure comes.
    d.generated->replicates = 50;
    const fs::path out = dir / "f.jsonl";
    {
        study::results_file file(out, d, false);
        study::run_options o;
        o.threads = 4;
        try {
            study::run_jobs(d, study_test::fake_run, file, o);
            ADD_FAILURE() << "no error";
        } catch (const study::job_error& e) {
            // Jobs 0 and 1 are model "a" with the two methods. Another thread may reach job 3,
            // also model "fail", first; the error must still name the lowest job.
            EXPECT_EQ(e.job(), 2u);  // the first job of model "fail"
            EXPECT_NE(std::string(e.what()).find("the model \"fail\" fails"), std::string::npos);
        }
    }
    // The jobs before it are written, and the file reads back for --resume.
    study::results_file file(out, d, true);
    // Jobs after the failed one may have finished on other threads, but the gap at job 2 keeps
    // their lines out of the file.
    EXPECT_EQ(file.first_job(), 2u);
}

TEST_F(StudyRun, OutOfOrderLinesWaitAndChunksFollowTheSize) {
    const fs::path out = dir / "o.jsonl";
    study::results_file file(out, d, false);
    file.chunk_bytes = 1;  // every in-order line is written at once
    file.add(2, "{\"job\":2,\"x\":0}");
    file.add(1, "{\"job\":1,\"x\":0}");
    // Jobs 1 and 2 are held in memory because job 0 is missing; even a chunk size of one byte must
    // not let them out.
    EXPECT_EQ(file.waiting(), 2u);
    EXPECT_EQ(read(out), "");
    // Job 0 closes the gap and releases the two waiting lines with it, each with the line end that
    // add() was not given.
    file.add(0, "{\"job\":0,\"x\":0}");
    EXPECT_EQ(file.waiting(), 0u);
    EXPECT_EQ(file.next_job(), 3u);
    EXPECT_EQ(read(out), "{\"job\":0,\"x\":0}\n{\"job\":1,\"x\":0}\n{\"job\":2,\"x\":0}\n");
}

TEST_F(StudyRun, CommandRefusesBadStudiesAndListsJobs) {
    write(dir / "bad.json", R"({"data": {"files": ["x"]}, "models": ["a"], "q": [101]})");
    std::ostringstream out, err;
    study::study_command c;
    c.file = dir / "bad.json";
    c.out = dir / "bad.jsonl";
    EXPECT_EQ(study::run_study(c, out, err, false, nullptr, study_test::fake_run),
              study::exit_refused);
    EXPECT_EQ(err.str(), "morvelle-batch: " + c.file.string() +
                             ": q[0]: a whole number from 0 to 100 expected\n");
    // A refused study must not leave a results file, which would block the next attempt.
    EXPECT_FALSE(fs::exists(c.out));

    write(dir / "good.json", R"({"data": {"files": ["x.csv", "y.csv"]}, "models": ["a", "b"],
                                 "q": {"from": 10, "to": 12}})");
    c.file = dir / "good.json";
    c.dry_run = true;
    std::ostringstream listed;
    // The 3 limits the listed jobs, not the count in the heading, which still gives all 12.
    study::dry_run(study::load_study(c.file), listed, 3);
    EXPECT_EQ(listed.str(),
              "12 jobs: 2 files x 3 q x 2 models x 1 methods\n"
              R"({"job":0,"file":"x.csv","q":10,"model":"a","method":"sivia"})"
              "\n"
              R"({"job":1,"file":"x.csv","q":10,"model":"b","method":"sivia"})"
              "\n"
              R"({"job":2,"file":"x.csv","q":11,"model":"a","method":"sivia"})"
              "\n");
    EXPECT_EQ(study::run_study(c, out, err, false, nullptr, study_test::fake_run), study::exit_ok);
    // c.out still names bad.jsonl, so neither the refused study nor the dry run has created it.
    EXPECT_FALSE(fs::exists(c.out));

    c.dry_run = false;
    c.out = dir / "good.jsonl";
    EXPECT_EQ(study::run_study(c, out, err, false, nullptr, study_test::fake_run), study::exit_ok);
    // The temporary stream lives until the end of the whole expression, so its buffer is still
    // valid while the lines are counted.
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(std::ifstream(c.out).rdbuf()), {}, '\n'),
              12);
    std::ostringstream again;
    // The same command again, without resuming, now meets the finished file. Its messages go to a
    // fresh stream, apart from the earlier ones.
    EXPECT_EQ(study::run_study(c, out, again, false, nullptr, study_test::fake_run),
              study::exit_refused);
    EXPECT_NE(again.str().find("--resume continues it"), std::string::npos);
}

// The results file (or its folder) removed during a run: noticed at the next sync, the run
// ends with status 1 saying that the results are lost, instead of writing on into nothing.
TEST_F(StudyRun, RemovedResultsFileEndsTheRun) {
    write(dir / "s.json", R"({"data": {"generated": {"prob_a": 20, "prob_b": 20,
                              "replicates": 50}}, "models": ["a"], "q": [60, 70]})");
    study::study_command c;
    c.file = dir / "s.json";
    c.out = dir / "gone" / "r.jsonl";
    c.threads = 1;
    fs::create_directories(c.out.parent_path());
    std::atomic<int> done{0};
    const auto removing = [&](const study::job& j) {
        // 50 replicates x 2 q = 100 jobs, so about 80 remain after the folder goes. On POSIX
        // systems writes to a removed open file still succeed, so no write error would reveal the
        // loss.
        if (++done == 20) fs::remove_all(dir / "gone");
        return study_test::fake_run(j);
    };
    std::ostringstream out, err;
    EXPECT_EQ(study::run_study(c, out, err, false, nullptr, removing), study::exit_failed);
    EXPECT_EQ(err.str(), "morvelle-batch: \"" + c.out.string() +
                             "\" was removed during the run: the results written are lost\n");
    // The folder must not have been made again by later writes.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// What --resume keeps of a results file: whole result lines of jobs 0, 1, ... in order, a
// last line without its line end dropped; anything else refused with the line.
TEST(StudyResume, KeepsTheCompleteLinesInJobOrder) {
    const std::string job0 = R"({"job":0,"replicate":0,"q":60,"model":"a","method":"sivia"})";
    const std::string job1 = R"({"job":1,"replicate":0,"q":70,"model":"a","method":"sivia"})";
    struct resume_case {
        std::string text;
        std::uint64_t lines;  // kept
        const char* refusal;  // or the start of the refusal after "cannot resume "r": "
    };
    // The last two texts look right at the start: one holds a number too large for a double, the
    // other two objects on one line. Both must be refused, although they begin like job 0's
    // result.
    const resume_case cases[] = {
        {"", 0, nullptr},
        {job0 + "\n" + job1 + "\n", 2, nullptr},
        {job0 + "\n" + job1.substr(0, 30), 1, nullptr},
        {job0 + "\n" + job1, 1, nullptr},  // no line end: cut off, even when whole
        {job1 + "\n", 0, "line 1 is not the result of job 0"},
        {job0 + "\n\n", 0, "line 2 is not the result of job 1"},
        {job0 + "\n" + job0 + "\n", 0, "line 2 is not the result of job 1"},
        {job0 + "\n" + job1 + "\n" + job1 + "\n", 0, "line 3 is not the result of job 2"},
        {R"({"job":0,"q":1e400})"
         "\n",
         0, "line 1 is not the result of job 0"},
        {R"({"job":0,"q":60}{"job":1,"q":70})"
         "\n",
         0, "line 1 is not the result of job 0"},
    };
    for (const resume_case& c : cases) {
        std::istringstream in(c.text);
        std::uint64_t keep = 0;
        try {
            EXPECT_EQ(study::resumable_lines(in, 2, "r", keep), c.lines) << c.text;
            // Reached only when nothing was thrown, so a case that should have been refused fails
            // here.
            EXPECT_EQ(c.refusal, nullptr) << c.text;
            std::size_t end = 0;  // just past the kept lines' last line end
            for (std::uint64_t n = 0; n < c.lines; ++n) end = c.text.find('\n', end) + 1;
            // keep is the byte length of the kept part: for job 0's line and a cut line it is
            // job0.size() + 1, where the cut line begins.
            EXPECT_EQ(keep, end) << c.text;
        } catch (const study::resume_error& e) {
            // Stops here when no refusal was expected, because a string must not be built from the
            // null pointer below.
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), std::string("cannot resume \"r\": ") + c.refusal);
        }
    }
}

}  // namespace

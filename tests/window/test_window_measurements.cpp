// Measurement files in the window: the File menu (open, save, recent files, quit), dropped
// files, the half-width question of a two-column file, and the refusals, which leave the
// window as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "platform/dialog_script.h"
#include "platform/settings.h"
#include "support/comma_locale.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"

using namespace window_test;
using test_support::write_file;

namespace {

using ends = std::vector<std::pair<double, double>>;

ends ends_of(const std::vector<interval>& v) {
    ends out;
    for (const interval& i : v) out.emplace_back(i.inf, i.sup);
    return out;
}

// The window's state that a refused file must leave alone.
struct window_state {
    ends T, Y;
    int m, q;
    std::string report, status, source;
    bool loaded;
    std::vector<platform::TColor> parameters, data;
    std::vector<std::pair<std::string, std::string>> files;

    bool operator==(const window_state&) const = default;
};

class WindowMeasurements : public testing::Test, public window_fixture {
  protected:
    WindowMeasurements() { platform::clear_memory_settings(); }
    ~WindowMeasurements() override { platform::clear_memory_settings(); }

    // A file in the input folder (not the output folder, whose files are compared).
    std::filesystem::path input(const std::string& name, const std::string& text) {
        const std::filesystem::path p = in.path() / name;
        write_file(p, text);
        return p;
    }

    window_state state() const {
        window_state s{ends_of(form->T),
                       ends_of(form->Y),
                       form->m,
                       form->q,
                       form->Memo1.Text(),
                       form->StatusBar.SimpleText(),
                       form->data_source,
                       form->data_loaded,
                       form->Image1.raster(),
                       form->Image2.raster(),
                       {}};
        for (const std::string& name : files_in(dir.path()))
            s.files.emplace_back(name, read_file(dir.path() / name));
        std::sort(s.files.begin(), s.files.end());
        return s;
    }

    temp_dir in;
    platform_test::dialog_script script;
};

std::vector<std::string> captions(const platform::TMenu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.Items()) out.push_back(item->PlainCaption());
    return out;
}

TEST_F(WindowMeasurements, FileMenuItemsAndShortcuts) {
    EXPECT_EQ(captions(form->FileMenu),
              (std::vector<std::string>{"Open measurements\u2026", "Save measurements as\u2026",
                                        "Save results\u2026", "Save measurements with status\u2026",
                                        "Export plots\u2026", "Export figure\u2026",
                                        "Output folder\u2026", "-", "Quit"}));
    EXPECT_EQ(form->Menu.FindShortCut("Ctrl+O"), &form->OpenItem);
    EXPECT_EQ(form->Menu.FindShortCut("Ctrl+Q"), &form->QuitItem);
    EXPECT_FALSE(form->SaveItem.Enabled());  // nothing to save yet
    int closes = 0;
    form->on_close = [&] { ++closes; };
    form->QuitItem.Click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(script.calls.empty());
}

// Open through the menu: the chooser's filters, then the data set, the report with its m and
// q, the data plot, the status bar and the recent list; no file is written.
TEST_F(WindowMeasurements, OpenShowsTheDataSetAndWritesNothing) {
    std::string csv = "t,y,e\n";
    for (int k = 0; k < 1234; ++k) csv += std::to_string(k % 17) + ",0.5,0.25\n";
    const auto file = input("lab.csv", csv);
    script.choose_file(file);
    form->OpenItem.Click();

    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].kind, "open");
    std::vector<std::string> patterns;
    for (const auto& f : script.calls[0].filters)
        for (const auto& p : f.patterns) patterns.push_back(p);
    for (const char* p : {"*.txt", "*.csv", "*.tsv", "*"})
        EXPECT_NE(std::find(patterns.begin(), patterns.end(), p), patterns.end()) << p;

    ASSERT_EQ(form->T.size(), 1234u);
    EXPECT_EQ(ends_of(form->Y)[0], (std::pair{0.25, 0.75}));
    EXPECT_EQ(form->m, 1234);
    EXPECT_EQ(form->q, 863);  // slider at 70
    const auto lines = report_lines(form->Memo1.Text());
    EXPECT_EQ(lines[0], "m = 1234");
    EXPECT_EQ(lines[1], "q = 863");
    EXPECT_EQ(form->StatusBar.SimpleText(), "1,234 measurements from lab.csv");
    EXPECT_DOUBLE_EQ(form->t_min, -0.8);
    EXPECT_DOUBLE_EQ(form->t_max, 16.8);
    EXPECT_DOUBLE_EQ(form->y_min, 0.225);
    EXPECT_DOUBLE_EQ(form->y_max, 0.775);
    EXPECT_GT(count_pixels(form->Image2, platform::clSilver), 0);
    EXPECT_TRUE(form->SaveItem.Enabled());
    EXPECT_EQ(form->recent_files(), std::vector<std::string>{file.string()});
    EXPECT_TRUE(files_in(dir.path()).empty());

    // Cancelling the chooser changes nothing.
    const window_state before = state();
    script.choose_file(std::nullopt);
    form->OpenItem.Click();
    EXPECT_TRUE(state() == before);
}

// Every refusal is shown with the file, line and column and leaves the window as it was: the
// data set, both plots, the report, the status bar and the files.
TEST_F(WindowMeasurements, RefusalsLeaveTheWindowAsItWas) {
    form->Button2.Click();
    form->Button_Estim_a.Click();
    const struct {
        const char* name;
        std::string text;
        std::string message;  // the start of the message after the file name
    } cases[] = {
        {"columns.csv", "1,2,3,4\n1,2,3\n", ":2:6: "},
        {"word.csv", "1,2,3\n1,x,3\n", ":2:3: "},
        {"infinite.csv", "1,inf,3\n", ":1:3: "},
        {"reversed.txt", "1 2 5 4\n", ":1:5: "},
        {"negative.tsv", "1\t2\t-0.5\n", ":1:5: "},
        {"empty.csv", "# nothing\n\n", ": "},
        {"binary.csv", std::string("1,2,3\n4,\0,6\n", 12), ":2:3: "},
    };
    for (const auto& c : cases) {
        const auto file = input(c.name, c.text);
        const window_state before = state();
        script.calls.clear();
        EXPECT_FALSE(form->open_measurements(file)) << c.name;
        EXPECT_TRUE(state() == before) << c.name;
        ASSERT_EQ(script.calls.size(), 1u) << c.name;
        EXPECT_EQ(script.calls[0].kind, "message");
        EXPECT_EQ(script.calls[0].message, platform::message_kind::error);
        EXPECT_EQ(script.calls[0].text.rfind(file.string() + c.message, 0), 0u)
            << script.calls[0].text;
    }
    // A file that cannot be opened: the system's reason; a dropped one goes the same way.
    const window_state before = state();
    script.calls.clear();
    form->OnOpenFile((in.path() / "missing.csv").string());
    EXPECT_TRUE(state() == before);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_NE(script.calls[0].text.find("No such file or directory"), std::string::npos);
    EXPECT_TRUE(form->recent_files().empty());
}

// A two-column file asks for the output half-width, 0.1 proposed; cancelling keeps everything.
TEST_F(WindowMeasurements, TwoColumnsAskForTheHalfWidth) {
    const auto file = input("points.txt", "time level\n1 2\n0.5 -1\n");
    form->Button2.Click();
    const window_state before = state();
    script.enter_number(std::nullopt);
    EXPECT_FALSE(form->open_measurements(file));
    EXPECT_TRUE(state() == before);

    script.enter_number(0.25);
    EXPECT_TRUE(form->open_measurements(file));
    ASSERT_EQ(script.calls.size(), 2u);
    for (const auto& call : script.calls) {
        EXPECT_EQ(call.kind, "number");
        EXPECT_EQ(call.proposed, 0.1);
        EXPECT_NE(call.text.find("points.txt"), std::string::npos) << call.text;
    }
    EXPECT_EQ(ends_of(form->T), (ends{{1, 1}, {0.5, 0.5}}));
    EXPECT_EQ(ends_of(form->Y), (ends{{1.75, 2.25}, {-1.25, -0.75}}));
    EXPECT_EQ(form->StatusBar.SimpleText(), "2 measurements from points.txt");
}

// A saved data set reads back as the same numbers and saves as the same bytes; a generated
// data set saves as its "data.txt".
TEST_F(WindowMeasurements, SaveRoundTrip) {
    form->Button2.Click();
    EXPECT_EQ(form->StatusBar.SimpleText(), "500 generated measurements");
    const std::string generated = read_file(dir.path() / "data.txt");
    const auto saved = in.path() / "saved.txt";
    script.choose_file(saved);
    form->SaveItem.Click();
    EXPECT_EQ(script.calls.back().kind, "save");
    EXPECT_EQ(read_file(saved), generated);

    EXPECT_TRUE(form->open_measurements(saved));
    EXPECT_EQ(form->m, 500);
    const auto again = in.path() / "again.txt";
    script.choose_file(again);
    form->SaveItem.Click();
    EXPECT_EQ(read_file(again), generated);

    // A name that cannot be written is reported; the data set stays.
    script.choose_file(in.path() / "missing" / "x.txt");
    form->SaveItem.Click();
    EXPECT_EQ(script.calls.back().kind, "message");
    EXPECT_NE(script.calls.back().text.find("missing/x.txt"), std::string::npos);
    EXPECT_EQ(form->m, 500);
}

// The recent files: newest first, without repeats, kept with the settings for the next
// window, each item opening its file.
TEST_F(WindowMeasurements, RecentFilesAndDrops) {
    const auto a = input("a.csv", "1,2,0.1\n");
    const auto b = input("b&c.csv", "1,2,0.1\n3,4,0.1\n");
    form->OnOpenFile(a.string());  // a drop
    form->OnOpenFile(b.string());
    form->OnOpenFile(a.string());
    EXPECT_EQ(form->recent_files(), (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(
        captions(form->FileMenu),
        (std::vector<std::string>{
            "Open measurements\u2026", "Save measurements as\u2026", "Save results\u2026",
            "Save measurements with status\u2026", "Export plots\u2026", "Export figure\u2026",
            "Output folder\u2026", "-", "1 " + a.string(), "2 " + b.string(), "-", "Quit"}));

    TForm1 next;  // a later run of the program
    EXPECT_EQ(captions(next.FileMenu), captions(form->FileMenu));
    next.estimation.dir = dir.path();
    next.FileMenu.Find("RecentFile2")->Click();
    EXPECT_EQ(next.T.size(), 2u);
    EXPECT_EQ(next.StatusBar.SimpleText(), "2 measurements from b&c.csv");
    EXPECT_EQ(next.FileMenu.Find("RecentFile1")->PlainCaption(), "1 " + b.string());
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// "Generate Data" replaces a loaded data set; an estimation on a loaded one generates nothing
// and works on its m and q.
TEST_F(WindowMeasurements, GenerateReplacesAndEstimationKeepsTheLoadedSet) {
    const auto file = input("lab.csv", "t_lo,t_hi,y_lo,y_hi\n0,1,0,1\n2,2,0,2\n");
    ASSERT_TRUE(form->open_measurements(file));
    form->Button_Estim_a.Click();
    EXPECT_EQ(form->T.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "info.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "R_data_a.bmp"));
    EXPECT_EQ(form->m, 2);
    EXPECT_EQ(form->q, 1);

    form->Button2.Click();
    EXPECT_FALSE(form->data_loaded);
    EXPECT_EQ(form->m, 500);
    EXPECT_EQ(form->T.size(), 500u);
    EXPECT_EQ(form->t_min, 0);
    EXPECT_EQ(form->t_max, 10);
    EXPECT_EQ(form->y_min, -10);
    EXPECT_EQ(form->y_max, 10);
    EXPECT_EQ(form->StatusBar.SimpleText(), "500 generated measurements");
}

// An estimation on a loaded "data.txt" is the estimation on the same numbers set in memory:
// the same "info.txt" and pictures.
TEST_F(WindowMeasurements, EstimationOnALoadedFileEqualsTheSameNumbersInMemory) {
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(0, 1);
    measurements::data_set d;
    std::string text = "Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])\n";
    auto append = [&text](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        text += buf;
    };
    for (int k = 0; k < 80; ++k) {
        const double t = 8 * u(g);  // unsorted, unequally spaced
        const double y = u(g) < 0.8 ? 2 * std::sin(2 * t) : 6 * u(g) - 3;
        d.T.push_back(interval(t, t + 0.01 * u(g)));
        d.Y.push_back(interval(y - 0.1, y + 0.1));
        for (double v : {d.T.back().inf, d.T.back().sup, d.Y.back().inf, d.Y.back().sup}) {
            append(v);
            text += "  ";
        }
        text += "\n";
    }
    form->TrackBar_q.SetPosition(30);
    ASSERT_TRUE(form->open_measurements(input("data.txt", text)));
    ASSERT_EQ(ends_of(form->T), ends_of(d.T));
    form->Button_Estim_a.Click();

    temp_dir other;
    Experiment e;
    e.T = d.T;
    e.Y = d.Y;
    e.data_loaded = true;
    e.m = 80;
    e.q = 24;
    e.model = 1.0;
    e.prior_domain.p1_lo = e.prior_domain.p2_lo = -10;
    e.prior_domain.p1_hi = e.prior_domain.p2_hi = 10;
    const plot_range t = widened_hull(d.T), y = widened_hull(d.Y);
    platform::TImage parameters(320, 240), data(361, 281);
    Repere pf(&parameters, -10, 10, -10, 10), df(&data, t.lo, t.hi, y.lo, y.hi);
    clear(pf);
    clear(df);
    for (std::size_t k = 0; k < d.T.size(); ++k) {
        box b(2);
        b[1] = d.T[k];
        b[2] = d.Y[k];
        draw_box(df, b, platform::clSilver, platform::clSilver, platform::bsSolid);
    }
    estimation_options o;
    o.dir = other.path();
    const estimation_stats s = estim_sivia(e, pf, df, o);
    EXPECT_GT(s.retained, 0);
    EXPECT_EQ(form->last_estimation.retained, s.retained);
    EXPECT_EQ(read_file(dir.path() / "info.txt"), read_file(other.path() / "info.txt"));
    EXPECT_TRUE(form->Image1.raster() == parameters.raster());
    EXPECT_TRUE(form->Image2.raster() == data.raster());
}

// With a decimal comma in the user's locale the file is still read with points, saved with
// points, and the count keeps ',' between thousands; the report keeps the locale's comma.
TEST_F(WindowMeasurements, CommaLocale) {
    const auto& locale_dir = test_support::comma_locale_dir();
    if (locale_dir.empty()) GTEST_SKIP() << "locale with a decimal comma not available";
    test_support::scoped_env locpath("LOCPATH", locale_dir.string());
    test_support::scoped_env all("LC_ALL", test_support::comma_locale_name);
    std::string csv;
    for (int k = 0; k < 1000; ++k) csv += "1.5\t2.25\t0.125\n";
    const auto file = input("lab.tsv", csv);
    ASSERT_TRUE(test_support::without_leak_check([&] { return form->open_measurements(file); }));
    EXPECT_EQ(ends_of(form->Y)[0], (std::pair{2.125, 2.375}));
    EXPECT_EQ(form->StatusBar.SimpleText(), "1,000 measurements from lab.tsv");
    EXPECT_EQ(report_lines(form->Memo1.Text())[4], "prob_a = 0,2");
    const auto saved = in.path() / "saved.txt";
    script.choose_file(saved);
    form->SaveItem.Click();
    const std::string head =
        "Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])\n1.5  1.5  2.125  2.375\n1.5  1.5  ";
    EXPECT_EQ(read_file(saved).substr(0, head.size()), head);
}

TEST(DataSetStatus, CountsAndNames) {
    Experiment e;
    EXPECT_EQ(data_set_status(e), "0 generated measurements");
    const struct {
        std::size_t n;
        const char* text;
    } cases[] = {{1, "1 measurement from lab.csv"},
                 {999, "999 measurements from lab.csv"},
                 {1000, "1,000 measurements from lab.csv"},
                 {1234567, "1,234,567 measurements from lab.csv"}};
    for (const auto& c : cases) {
        measurements::data_set d;
        d.source = "../records/lab.csv";
        d.T.assign(c.n, interval(0));
        d.Y.assign(c.n, interval(0));
        e.load_data(std::move(d));
        EXPECT_EQ(data_set_status(e), c.text);
    }
}

}  // namespace

/*
 * Checks the command line of the batch program from words to settings, without running an
 * estimation. Two tables drive parse_arguments: one pairs accepted lines with the option values
 * they must yield, the other pairs refused lines with the exact text of the usage_error. The
 * remaining tests look at the help text, general and per command, and at the check of the output
 * folder. The tables are independent of each other, but several entries form pairs that pin a
 * limit from both sides, so a changed limit usually needs edits in both.
 */
#include "batch/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

using batch::action;
using batch::method;
using batch::parse_arguments;
using batch::usage_error;

// The command line as a label for failure messages. The brackets make blanks at the end visible:
// no arguments give "[]", and "--q" followed by an empty word gives "[--q ]".
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return "[" + text + "]";
}

// Accepted command lines and the settings they give: the defaults with the changes listed.
TEST(BatchCli, AcceptedCommandLines) {
    using batch::options;
    struct Case {
        std::vector<std::string> args;
        // Edits an expectation that already holds the default settings and the action estimate_a.
        // A case that assigns actions therefore replaces that list and does not add to it.
        std::function<void(options&)> change;
    };
    const std::vector<Case> cases = {
        // The window's initial sliders.
        {{}, [](options&) {}},
        // Actions keep their order between the options; both spellings of a value.
        {{"generate", "--q", "95", "estimate-b", "--prob-a=0", "report", "--method=monte-carlo",
          "--dir", "out", "--json", "--quiet", "--threads", "4", "estimate-a"},
         [](options& o) {
             // The value stands in a word of its own here, while --prob-a and --method in the same
             // line use the form with an equals sign; both must end up in the same kind of field.
             o.q_position = 95;
             o.a_position = 0;
             o.estimator = method::monte_carlo;
             o.dir = "out";
             o.json = o.quiet = true;
             o.threads = 4;
             // Only the four action words are collected, in the order typed. The options between
             // them apply to the whole line, so --threads takes effect even though it stands after
             // three of the actions.
             o.actions = {action::generate, action::estimate_b, action::report, action::estimate_a};
         }},
        // Whole numbers with a sign or leading zeros of any length (not octal).
        {{"--q", "010"}, [](options& o) { o.q_position = 10; }},
        {{"--q", "00000000000000000000000000100"}, [](options& o) { o.q_position = 100; }},
        {{"--q", "-0", "--threads", "+1024"},
         [](options& o) {
             // A signed zero is still within 0..100, and 1024 with a plus sign is the largest
             // thread count accepted. The refused table has -1 for --q and 0 for --threads just
             // outside their ranges.
             o.q_position = 0;
             o.threads = 1024;
         }},
        // A count of outliers in place of the slider, up to the largest data set.
        {{"--outliers", "3"}, [](options& o) { o.outliers = 3; }},
        {{"--outliers=10000000"}, [](options& o) { o.outliers = 10'000'000; }},
        // The last of a repeated option wins; a repeated flag is the flag.
        {{"--q", "5", "--q", "6", "--json", "--json"},
         [](options& o) {
             // The second --q replaces the first without an error. That holds only when both
             // values are valid: the refused table has "--q 7.5 --q 5", which fails on the first.
             o.q_position = 6;
             o.json = true;
         }},
        // A value is the next word, whatever it looks like.
        {{"--dir", "--json"}, [](options& o) { o.dir = "--json"; }},
        {{"--dir=[a,b]", "report"},
         [](options& o) {
             // Brackets and a comma inside a value have no meaning to the parser: the folder name
             // stays one string, and "report" is still read as the action after it.
             o.dir = "[a,b]";
             o.actions = {action::report};
         }},
        // One probability slider given alone moves the other down, as in the window.
        {{"--prob-a", "90"},
         [](options& o) {
             // The two positions may sum to at most 100, so 90 leaves 10 for the other slider,
             // which is lowered to that although it was not named on the line.
             o.a_position = 90;
             o.b_position = 10;
         }},
        {{"--prob-b", "100"},
         [](options& o) {
             // The extreme of the same rule, from the other slider: 100 leaves nothing, so a goes
             // to 0.
             o.a_position = 0;
             o.b_position = 100;
         }},
        {{"--prob-a", "50"}, [](options& o) { o.a_position = 50; }},
        {{"--prob-a", "60", "--prob-b", "40"},
         [](options& o) {
             // With both given, neither is moved. 60 and 40 make exactly 100, the largest sum
             // allowed; 60 and 41 are in the refused table with the sum 101.
             o.a_position = 60;
             o.b_position = 40;
         }},
        {{"--help", "--version"}, [](options& o) { o.help = o.version = true; }},
        // The custom model and the domain; a value may start with a minus sign.
        {{"--model", "-p1*exp(-p2*t) + 0.5", "estimate-custom", "--p1", "-5:5", "--p2=0:1e3",
          "--epsilon", "1e-3"},
         [](options& o) {
             // The expression is kept character for character, blanks included. It begins with a
             // minus sign and is still taken as the value of --model, not as another option.
             o.model = "-p1*exp(-p2*t) + 0.5";
             o.actions = {action::estimate_custom};
             // The values are the ends of p1, the ends of p2 and epsilon, in that order. The
             // larger side is 1000 and a millionth of it is 1e-3, so this epsilon is the smallest
             // one accepted for the box.
             o.domain = {-5, 5, 0, 1000, 1e-3};
         }},
        // More parameters: the model's own, p3 .. p6 ranges for the ones it names.
        {{"--model", "p1*exp(-p2*t) + p3", "--p3", "-1:2", "estimate-custom"},
         [](options& o) {
             o.model = "p1*exp(-p2*t) + p3";
             o.actions = {action::estimate_custom};
             // Only the range of p3 is on the line, so p1 and p2 keep their default ranges. The
             // option is accepted because the model names p3; the refused table has the same
             // option without such a model.
             o.domain.set_range(3, -1, 2);
         }},
        {{"--model", "p1 + p6*t", "--p6=0:1"},
         [](options& o) {
             o.model = "p1 + p6*t";
             o.domain.set_range(6, 0, 1);  // p3 .. p5 searched over their defaults
         }},
        {{"--model", "p1 + p4"},
         [](options& o) {
             o.model = "p1 + p4";
             // The highest parameter named sets the dimension: p4 makes it 4, although p2 and p3
             // do not occur in the expression. No range is given, so all four keep their defaults.
             o.domain.dimension = 4;
         }},
        {{"--p1", " -1e6 : 0 ", "--epsilon", "1", "estimate-b"},
         [](options& o) {
             // Blanks around both numbers are accepted. The range is exactly 1e6 wide, the widest
             // allowed, and epsilon 1 is exactly a millionth of that side, so both limits are met
             // with nothing to spare.
             o.domain.p1_lo = -1e6;
             o.domain.p1_hi = 0;
             o.domain.epsilon = 1;
             o.actions = {action::estimate_b};
         }},
        {{"--data", "lab.csv", "--y-err", "0.05", "estimate-b"},
         [](options& o) {
             o.data = "lab.csv";
             // --y-err is valid here because --data is on the line; alone it is refused.
             o.y_err = 0.05;
             o.actions = {action::estimate_b};
         }},
        {{"--data=-", "--y-err=0", "--y-err", "2e-3"},
         [](options& o) {
             // A lone dash is passed on unchanged as the data name. The first --y-err shows that
             // zero is a legal value; the second then replaces it.
             o.data = "-";
             o.y_err = 2e-3;
         }},
        // The study actions with their file and options, in any order around them.
        {{"--threads", "3", "study", "s.json", "--resume", "--out", "r.jsonl", "--quiet"},
         [](options& o) {
             o.actions = {action::study};
             // The word after "study" is its file and is not looked up among the actions. Options
             // may stand before the action, between it and the end of the line, and in any order.
             o.study_file = "s.json";
             o.out = "r.jsonl";
             o.resume = o.quiet = true;
             o.threads = 3;
         }},
        // A command's own options may also come before its name.
        {{"--out", "r.jsonl", "--resume", "study", "s.json", "--threads", "2"},
         [](options& o) {
             // Whether --out and --resume fit the command can be decided only once the whole line
             // is read, because here they come before the word that names it.
             o.actions = {action::study};
             o.study_file = "s.json";
             o.out = "r.jsonl";
             o.resume = true;
             o.threads = 2;
         }},
        {{"--png", "a.png", "study-report", "r", "--plot", "b.svg"},
         [](options& o) {
             o.actions = {action::study_report};
             o.study_file = "r";
             // --png and --plot fill one list in the order typed, even with the command between
             // them. --png differs in what it accepts: a name ending in .svg is refused for it and
             // allowed for --plot.
             o.plots = {"a.png", "b.svg"};
         }},
        {{"study", "s.json", "--dry-run"},
         [](options& o) {
             o.actions = {action::study};
             o.study_file = "s.json";
             // A dry run is accepted without --out, whereas the same line without --dry-run is
             // refused for the missing results file.
             o.dry_run = true;
         }},
        {{"study-report", "r.jsonl", "--csv", "t.csv", "--png", "p.png", "--plot", "p.PDF"},
         [](options& o) {
             o.actions = {action::study_report};
             o.study_file = "r.jsonl";
             o.csv = "t.csv";
             // The extension is recognised in capitals too, and the name is kept as typed, not
             // turned into lower case.
             o.plots = {"p.png", "p.PDF"};
         }},
        {{"--figure", "a.pdf", "--data-figure=d.svg", "--figure", "b.png"},
         [](options& o) {
             // Unlike --q or --dir, a repeated --figure adds a file instead of replacing the
             // earlier one. The data figures have a list of their own.
             o.figures = {"a.pdf", "b.png"};
             o.data_figures = {"d.svg"};
         }},
        // The parameter figure's axes, parameters of the model; the last occurrence wins.
        {{"--axes", "p2,p1", "--figure", "a.pdf", "--axes=p2,p1"},
         [](options& o) {
             // The first number is the axis across and the second the axis up, counted from 1, so
             // the pair may also name the parameters in reverse. With no action on the line, the
             // axes are checked against the model of estimate-a, which has p1 and p2.
             o.figures = {"a.pdf"};
             o.axes = {2, 1};
         }},
        {{"--model", "p3*exp(-p2*t)", "--axes", "p3,p2", "estimate-custom"},
         [](options& o) {
             o.model = "p3*exp(-p2*t)";
             o.actions = {action::estimate_custom};
             // The model names p2 and p3 but not p1, and the dimension is still 3. Both axes lie
             // within it, so they are accepted; p4 would be refused.
             o.domain.dimension = 3;
             o.axes = {3, 2};
         }},
    };
    for (const Case& c : cases) {
        options expected;
        // A line without an action is expected to run estimate_a. The parser supplies that, not
        // the defaults of the options type, so it is set by hand before the case makes its
        // changes.
        expected.actions = {action::estimate_a};
        c.change(expected);
        // An exception from this call is not caught in the loop: it fails the test at once and the
        // later cases do not run.
        const options o = parse_arguments(c.args);
        const std::string line = joined(c.args);
        // The fields below are compared in each case, also where the case leaves them alone, so an
        // option that disturbs another setting is noticed. The checks do not stop the loop, and
        // the label tells which command line failed.
        EXPECT_EQ(o.q_position, expected.q_position) << line;
        EXPECT_EQ(o.a_position, expected.a_position) << line;
        EXPECT_EQ(o.b_position, expected.b_position) << line;
        EXPECT_EQ(o.estimator, expected.estimator) << line;
        EXPECT_EQ(o.dir, expected.dir) << line;
        EXPECT_EQ(o.json, expected.json) << line;
        EXPECT_EQ(o.quiet, expected.quiet) << line;
        EXPECT_EQ(o.threads, expected.threads) << line;
        EXPECT_EQ(o.help, expected.help) << line;
        EXPECT_EQ(o.version, expected.version) << line;
        EXPECT_EQ(o.actions, expected.actions) << line;
        EXPECT_EQ(o.model, expected.model) << line;
        // --model is compiled here, once, and its model carried to the run.
        EXPECT_EQ(o.custom_model ? o.custom_model->program->text() : std::string(), o.model)
            << line;
        // Compared as one value, so ranges, epsilon and dimension count together; the cases that
        // change only the dimension depend on the equality operator including it.
        EXPECT_EQ(o.domain, expected.domain) << line;
        EXPECT_EQ(o.data, expected.data) << line;
        EXPECT_EQ(o.y_err, expected.y_err) << line;
        EXPECT_EQ(o.study_file, expected.study_file) << line;
        EXPECT_EQ(o.out, expected.out) << line;
        EXPECT_EQ(o.resume, expected.resume) << line;
        EXPECT_EQ(o.dry_run, expected.dry_run) << line;
        EXPECT_EQ(o.plots, expected.plots) << line;
        EXPECT_EQ(o.figures, expected.figures) << line;
        EXPECT_EQ(o.data_figures, expected.data_figures) << line;
        // Cases without --axes expect the default pair here, also when the model has more than two
        // parameters.
        EXPECT_EQ(o.axes, expected.axes) << line;
        EXPECT_EQ(o.csv, expected.csv) << line;
    }
}

// Refused command lines: the whole message, one line naming the option and what it accepts.
TEST(BatchCli, RefusedCommandLines) {
    // The tail shared by the messages for --q. It begins with its own semicolon, so a case adds it
    // directly to the specific part of the message.
    const std::string q_takes = "; --q takes a whole number from 0 to 100";
    // The list ends every message about an unknown action. A new action has to be added here as
    // well, since the comparison covers the full text.
    const std::string actions =
        "; the actions are generate, estimate-a, estimate-b, estimate-custom, report, study and "
        "study-report";
    struct Case {
        std::vector<std::string> args;
        // Compared in full, not searched for a part. Columns in model errors count from 1: in
        // "p1*x" the x is column 4, and in "p1*sin(p2*t", which has 11 characters, the missing
        // parenthesis is reported at column 12, just past the end.
        std::string message;
    };
    // Several entries rest on arithmetic. "-1:999999.5" is 1000000.5 wide, half a unit over the
    // limit. For the default box with side 20 the least epsilon is 2e-5, so 1e-5 is refused; with
    // p2 at 0:1e6 the least is 1, so 0.5 is refused. In "--q=" followed by "5" the value counts as
    // empty: the next word is not taken in its place.
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "unknown option \"--frobnicate\"; see --help"},
        {{"--frob=1", "--q", "7.5"}, "unknown option \"--frob\"; see --help"},
        {{"--"}, "unknown option \"--\"; see --help"},
        {{"estimate-c"}, "unknown action \"estimate-c\"" + actions},
        {{"-q"}, "unknown action \"-q\"" + actions},
        {{"[generate,report]"}, "unknown action \"[generate,report]\"" + actions},
        {{"--q"}, "--q: missing value" + q_takes},
        {{"--json", "--dir"}, "--dir: missing value; --dir takes a folder"},
        {{"--method"}, "--method: missing value; --method takes sivia or monte-carlo"},
        {{"--q", ""}, "--q: empty value" + q_takes},
        {{"--q="}, "--q: empty value" + q_takes},
        {{"--q=", "5"}, "--q: empty value" + q_takes},
        {{"--q", "7.5"}, "--q: \"7.5\" is not a whole number" + q_takes},
        {{"--q", "0x10"}, "--q: \"0x10\" is not a whole number" + q_takes},
        {{"--q", "--json"}, "--q: \"--json\" is not a whole number" + q_takes},
        {{"--q", "7.5", "--q", "5"}, "--q: \"7.5\" is not a whole number" + q_takes},
        // The first wrong value on the line is the one reported; an unknown option before any.
        {{"--data", "a", "--y-err", "-1", "--q", "7.5"},
         "--y-err: \"-1\" is not a decimal number, 0 or more; --y-err takes a decimal number, "
         "0 or more"},
        {{"--q", "7.5", "--frob"}, "unknown option \"--frob\"; see --help"},
        {{"study-report", "r", "--threads", "2", "--frob"},
         "unknown option \"--frob\"; see --help"},
        {{"--outliers", "2", "--q", "5"},
         "--outliers and --q both set q: give one (--outliers N: N measurements may be outliers; "
         "--q N: the slider position)"},
        {{"--outliers", "10000001"},
         "--outliers: 10000001 is outside 0..10000000; --outliers takes a whole number from 0 to "
         "10000000"},
        {{"--outliers", "-1"},
         "--outliers: -1 is outside 0..10000000; --outliers takes a whole number from 0 to "
         "10000000"},
        {{"--q", "-"}, "--q: \"-\" is not a whole number" + q_takes},
        {{"--prob-a", "seventy"},
         "--prob-a: \"seventy\" is not a whole number; --prob-a takes a whole number from 0 to "
         "100"},
        {{"--prob-b", "101"},
         "--prob-b: 101 is outside 0..100; --prob-b takes a whole number from 0 to 100"},
        {{"--q", "-1"}, "--q: -1 is outside 0..100" + q_takes},
        {{"--q", "99999999999999999999999999"},
         "--q: 99999999999999999999999999 is outside 0..100" + q_takes},
        {{"--prob-a", "60", "--prob-b", "41"},
         "--prob-a plus --prob-b is 101; the two positions may sum to at most 100"},
        {{"--prob-b", "90", "--prob-a", "20"},
         "--prob-a plus --prob-b is 110; the two positions may sum to at most 100"},
        {{"--method", "newton"},
         "--method: \"newton\" is not a method; the methods are sivia and monte-carlo"},
        {{"--dir", ""}, "--dir: empty value; --dir takes a folder"},
        {{"--threads", "0"},
         "--threads: 0 is outside 1..1024; --threads takes a whole number from 1 to 1024"},
        {{"--data"}, "--data: missing value; --data takes a file name"},
        {{"--data", ""}, "--data: empty value; --data takes a file name"},
        {{"--data", "a", "--y-err", "-0.1"},
         "--y-err: \"-0.1\" is not a decimal number, 0 or more; --y-err takes a decimal number, "
         "0 or more"},
        {{"--data", "a", "--y-err", "inf"},
         "--y-err: \"inf\" is not a decimal number, 0 or more; "
         "--y-err takes a decimal number, 0 or more"},
        {{"--data", "a", "--y-err", "0,1"},
         "--y-err: \"0,1\" is not a decimal number, 0 or more; "
         "--y-err takes a decimal number, 0 or more"},
        {{"--y-err", "0.1"}, "--y-err: only with --data, for a file of two columns (t, y)"},
        {{"--axes", "p1,p1"}, "--axes: \"p1,p1\" names one parameter twice; the axes show two"},
        {{"--axes", "p1,p7"}, "--axes: \"p7\" is not a parameter; the parameters are p1 .. p6"},
        {{"--axes"}, "--axes: missing value; --axes takes two parameters as p1,p3"},
        {{"--axes", "p1,p3", "--figure", "f.pdf"},
         "--axes: estimate-a's model has no p3; its parameters are p1 .. p2"},
        {{"--model", "p1*exp(-p2*t) + p3", "estimate-custom", "estimate-b", "--axes", "p3,p2"},
         "--axes: estimate-b's model has no p3; its parameters are p1 .. p2"},
        {{"--model", "p1*exp(-p2*t) + p3", "estimate-custom", "--axes", "p1,p4"},
         "--axes: estimate-custom's model has no p4; its parameters are p1 .. p3"},
        {{"--json=yes"}, "--json takes no value"},
        {{"--quiet="}, "--quiet takes no value"},
        {{"--help=true"}, "--help takes no value"},
        {{"--method", "a\nb"},
         "--method: \"a\\nb\" is not a method; the methods are sivia and monte-carlo"},
        // The custom model: refused where it is read, with the column and what was expected.
        {{"estimate-custom"}, "estimate-custom: no model given; --model EXPR gives one"},
        {{"--model", "p1*sin(p2*t"}, "--model: column 12: ')' expected"},
        {{"--model", "p1*x"}, "--model: column 4: unknown name 'x'; the names are p1 .. p6, t, pi"},
        {{"--model", "2*t", "estimate-custom"},
         "--model: the expression uses no parameter p1 .. p6: there is nothing to estimate"},
        {{"--model", "p1 + p7*t"},
         "--model: column 6: unknown name 'p7'; the parameters are p1 .. p6"},
        // Ranges of parameters the model does not name.
        {{"--p3", "0:1", "estimate-a"},
         "--p3: no model names p3 (the built-in models have p1 and p2; --model gives one)"},
        {{"--model", "p1*exp(-p2*t)", "--p4", "0:1", "estimate-custom"},
         "--p4: the model does not use p4 (p1*exp(-p2*t))"},
        {{"--model", "p1 + p5", "--p3", "0:1"}, "--p3: the model does not use p3 (p1 + p5)"},
        {{"--model", "p1 + p3", "--p3", "2:1"},
         "--p3 range 2:1 is reversed (low end above high end)"},
        {{"--model", "p1 + p3", "--p3", "0:1000", "--epsilon", "1e-4"},
         "--epsilon: epsilon 1e-04 is below a millionth of the box's larger side (1000)"},
        // The domain and the resolution.
        {{"--p1", "5:3"}, "--p1 range 5:3 is reversed (low end above high end)"},
        {{"--p2", "1:1"}, "--p2 range 1:1 is empty"},
        {{"--p1", "0:inf"}, "--p1 range 0:inf is not finite"},
        {{"--p2", "nan:1"}, "--p2 range nan:1 is not finite"},
        {{"--p1", "-1:999999.5"}, "--p1 range -1:999999.5 is wider than 1e6"},
        {{"--p1", "1e400:0"},
         "--p1: \"1e400:0\" is not a range; --p1 takes LO:HI, two numbers as -10:10"},
        {{"--p2", "-10"}, "--p2: \"-10\" is not a range; --p2 takes LO:HI, two numbers as -10:10"},
        {{"--epsilon", "0"}, "--epsilon: epsilon 0 is not a positive number"},
        {{"--epsilon", "-0.1"}, "--epsilon: epsilon -0.1 is not a positive number"},
        {{"--epsilon", "0,04"},
         "--epsilon: \"0,04\" is not a number; --epsilon takes a number above 0, as 0.04"},
        {{"--epsilon", "1e-5"},
         "--epsilon: epsilon 1e-05 is below a millionth of the box's larger side (20)"},
        {{"--p2", "0:1e6", "--epsilon", "0.5"},
         "--epsilon: epsilon 0.5 is below a millionth of the box's larger side (1e+06)"},
        // The study actions: alone, with their file, and each option where it applies.
        {{"study"}, "study: the FILE to read is missing: morvelle-batch study FILE"},
        {{"study-report"},
         "study-report: the RESULTS to read is missing: morvelle-batch study-report RESULTS"},
        {{"study", "s.json"}, "study: --out is missing; --out takes the results file to write"},
        {{"generate", "study", "s.json"}, "study runs alone: no other action before it"},
        {{"study", "s.json", "report", "--out", "r"},
         "study runs alone: \"report\" after its FILE is not accepted"},
        {{"study", "s.json", "--out", "r", "--q", "80"},
         "--q applies to the window's actions only"},
        {{"study", "s.json", "--out", "r", "--png", "p.png"}, "--png applies to study-report only"},
        {{"study-report", "r", "--threads", "2"},
         "--threads applies to the window's actions and study only"},
        {{"--resume"}, "--resume applies to study only"},
        {{"--out", "r", "study-report", "r"}, "--out applies to study only"},
        {{"study", "s.json", "study-report", "r"},
         "study runs alone: \"study-report\" after its FILE is not accepted"},
        {{"study", "s.json", "--", "--dry-run"}, "unknown option \"--\"; see --help"},
        {{"--plot"},
         "--plot: missing value; --plot takes a file name ending in .pdf, .svg or .png"},
        {{"study", "s.json", "--out="}, "--out: empty value; --out takes a file name"},
        // Figures: .pdf, .svg or .png, each option where it applies.
        {{"--figure", "set.jpg"},
         "--figure: \"set.jpg\": a figure is written as .pdf, .svg or .png"},
        {{"--figure", "a.pdf", "--data-figure", "data"},
         "--data-figure: \"data\": a figure is written as .pdf, .svg or .png"},
        {{"--figure="},
         "--figure: empty value; --figure takes a file name ending in .pdf, .svg or .png"},
        {{"study-report", "r", "--plot", "p.eps"},
         "--plot: \"p.eps\": a figure is written as .pdf, .svg or .png"},
        {{"study-report", "r", "--png", "plot.svg"},
         "--png: \"plot.svg\": --png writes .png only; --plot writes .pdf, .svg or .png"},
        {{"study-report", "r", "--figure", "p.pdf"},
         "--figure applies to the window's actions only"},
        {{"--plot", "p.pdf"}, "--plot applies to study-report only"},
    };
    for (const Case& c : cases) {
        try {
            // The returned options are dropped, because an exception is the outcome wanted here.
            parse_arguments(c.args);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so one run lists all lines that were wrongly accepted.
            ADD_FAILURE() << "accepted: " << joined(c.args);
        } catch (const usage_error& e) {
            // The expected side is a std::string, so the comparison is of the characters and not
            // of two pointers. Only usage_error is caught: an exception of another type ends the
            // test as a failure.
            EXPECT_EQ(e.what(), c.message) << joined(c.args);
        }
    }
}

// --help lists every option under its group, the actions first.
TEST(BatchCli, HelpGroupsTheOptions) {
    const std::string help = batch::usage_text();
    // The place from which the next part is searched. It moves forward with each match, which
    // turns a list of substrings into a check of their order.
    std::size_t at = 0;
    for (const char* part :
         {"Usage: morvelle-batch [options] [ACTION...]\n", "\nActions", "\n  estimate-b ",
          "\nSettings:\n", "\n  --q N ", "\n  --prob-a N ", "\n  --prob-b N ", "\n  --method M ",
          "\nOutput:\n", "\n  --dir DIR ", "\n  --json ", "\n  --quiet ", "\nRun:\n",
          "\n  --threads N ", "\n  --help ", "\n  --version ", "\nExit status: "}) {
        const std::size_t found = help.find(part, at);
        // This stops the test at the first gap, since a position of npos would make the searches
        // after it meaningless.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << help;
        // Set to the start of the match, not its end. A heading ends with the newline with which
        // an option right below it begins; moving past the match would consume that newline and
        // miss the option.
        at = found;
    }
}

// study --help and study-report --help (with or without their file) show their own options
// only, those of the other commands not.
TEST(BatchCli, SubcommandHelpShowsItsOwnOptions) {
    const struct {
        std::vector<std::string> args;
        // The blanks around an entry are part of the match: two in front and one behind tie it to
        // a line of the option list and keep a longer option name from matching.
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {{"study", "--help"},
         {"Usage: morvelle-batch study FILE", "  --out FILE ", "  --resume ", "  --dry-run ",
          "  --threads N ", "  --quiet "},
         {"Actions", "  --q N ", "  --plot FILE ", "  --csv FILE ", "  --epsilon E "}},
        {{"study", "s.json", "--help"}, {"  --out FILE "}, {"  --q N "}},
        {{"study-report", "--help"},
         {"Usage: morvelle-batch study-report RESULTS", "  --plot FILE ", "  --csv FILE "},
         {"Actions", "  --out FILE ", "  --threads N ", "  --model EXPR "}},
        {{"--help"}, {"Actions", "  --q N ", "  --out FILE ", "  --plot FILE "}, {}},
    };
    for (const auto& c : cases) {
        // The parser must let these lines through although "study" without a file, or without
        // --out, is refused otherwise: --help lifts those demands. The options it returns then
        // tell usage_text which command's help to give.
        const std::string help = batch::usage_text(parse_arguments(c.args));
        for (const std::string& part : c.shown)
            EXPECT_NE(help.find(part), std::string::npos) << joined(c.args) << ": " << part;
        // Here npos is the success: the text must not occur anywhere in the help, the usage line
        // included.
        for (const std::string& part : c.hidden)
            EXPECT_EQ(help.find(part), std::string::npos) << joined(c.args) << ": " << part;
    }
}

TEST(BatchCli, OutputFolderMustBeAWritableFolderWhenItExists) {
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's folder.
    const auto base =
        std::filesystem::temp_directory_path() / ("morvelle-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    EXPECT_NO_THROW(batch::check_output_dir(base));
    // A folder that does not exist yet is no error at this stage; only something already there can
    // be refused.
    EXPECT_NO_THROW(batch::check_output_dir(base / "not-yet"));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the next check looks at it.
    std::ofstream(base / "plain-file") << "x";
    EXPECT_THROW(batch::check_output_dir(base / "plain-file"), usage_error);
    // The checks above record failures without returning, so the folder is also removed after a
    // failed one.
    std::filesystem::remove_all(base);
}

}  // namespace

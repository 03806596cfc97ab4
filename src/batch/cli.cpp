#include "batch/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "expression/expression.h"
#include "figures/format.h"
#include "platform/file_error.h"
#include "platform/number_input.h"
#include "results/export.h"
#include "study/command.h"

namespace batch {
namespace {

// A whole number from lo to hi (0 <= lo <= hi <= 99,999,999) in decimal digits, with an optional
// sign and leading zeros of any length, so that a huge value is reported as out of range, not
// as garbage. (CLI11's own conversion would read "010" as octal and "0x10" as hex.)
std::string whole_numbers(int lo, int hi) {
    return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
}

int parse_whole(const std::string& option, const std::string& text, int lo, int hi) {
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
    const std::string accepted = option + " takes " + whole_numbers(lo, hi);
    if (text.empty()) throw usage_error(option + ": empty value; " + accepted);
    const bool signed_text = text[0] == '-' || text[0] == '+';
    const std::size_t start = signed_text ? 1 : 0;
    bool digits_only = start < text.size();
    for (std::size_t i = start; i < text.size(); ++i)
        digits_only &= text[i] >= '0' && text[i] <= '9';
    if (!digits_only)
        throw usage_error(option + ": \"" + text + "\" is not a whole number; " + accepted);
    const std::size_t first = text.find_first_not_of('0', start);
    const std::string digits = first == std::string::npos ? "0" : text.substr(first);
    const int value = digits.size() > 8 ? -1 : std::stoi(digits);
    if ((text[0] == '-' && value != 0) || value < lo || value > hi)
        throw usage_error(option + ": " + text + " is outside " + range + "; " + accepted);
    return value;
}

// What an option does with one value given to it: checks the text and stores the setting, or
// throws usage_error naming the option. Called once per occurrence, in command-line order, so
// the last occurrence wins and every one is checked.
using setter = std::function<void(options&, const std::string& option, const std::string& text)>;

// What an option goes with: the window's actions, study, study-report (a set of these bits).
enum option_use : unsigned {
    for_actions = 1,
    for_study = 2,
    for_study_report = 4,
    for_all = 7,
};

// One option of the command line. A new option is one row of option_table().
struct option_row {
    std::string name;             // "--q"
    std::string value;            // the value's name in --help ("N"); empty for a flag
    std::string accepts;          // end of the messages about it: "--q takes <accepts>"
    std::string group;            // section of --help
    std::string help;             // may hold line ends; --help indents the continuation lines
    setter set;                   // flags: called with an empty text
    unsigned uses = for_actions;  // where it may be given; elsewhere it is refused
};

struct value_rule {
    std::string accepts;
    setter set;
};

value_rule whole_number(int options::*field, int lo, int hi) {
    return {whole_numbers(lo, hi),
            [=](options& o, const std::string& option, const std::string& text) {
                o.*field = parse_whole(option, text, lo, hi);
            }};
}

value_rule slider_position(int options::*field) {
    return whole_number(field, 0, 100);
}

// A count of measurements, up to the largest data set the reader takes; checked against m when
// the data set is known.
value_rule measurement_count(std::optional<int> options::*field) {
    constexpr int most = 10'000'000;
    return {whole_numbers(0, most),
            [=](options& o, const std::string& option, const std::string& text) {
                o.*field = parse_whole(option, text, 0, most);
            }};
}

value_rule folder(std::filesystem::path options::*field) {
    return {"a folder", [=](options& o, const std::string& option, const std::string& text) {
                if (text.empty())
                    throw usage_error(option + ": empty value; " + option + " takes a folder");
                o.*field = text;
            }};
}

value_rule file_name(std::filesystem::path options::*field) {
    return {"a file name", [=](options& o, const std::string& option, const std::string& text) {
                if (text.empty())
                    throw usage_error(option + ": empty value; " + option + " takes a file name");
                o.*field = text;
            }};
}

// A finite decimal number, 0 or more, in the C locale ("0.1", "2e-3"; not "inf" or hex).
value_rule half_width(std::optional<double> options::*field) {
    const std::string accepts = "a decimal number, 0 or more";
    return {accepts, [=](options& o, const std::string& option, const std::string& text) {
                double v = 0;
                const char* end = text.data() + text.size();
                const auto [ptr, ec] = std::from_chars(text.data(), end, v);
                if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < 0)
                    throw usage_error(option + ": \"" + text + "\" is not " + accepts + "; " +
                                      option + " takes " + accepts);
                o.*field = v;
            }};
}

value_rule estimation_method() {
    return {"sivia or monte-carlo",
            [](options& o, const std::string& option, const std::string& text) {
                if (text == "sivia") {
                    o.estimator = method::sivia;
                } else if (text == "monte-carlo") {
                    o.estimator = method::monte_carlo;
                } else {
                    throw usage_error(option + ": \"" + text +
                                      "\" is not a method; the methods are sivia and monte-carlo");
                }
            }};
}

value_rule results_file_name() {
    return {"a file name ending in .csv or .json",
            [](options& o, const std::string& option, const std::string& text) {
                try {
                    results::results_format(text);
                } catch (const std::invalid_argument& e) {
                    throw usage_error(option + ": " + e.what());
                }
                o.results_file = text;
            }};
}

// A figure's file, .pdf, .svg or .png (only .png when png_only), added to the list: the option
// may be given more than once.
value_rule figure_file(std::vector<std::filesystem::path> options::*field, bool png_only = false) {
    const std::string accepts =
        png_only ? "a file name ending in .png"
                 : std::string("a file name ending in ") + figures::formats_accepted;
    return {accepts, [=](options& o, const std::string& option, const std::string& text) {
                if (text.empty())
                    throw usage_error(option + ": empty value; " + option + " takes " + accepts);
                const auto f = figures::format_of(text);
                if (png_only && f != figures::format::png) {
                    throw usage_error(option + ": \"" + text + "\": " + option +
                                      " writes .png only; --plot writes " +
                                      figures::formats_accepted);
                }
                if (!f) {
                    throw usage_error(option + ": \"" + text + "\": a figure is written as " +
                                      figures::formats_accepted);
                }
                (o.*field).push_back(text);
            }};
}

// Two parameters, the one across and the one up: "p1,p3".
value_rule figure_axes() {
    const std::string accepts = "two parameters as p1,p3";
    return {accepts, [=](options& o, const std::string& option, const std::string& text) {
                try {
                    o.axes = results::parse_axes(text);
                } catch (const std::invalid_argument& e) {
                    throw usage_error(option + ": " + e.what());
                }
            }};
}

value_rule model_expression() {
    return {"an expression of p1, p2 and t, as 'p1*exp(-p2*t)'",
            [](options& o, const std::string& option, const std::string& text) {
                const expression::compiled c = expression::compile(text);
                if (!c) throw usage_error(option + ": " + c.error.message());
                o.model = text;
            }};
}

// The range of p<i>.
value_rule parameter_range(int i) {
    return {"LO:HI, two numbers as -10:10",
            [=](options& o, const std::string& option, const std::string& text) {
                const auto r = platform::parse_range(text);
                if (!r)
                    throw usage_error(option + ": \"" + text + "\" is not a range; " + option +
                                      " takes LO:HI, two numbers as -10:10");
                const std::string error = range_error(option.c_str(), r->first, r->second);
                if (!error.empty()) throw usage_error(error);
                o.domain.set_range(i, r->first, r->second);
            }};
}

value_rule resolution() {
    return {"a number above 0, as 0.04",
            [](options& o, const std::string& option, const std::string& text) {
                const auto e = platform::parse_number(text);
                if (!e)
                    throw usage_error(option + ": \"" + text + "\" is not a number; " + option +
                                      " takes a number above 0, as 0.04");
                const std::string error = epsilon_error(*e, 0);
                if (!error.empty()) throw usage_error(option + ": " + error);
                o.domain.epsilon = *e;
            }};
}

// A whole number from 1 to 10^15 in decimal digits.
value_rule box_count() {
    const std::string accepts = "a whole number from 1 to 1000000000000000";
    return {accepts, [=](options& o, const std::string& option, const std::string& text) {
                std::uint64_t v = 0;
                const char* end = text.data() + text.size();
                const auto [ptr, ec] = std::from_chars(text.data(), end, v);
                const bool digits =
                    !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                if (!digits || (ec != std::errc() && ec != std::errc::result_out_of_range) ||
                    ptr != end)
                    throw usage_error(option + ": \"" + text + "\" is not a whole number; " +
                                      option + " takes " + accepts);
                if (ec == std::errc::result_out_of_range || v < 1 || v > 1'000'000'000'000'000)
                    throw usage_error(option + ": " + text + " is outside 1..1000000000000000; " +
                                      option + " takes " + accepts);
                o.max_boxes = v;
            }};
}

setter switch_on(bool options::*field) {
    return [=](options& o, const std::string&, const std::string&) { o.*field = true; };
}

option_row value_option(std::string name, std::string value, std::string group, std::string help,
                        value_rule rule) {
    return {std::move(name),  std::move(value), std::move(rule.accepts),
            std::move(group), std::move(help),  std::move(rule.set)};
}

option_row flag(std::string name, std::string group, std::string help, bool options::*field) {
    return {std::move(name), "", "", std::move(group), std::move(help), switch_on(field)};
}

option_row used_with(option_row row, unsigned uses) {
    row.uses = uses;
    return row;
}

const std::vector<option_row>& option_table() {
    static const std::vector<option_row> table = {
        value_option("--q", "N", "Settings",
                     "outlier slider position, 0..100 (default 70: q = 350)",
                     slider_position(&options::q_position)),
        value_option("--outliers", "N", "Settings",
                     "N measurements may be outliers: q = N, 0..m (instead of --q)",
                     measurement_count(&options::outliers)),
        value_option("--prob-a", "N", "Settings", "model A slider position, 0..100 (default 20)",
                     slider_position(&options::a_position)),
        value_option("--prob-b", "N", "Settings",
                     "model B slider position, 0..100 (default 20); the two sum to at most\n"
                     "100: given alone, either one moves the other down, as in the window",
                     slider_position(&options::b_position)),
        value_option("--method", "M", "Settings", "sivia | monte-carlo (default sivia)",
                     estimation_method()),
        value_option("--data", "FILE", "Settings",
                     "measurement file (data.txt, CSV, tab- or blank-separated; 2 to 4\n"
                     "columns) to estimate on instead of a generated data set",
                     file_name(&options::data)),
        value_option("--y-err", "E", "Settings",
                     "output half-width of a two-column --data file: Y = [y - E, y + E]",
                     half_width(&options::y_err)),
        flag("--inner", "Settings",
             "prove boxes inside the set (SIVIA): retained at once, filled dark green",
             &options::inner),
        flag("--mark-outliers", "Settings", "the outliers red instead of silver on the data plot",
             &options::mark_outliers),
        value_option("--model", "EXPR", "Model",
                     "the custom model y = EXPR of p1, p2 and t, for estimate-custom\n"
                     "(as 'p1*exp(-p2*t) + 0.5')",
                     model_expression()),
        value_option("--p1", "LO:HI", "Model", "range of p1 searched, every model (default -10:10)",
                     parameter_range(1)),
        value_option("--p2", "LO:HI", "Model", "range of p2 searched, every model (default -10:10)",
                     parameter_range(2)),
        value_option("--p3", "LO:HI", "Model",
                     "range of p3 searched, a custom model naming p3 (default -10:10)",
                     parameter_range(3)),
        value_option("--p4", "LO:HI", "Model", "range of p4 likewise", parameter_range(4)),
        value_option("--p5", "LO:HI", "Model", "range of p5 likewise", parameter_range(5)),
        value_option("--p6", "LO:HI", "Model", "range of p6 likewise", parameter_range(6)),
        value_option("--epsilon", "E", "Model",
                     "SIVIA's resolution on the domain's larger side, every model (default\n"
                     "0.04), scaled for the other side",
                     resolution()),
        value_option("--max-boxes", "N", "Model",
                     "SIVIA holds at most N boxes, queued and retained; past it the\n"
                     "estimation stops, its files untouched (default: about half the memory)",
                     box_count()),
        value_option("--dir", "DIR", "Output",
                     "folder for the output files (default: current folder; created if missing)",
                     folder(&options::dir)),
        value_option("--results", "FILE", "Output",
                     "the result of each estimation as CSV or JSON, by FILE's extension\n"
                     "(.csv or .json; the last estimation wins)",
                     results_file_name()),
        value_option("--results-dir", "DIR", "Output",
                     "one JSON result per estimation in DIR, named after the action\n"
                     "(estimate-a.json ...; created if missing)",
                     folder(&options::results_dir)),
        value_option("--measurements", "FILE", "Output",
                     "the measurements as CSV with their status, explained or outlier",
                     file_name(&options::measurements_file)),
        flag("--export-png", "Output", "the plots also as PNG: Rsivia.png, R_data_a.png ...",
             &options::export_png),
        flag("--svg", "Output",
             "the plots also as SVG with axes: Rsivia.svg (boxes as vectors), R_data_a.svg ...",
             &options::svg),
        value_option("--figure", "FILE", "Output",
                     "the parameter figure of each estimation for papers, by FILE's extension\n"
                     "(.pdf, .svg or .png; may be repeated; the last estimation wins)",
                     figure_file(&options::figures)),
        value_option("--data-figure", "FILE", "Output",
                     "the data figure: measurements, outliers and the band of model outputs\n"
                     "the set allows (.pdf, .svg or .png; may be repeated)",
                     figure_file(&options::data_figures)),
        value_option("--axes", "PA,PB", "Output",
                     "the parameters the parameter figure shows, PA across and PB up\n"
                     "(default p1,p2; the set is projected onto them)",
                     figure_axes()),
        flag("--json", "Output",
             "one JSON object per estimation on stdout instead of the text summary",
             &options::json),
        used_with(flag("--quiet", "Output", "no progress display", &options::quiet),
                  for_actions | for_study),
        used_with(value_option("--threads", "N", "Run",
                               "worker threads (default: all cores; 1 runs serially; same files "
                               "either way)",
                               whole_number(&options::threads, 1, study::max_threads)),
                  for_actions | for_study),
        used_with(flag("--help", "Run", "this text", &options::help), for_all),
        used_with(flag("--version", "Run", "the version", &options::version), for_all),
        used_with(value_option("--out", "FILE", "Study",
                               "study: the results, one JSON line per job (needed unless "
                               "--dry-run)",
                               file_name(&options::out)),
                  for_study),
        used_with(
            flag("--resume", "Study",
                 "study: continue the results file where an earlier run stopped", &options::resume),
            for_study),
        used_with(flag("--dry-run", "Study", "study: print the job count and the first jobs",
                       &options::dry_run),
                  for_study),
        used_with(value_option("--plot", "FILE", "Study",
                               "study-report: the figure of the fraction not empty against q\n"
                               "(.pdf, .svg or .png; may be repeated)",
                               figure_file(&options::plots)),
                  for_study_report),
        used_with(value_option("--png", "FILE", "Study", "study-report: --plot for a .png name",
                               figure_file(&options::plots, true)),
                  for_study_report),
        used_with(value_option("--csv", "FILE", "Study",
                               "study-report: the table behind the plot (default: stdout)",
                               file_name(&options::csv)),
                  for_study_report),
    };
    return table;
}

struct action_row {
    action a;
    const char* name;
    const char* help;
    const char* argument = nullptr;  // the file that follows the action, if any
};

constexpr action_row action_table[] = {
    {action::generate, "generate", "\"Generate Data\": data.txt and R_data_0.bmp"},
    {action::estimate_a, "estimate-a",
     "\"Estimation model A\": info.txt, Rsivia.bmp, R_data_a.bmp"},
    {action::estimate_b, "estimate-b",
     "\"Estimation model B\": info.txt, Rsivia.bmp, R_data_b.bmp"},
    {action::estimate_custom, "estimate-custom",
     "\"Estimate custom model\" (needs --model): info.txt, Rsivia.bmp,\nR_data_custom.bmp"},
    {action::report, "report", "print the feasibility report for the current sliders"},
    {action::study, "study", "alone: run the study file's estimations into --out", "FILE"},
    {action::study_report, "study-report",
     "alone: figure (--plot) and table (--csv) of a study's results", "RESULTS"},
};

bool runs_alone(action a) {
    return a == action::study || a == action::study_report;
}

const action_row* find_action(action a) {
    for (const action_row& row : action_table)
        if (row.a == a) return &row;
    return nullptr;
}

action parse_action(const std::string& word) {
    for (const action_row& row : action_table)
        if (word == row.name) return row.a;
    throw usage_error("unknown action \"" + word +
                      "\"; the actions are generate, estimate-a, estimate-b, estimate-custom, "
                      "report, study and study-report");
}

constexpr std::size_t help_column = 16;

const option_row* find_row(const std::string& name);

// The usage lines and the description of --help for the window's actions (for_actions), study
// or study-report.
std::string usage_head(unsigned mode) {
    if (mode == for_study) {
        return "Usage: morvelle-batch study FILE --out RESULTS [--resume] [--dry-run] [--threads "
               "N]\n"
               "                            [--quiet]\n"
               "Runs the study file's estimations into --out, one JSON line per job.\n";
    }
    if (mode == for_study_report) {
        return "Usage: morvelle-batch study-report RESULTS [--plot FIGURE]... [--csv TABLE]\n"
               "The figure (--plot) and the table (--csv) of a study's results.\n";
    }
    return "Usage: morvelle-batch [options] [ACTION...]\n"
           "       morvelle-batch study FILE --out RESULTS [--resume] [--dry-run]\n"
           "       morvelle-batch study-report RESULTS [--plot FIGURE] [--csv TABLE]\n";
}

// --help: usage line, the actions, then the options group by group, in table order; for study
// and study-report, their own options only.
class help_formatter : public CLI::Formatter {
  public:
    explicit help_formatter(unsigned mode) : mode_(mode) { column_width(help_column); }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        std::ostringstream out;
        out << usage_head(mode_);
        if (mode_ == for_actions) out << make_description(app) << actions_text();
        for (const std::string& group : app->get_groups()) {
            std::string options;
            for (const CLI::Option* option : app->get_options())
                if (option->get_group() == group && applies(option))
                    options += make_option(option, false);
            if (!options.empty()) out << "\n" << group << ":\n" << options;
        }
        out << "\n" << make_footer(app);
        return out.str();
    }

  private:
    unsigned mode_;

    static std::string actions_text() {
        std::ostringstream out;
        out << "\nActions (run in order, like clicks in one run of the window; default: "
               "estimate-a):\n";
        for (const action_row& row : action_table) {
            const std::string name =
                row.argument ? std::string(row.name) + " " + row.argument : row.name;
            CLI::detail::format_help(out, name, row.help, help_column);
        }
        return out.str();
    }

    bool applies(const CLI::Option* option) const {
        if (mode_ == for_actions) return true;
        const option_row* row = find_row("--" + option->get_lnames().front());
        return row != nullptr && (row->uses & mode_) != 0;
    }
};

// The parser for the table: each option collects its raw words, every occurrence in order.
// The actions are the words that name no option; CLI11 passes them on in order (as extras),
// so that "[a,b]" stays one word instead of becoming a list.
struct parser {
    CLI::App app{"Runs the window's actions without a display, writing the same files."};
    std::map<const CLI::Option*, const option_row*> rows;

    explicit parser(unsigned help_mode = for_actions) {
        app.set_help_flag();  // --help is a row of the table, answered by run()
        app.allow_extras();
        app.formatter(std::make_shared<help_formatter>(help_mode));
        app.footer(
            "Exit status: 0 done, 1 a file could not be written (or a run failed), 2 bad "
            "command line, 130 interrupted, 143 terminated.");
        for (const option_row& row : option_table()) {
            CLI::Option* option = row.value.empty() ? app.add_flag(row.name, row.help)
                                                    : app.add_option(row.name, row.help);
            option->group(row.group)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            if (!row.value.empty()) option->option_text(row.value);
            rows[option] = &row;
        }
    }
};

const option_row* find_row(const std::string& name) {
    for (const option_row& row : option_table())
        if (row.name == name) return &row;
    return nullptr;
}

// CLI11 reads "--dir=" as "--dir" followed by the next word, and gives a flag's "=value" a
// meaning ("--json=false"). Here an empty value after '=' is the option's value (refused by its
// check), and a flag refuses any value.
std::vector<std::string> split_equals(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        out.push_back(word);
        if (word == "--") {
            out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        const option_row* exact = find_row(word);
        if (exact != nullptr && !exact->value.empty()) {
            if (i + 1 < args.size()) out.push_back(args[++i]);  // its value, whatever it is
            continue;
        }
        const std::size_t eq = word.find('=');
        if (word.compare(0, 2, "--") != 0 || eq == std::string::npos) continue;
        const option_row* row = find_row(word.substr(0, eq));
        if (row == nullptr) continue;
        if (row->value.empty()) throw usage_error(row->name + " takes no value");
        if (eq + 1 == word.size()) {
            out.back() = row->name;
            out.emplace_back();
        }
    }
    return out;
}

std::string option_name(const std::string& word) {
    return word.substr(0, word.find('='));
}

// given[i]: --p<i> was given.
void check_parameters(options& o, const bool* given) {
    // A range of p3 .. p6 is for a custom model that names the parameter; its dimension is the
    // model's.
    const expression::compiled c =
        o.model.empty() ? expression::compiled{} : expression::compile(o.model);
    for (int i = 3; i <= max_parameters; ++i) {
        const std::string name = parameter_name(i);
        if (!given[i]) continue;
        if (!c)
            throw usage_error("--" + name + ": no model names " + name +
                              " (the built-in models have p1 and p2; --model gives one)");
        if (!c.program->uses(i))
            throw usage_error("--" + name + ": the model does not use " + name + " (" +
                              c.program->text() + ")");
    }
    o.domain.dimension = c ? c.program->parameters() : 2;
}

// The figure's axes against the model of each estimation: parameters it has.
void check_axes(const options& o) {
    const int most = std::max(o.axes.across, o.axes.up);
    for (const action a : o.actions) {
        if (a != action::estimate_a && a != action::estimate_b && a != action::estimate_custom)
            continue;
        const int n = a == action::estimate_custom ? o.domain.dimension : 2;
        if (most > n)
            throw usage_error("--axes: " + std::string(action_name(a)) + "'s model has no " +
                              parameter_name(most) + "; its parameters are p1 .. p" +
                              std::to_string(n));
    }
}

}  // namespace

std::string printable(const std::string& text) {
    return platform::printable(text);
}

const char* action_name(action a) {
    for (const action_row& row : action_table)
        if (row.a == a) return row.name;
    return "?";
}

options parse_arguments(const std::vector<std::string>& args) {
    const std::vector<std::string> words = split_equals(args);
    parser p;
    try {
        p.app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
    } catch (const CLI::ArgumentMismatch&) {
        // Raised only when the words end before an option's value: the last word is the option.
        const option_row* row = words.empty() ? nullptr : find_row(option_name(words.back()));
        if (row == nullptr) throw usage_error("an option's value is missing; see --help");
        throw usage_error(row->name + ": missing value; " + row->name + " takes " + row->accepts);
    } catch (const CLI::ParseError& e) {
        throw usage_error(e.what());
    }
    options o;
    for (const std::string& word : p.app.remaining()) {
        if (word.compare(0, 2, "--") == 0)
            throw usage_error("unknown option \"" + option_name(word) + "\"; see --help");
    }
    std::map<const CLI::Option*, std::size_t> used;  // values of each option read so far
    for (const CLI::Option* option : p.app.parse_order()) {
        const std::string& text = option->results()[used[option]++];
        const option_row& row = *p.rows.at(option);
        row.set(o, row.name, row.value.empty() ? std::string() : text);
    }
    // The words that name no option are the actions, in their order; study and study-report
    // come alone, followed by their file.
    const std::vector<std::string> words_left = p.app.remaining();
    for (std::size_t i = 0; i < words_left.size(); ++i) {
        const action a = parse_action(words_left[i]);
        if (runs_alone(a) && i > 0) {
            throw usage_error(std::string(action_name(a)) +
                              " runs alone: no other action before it");
        }
        o.actions.push_back(a);
        if (runs_alone(a)) {
            const action_row* row = find_action(a);
            if (i + 1 >= words_left.size() || words_left[i + 1].empty()) {
                if (o.help || o.version) break;  // answered without the file
                throw usage_error(std::string(row->name) + ": the " + row->argument +
                                  " to read is missing: morvelle-batch " + row->name + " " +
                                  row->argument);
            }
            o.study_file = words_left[i + 1];
            if (i + 2 < words_left.size()) {
                throw usage_error(std::string(row->name) + " runs alone: \"" + words_left[i + 2] +
                                  "\" after its " + row->argument + " is not accepted");
            }
            break;
        }
    }
    // Each option only where it applies.
    const unsigned mode = o.actions.empty() || !runs_alone(o.actions.front())
                              ? for_actions
                              : (o.actions.front() == action::study ? for_study : for_study_report);
    for (const option_row& row : option_table()) {
        if ((row.uses & mode) != 0 || p.app.count(row.name) == 0) continue;
        std::string where;
        if (row.uses & for_actions) where = "the window's actions";
        if (row.uses & for_study) where += std::string(where.empty() ? "" : " and ") + "study";
        if (row.uses & for_study_report)
            where += std::string(where.empty() ? "" : " and ") + "study-report";
        throw usage_error(row.name + " applies to " + where + " only");
    }
    if (mode == for_study && o.out.empty() && !o.dry_run && !o.help && !o.version) {
        throw usage_error("study: --out is missing; --out takes the results file to write");
    }

    if (mode != for_actions) return o;
    // The window's coupling of the two sliders: moving one past the other's room moves the
    // other down. Two positions given explicitly are both meant, so their excess is an error.
    const bool a_given = p.app.count("--prob-a") > 0;
    const bool b_given = p.app.count("--prob-b") > 0;
    if (o.a_position + o.b_position > 100) {
        if (a_given && !b_given) {
            o.b_position = 100 - o.a_position;
        } else if (b_given && !a_given) {
            o.a_position = 100 - o.b_position;
        } else {
            throw usage_error("--prob-a plus --prob-b is " +
                              std::to_string(o.a_position + o.b_position) +
                              "; the two positions may sum to at most 100");
        }
    }
    if (o.outliers && p.app.count("--q") > 0)
        throw usage_error(
            "--outliers and --q both set q: give one (--outliers N: N measurements "
            "may be outliers; --q N: the slider position)");
    if (o.y_err && o.data.empty())
        throw usage_error("--y-err: only with --data, for a file of two columns (t, y)");
    if (o.actions.empty()) o.actions.push_back(action::estimate_a);
    for (const action a : o.actions)
        if (a == action::estimate_custom && o.model.empty())
            throw usage_error("estimate-custom: no model given; --model EXPR gives one");
    bool given[max_parameters + 1] = {};
    for (int i = 3; i <= max_parameters; ++i) given[i] = p.app.count("--" + parameter_name(i)) > 0;
    check_parameters(o, given);
    check_axes(o);
    // The ranges are checked as they are read; what is left is epsilon against the box.
    const std::string domain = domain_error(o.domain);
    if (!domain.empty()) throw usage_error("--epsilon: " + domain);
    return o;
}

void check_output_dir(const std::filesystem::path& dir, const std::string& option) {
    if (dir.empty()) return;
    std::error_code ec;
    const auto status = std::filesystem::status(dir, ec);
    if (!std::filesystem::exists(status)) return;  // created later
    if (!std::filesystem::is_directory(status))
        throw usage_error(option + ": \"" + dir.string() + "\" exists but is not a folder");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        throw usage_error(option + ": \"" + dir.string() + "\" is not a writable folder");
}

std::string usage_text(const options& o) {
    unsigned mode = for_actions;
    if (!o.actions.empty() && o.actions.front() == action::study) mode = for_study;
    if (!o.actions.empty() && o.actions.front() == action::study_report) mode = for_study_report;
    return parser(mode).app.help();
}

}  // namespace batch

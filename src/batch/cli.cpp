#include "batch/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "figures/format.h"
#include "model/model.h"
#include "platform/file_error.h"
#include "platform/number_input.h"
#include "results/export.h"
#include "study/command.h"

namespace batch {
namespace {

std::string whole_numbers(int lo, int hi) {
    return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
}

// The check of one kind of value, as a CLI11 validator: its description is what the option
// accepts (the end of its messages, "--q takes <accepts>"); it returns what is wrong with a text,
// without the option's name, which CLI11 puts in front ("--q: ..."), and may put the text in the
// form CLI11's conversion reads as meant. Every occurrence is checked, in command-line order.
CLI::Validator value_rule(const std::string& accepts,
                          std::function<std::string(std::string&)> check) {
    return CLI::Validator(std::move(check), accepts);
}

std::string takes(const std::string& option, const std::string& accepts) {
    return option + " takes " + accepts;
}

// A whole number from lo to hi (0 <= lo <= hi <= 99,999,999) in decimal digits, with an optional
// sign and leading zeros of any length, so that a huge value is reported as out of range, not
// as garbage. The text passed on is the plain decimal digits: CLI11's conversion would read
// "010" as octal and "0x10" as hex.
CLI::Validator whole_number(const std::string& option, int lo, int hi) {
    const std::string accepts = whole_numbers(lo, hi);
    return value_rule(accepts, [=](std::string& text) -> std::string {
        const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
        if (text.empty()) return "empty value; " + takes(option, accepts);
        const bool signed_text = text[0] == '-' || text[0] == '+';
        const std::size_t start = signed_text ? 1 : 0;
        bool digits_only = start < text.size();
        for (std::size_t i = start; i < text.size(); ++i)
            digits_only &= text[i] >= '0' && text[i] <= '9';
        if (!digits_only)
            return "\"" + text + "\" is not a whole number; " + takes(option, accepts);
        const std::size_t first = text.find_first_not_of('0', start);
        const std::string digits = first == std::string::npos ? "0" : text.substr(first);
        const int value = digits.size() > 8 ? -1 : std::stoi(digits);
        if ((text[0] == '-' && value != 0) || value < lo || value > hi)
            return text + " is outside " + range + "; " + takes(option, accepts);
        text = std::to_string(value);
        return {};
    });
}

// A count of measurements, up to the largest data set the reader takes; checked against m when
// the data set is known.
CLI::Validator measurement_count(const std::string& option) {
    return whole_number(option, 0, 10'000'000);
}

// Any text but the empty one, as a folder or a file name.
CLI::Validator not_empty(const std::string& option, const std::string& accepts) {
    return value_rule(accepts, [=](std::string& text) -> std::string {
        return text.empty() ? "empty value; " + takes(option, accepts) : "";
    });
}

// A finite decimal number, 0 or more, in the C locale ("0.1", "2e-3"; not "inf" or hex).
std::optional<double> half_width_of(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

CLI::Validator half_width(const std::string& option) {
    const std::string accepts = "a decimal number, 0 or more";
    return value_rule(accepts, [=](std::string& text) -> std::string {
        if (half_width_of(text)) return {};
        return "\"" + text + "\" is not " + accepts + "; " + takes(option, accepts);
    });
}

std::optional<method> method_named(const std::string& text) {
    if (text == "sivia") return method::sivia;
    if (text == "monte-carlo") return method::monte_carlo;
    return std::nullopt;
}

CLI::Validator estimation_method() {
    return value_rule("sivia or monte-carlo", [](std::string& text) -> std::string {
        if (method_named(text)) return {};
        return "\"" + text + "\" is not a method; the methods are sivia and monte-carlo";
    });
}

// A text checked by a reader that throws std::invalid_argument with what is wrong.
template <class Reader>
CLI::Validator read_by(const std::string& accepts, Reader read) {
    return value_rule(accepts, [read](std::string& text) -> std::string {
        try {
            read(text);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return {};
    });
}

CLI::Validator results_file_name() {
    return read_by("a file name ending in .csv or .json",
                   [](const std::string& text) { results::results_format(text); });
}

// A figure's file, .pdf, .svg or .png (only .png when png_only).
CLI::Validator figure_file(const std::string& option, bool png_only = false) {
    const std::string accepts =
        png_only ? "a file name ending in .png"
                 : std::string("a file name ending in ") + figures::formats_accepted;
    return value_rule(accepts, [=](std::string& text) -> std::string {
        if (text.empty()) return "empty value; " + takes(option, accepts);
        const auto f = figures::format_of(text);
        if (png_only && f != figures::format::png) {
            return "\"" + text + "\": " + option + " writes .png only; --plot writes " +
                   figures::formats_accepted;
        }
        if (!f) return "\"" + text + "\": a figure is written as " + figures::formats_accepted;
        return {};
    });
}

// Two parameters, the one across and the one up: "p1,p3".
CLI::Validator figure_axes() {
    return read_by("two parameters as p1,p3",
                   [](const std::string& text) { results::parse_axes(text); });
}

// The expression compiled here, once: its model is carried to the run in o.custom_model.
CLI::Validator model_expression(options& o) {
    return value_rule("an expression of p1, p2 and t, as 'p1*exp(-p2*t)'",
                      [&o](std::string& text) -> std::string {
                          named_model m = typed_model_of(text);
                          if (!m) return m.error.message();
                          o.custom_model = std::move(m.model);
                          return {};
                      });
}

// The domain's message names the option itself ("--p1 range 5:3 is reversed"): it stands alone.
CLI::Validator parameter_range(const std::string& option) {
    const std::string accepts = "LO:HI, two numbers as -10:10";
    return value_rule(accepts, [=](std::string& text) -> std::string {
        const auto r = platform::parse_range(text);
        if (!r) return "\"" + text + "\" is not a range; " + takes(option, accepts);
        return range_error(option.c_str(), r->first, r->second);
    });
}

CLI::Validator resolution(const std::string& option) {
    const std::string accepts = "a number above 0, as 0.04";
    return value_rule(accepts, [=](std::string& text) -> std::string {
        const auto e = platform::parse_number(text);
        if (!e) return "\"" + text + "\" is not a number; " + takes(option, accepts);
        return epsilon_error(*e, 0);
    });
}

// A whole number from 1 to 10^15 in decimal digits, passed on without leading zeros.
CLI::Validator box_count(const std::string& option) {
    const std::string accepts = "a whole number from 1 to 1000000000000000";
    return value_rule(accepts, [=](std::string& text) -> std::string {
        std::uint64_t v = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, v);
        const bool digits =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end)
            return "\"" + text + "\" is not a whole number; " + takes(option, accepts);
        if (ec == std::errc::result_out_of_range || v < 1 || v > 1'000'000'000'000'000)
            return text + " is outside 1..1000000000000000; " + takes(option, accepts);
        text = std::to_string(v);
        return {};
    });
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

// --help as CLI11 writes it, but for the usage lines, which name the options the way this tool
// has always written them, and the main command's actions, which are the words CLI11 leaves
// over and so have no section of their own.
class help_formatter : public CLI::Formatter {
  public:
    help_formatter() { column_width(help_column); }

    std::string make_usage(const CLI::App* app, std::string) const override {
        if (app->get_name() == "study") {
            return "Usage: morvelle-batch study FILE --out RESULTS [--resume] [--dry-run] "
                   "[--threads N]\n"
                   "                            [--quiet]\n";
        }
        if (app->get_name() == "study-report")
            return "Usage: morvelle-batch study-report RESULTS [--plot FIGURE]... [--csv TABLE]\n";
        return "Usage: morvelle-batch [options] [ACTION...]\n"
               "       morvelle-batch study FILE --out RESULTS [--resume] [--dry-run]\n"
               "       morvelle-batch study-report RESULTS [--plot FIGURE] [--csv TABLE]\n";
    }

    std::string make_positionals(const CLI::App* app) const override {
        if (app->get_parent() != nullptr) return {};  // the file is in the usage line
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
};

// The command line as CLI11 commands: the window's actions on the main command (the words it
// leaves over, in their order), study and study-report as subcommands with their own options.
// Options take their values into o; a value's check is its validator.
struct command_line {
    CLI::App app{"Runs the window's actions without a display, writing the same files.",
                 "morvelle-batch"};
    CLI::App* study = nullptr;
    CLI::App* study_report = nullptr;

    explicit command_line(options& o);

    std::vector<CLI::App*> commands() { return {&app, study, study_report}; }

    // "--" was given (not as a value): this tool takes no words after the end of the options.
    bool options_ended = false;
};

// One value option: its name in --help, its group, its check (as a transform when it rewrites
// the text for CLI11's conversion).
CLI::Option* value(CLI::Option* option, const char* text, const std::string& group,
                   CLI::Validator rule, bool rewrites = false) {
    option->option_text(text)->group(group);
    return rewrites ? option->transform(std::move(rule)) : option->check(std::move(rule));
}

// The options every command takes: --help and --version; --threads and --quiet where given.
void add_run_options(CLI::App& app, options& o, bool threads) {
    if (threads) {
        value(app.add_option("--threads", o.threads,
                             "worker threads (default: all cores; 1 runs serially; same files "
                             "either way)"),
              "N", "Run", whole_number("--threads", 1, study::max_threads), true);
    }
    app.add_flag("--help", o.help, "this text")->group("Run");
    app.add_flag("--version", o.version, "the version")->group("Run");
}

struct flag_option {
    const char* name;
    bool options::*field;
    const char* help;
};

void add_flags(CLI::App& app, options& o, const char* group,
               std::initializer_list<flag_option> flags) {
    for (const flag_option& f : flags) app.add_flag(f.name, o.*f.field, f.help)->group(group);
}

void add_settings(CLI::App& app, options& o) {
    value(app.add_option("--q", o.q_position,
                         "outlier slider position, 0..100 (default 70: q = 350)"),
          "N", "Settings", whole_number("--q", 0, 100), true);
    value(app.add_option_function<int>(
              "--outliers", [&o](int n) { o.outliers = n; },
              "N measurements may be outliers: q = N, 0..m (instead of --q)"),
          "N", "Settings", measurement_count("--outliers"), true);
    value(app.add_option("--prob-a", o.a_position, "model A slider position, 0..100 (default 20)"),
          "N", "Settings", whole_number("--prob-a", 0, 100), true);
    value(app.add_option("--prob-b", o.b_position,
                         "model B slider position, 0..100 (default 20); the two sum to at most\n"
                         "100: given alone, either one moves the other down, as in the window"),
          "N", "Settings", whole_number("--prob-b", 0, 100), true);
    value(app.add_option_function<std::string>(
              "--method", [&o](const std::string& text) { o.estimator = *method_named(text); },
              "sivia | monte-carlo (default sivia)"),
          "M", "Settings", estimation_method());
    value(app.add_option("--data", o.data,
                         "measurement file (data.txt, CSV, tab- or blank-separated; 2 to 4\n"
                         "columns) to estimate on instead of a generated data set"),
          "FILE", "Settings", not_empty("--data", "a file name"));
    value(app.add_option_function<std::string>(
              "--y-err", [&o](const std::string& text) { o.y_err = half_width_of(text); },
              "output half-width of a two-column --data file: Y = [y - E, y + E]"),
          "E", "Settings", half_width("--y-err"));
    add_flags(app, o, "Settings",
              {{"--inner", &options::inner,
                "prove boxes inside the set (SIVIA): retained at once, filled dark green"},
               {"--mark-outliers", &options::mark_outliers,
                "the outliers red instead of silver on the data plot"}});
}

void add_model_options(CLI::App& app, options& o) {
    value(app.add_option("--model", o.model,
                         "the custom model y = EXPR of p1, p2 and t, for estimate-custom\n"
                         "(as 'p1*exp(-p2*t) + 0.5')"),
          "EXPR", "Model", model_expression(o));
    // The range of p<i>.
    const auto range = [&](const char* name, int i, const char* help) {
        value(app.add_option_function<std::string>(
                  name,
                  [&o, i](const std::string& text) {
                      const auto r = platform::parse_range(text);
                      o.domain.set_range(i, r->first, r->second);
                  },
                  help),
              "LO:HI", "Model", parameter_range(name));
    };
    range("--p1", 1, "range of p1 searched, every model (default -10:10)");
    range("--p2", 2, "range of p2 searched, every model (default -10:10)");
    range("--p3", 3, "range of p3 searched, a custom model naming p3 (default -10:10)");
    range("--p4", 4, "range of p4 likewise");
    range("--p5", 5, "range of p5 likewise");
    range("--p6", 6, "range of p6 likewise");
    value(app.add_option_function<std::string>(
              "--epsilon",
              [&o](const std::string& text) { o.domain.epsilon = *platform::parse_number(text); },
              "SIVIA's resolution on the domain's larger side, every model (default\n"
              "0.04), scaled for the other side"),
          "E", "Model", resolution("--epsilon"));
    value(app.add_option("--max-boxes", o.max_boxes,
                         "SIVIA holds at most N boxes, queued and retained; past it the\n"
                         "estimation stops, its files untouched (default: about half the memory)"),
          "N", "Model", box_count("--max-boxes"), true);
}

// A list option: one value per occurrence, every occurrence kept.
CLI::Option* listed(CLI::Option* option) {
    return option->expected(1)->allow_extra_args(false)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
}

void add_output_options(CLI::App& app, options& o) {
    // The folder and the files every estimation writes into, by name.
    const struct {
        const char* name;
        std::filesystem::path options::*field;
        const char* value;
        const char* help;
        CLI::Validator rule;
    } places[] = {
        {"--dir", &options::dir, "DIR",
         "folder for the output files (default: current folder; created if missing)",
         not_empty("--dir", "a folder")},
        {"--results", &options::results_file, "FILE",
         "the result of each estimation as CSV or JSON, by FILE's extension\n(.csv or .json; "
         "the last estimation wins)",
         results_file_name()},
        {"--results-dir", &options::results_dir, "DIR",
         "one JSON result per estimation in DIR, named after the action\n(estimate-a.json ...; "
         "created if missing)",
         not_empty("--results-dir", "a folder")},
        {"--measurements", &options::measurements_file, "FILE",
         "the measurements as CSV with their status, explained or outlier",
         not_empty("--measurements", "a file name")},
    };
    for (const auto& place : places)
        value(app.add_option(place.name, o.*place.field, place.help), place.value, "Output",
              place.rule);
    add_flags(app, o, "Output",
              {{"--export-png", &options::export_png,
                "the plots also as PNG: Rsivia.png, R_data_a.png ..."},
               {"--svg", &options::svg,
                "the plots also as SVG with axes: Rsivia.svg (boxes as vectors), R_data_a.svg "
                "..."}});
    listed(value(app.add_option("--figure", o.figures,
                                "the parameter figure of each estimation for papers, by FILE's "
                                "extension\n(.pdf, .svg or .png; may be repeated; the last "
                                "estimation wins)"),
                 "FILE", "Output", figure_file("--figure")));
    listed(value(app.add_option("--data-figure", o.data_figures,
                                "the data figure: measurements, outliers and the band of model "
                                "outputs\nthe set allows (.pdf, .svg or .png; may be repeated)"),
                 "FILE", "Output", figure_file("--data-figure")));
    value(app.add_option_function<std::string>(
              "--axes", [&o](const std::string& text) { o.axes = results::parse_axes(text); },
              "the parameters the parameter figure shows, PA across and PB up\n"
              "(default p1,p2; the set is projected onto them)"),
          "PA,PB", "Output", figure_axes());
    app.add_flag("--json", o.json,
                 "one JSON object per estimation on stdout instead of the text summary")
        ->group("Output");
}

void add_quiet(CLI::App& app, options& o) {
    app.add_flag("--quiet", o.quiet, "no progress display")->group("Output");
}

// study's own options: the results file, --resume, --dry-run.
void add_study_options(CLI::App& app, options& o) {
    value(app.add_option("--out", o.out,
                         "the results, one JSON line per job (needed unless --dry-run)"),
          "FILE", "Options", not_empty("--out", "a file name"));
    app.add_flag("--resume", o.resume, "continue the results file where an earlier run stopped");
    app.add_flag("--dry-run", o.dry_run, "print the job count and the first jobs");
}

// study-report's own options: the figures and the table. --plot and --png fill one list in
// command-line order: each value is taken as it is read.
void add_report_options(CLI::App& app, options& o) {
    const auto plot = [&o](const std::string& file) { o.plots.push_back(file); };
    value(app.add_option_function<std::string>(
              "--plot", plot,
              "the figure of the fraction not empty against q\n(.pdf, .svg or .png; may be "
              "repeated)"),
          "FILE", "Options", figure_file("--plot"))
        ->trigger_on_parse();
    value(app.add_option_function<std::string>("--png", plot, "--plot for a .png name"), "FILE",
          "Options", figure_file("--png", true))
        ->trigger_on_parse();
    value(app.add_option("--csv", o.csv, "the table behind the plot (default: stdout)"), "FILE",
          "Options", not_empty("--csv", "a file name"));
}

CLI::App* add_command(CLI::App& app, options& o, const char* name, const char* description,
                      const char* file, void (*add_own)(CLI::App&, options&), bool threads) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option(file, o.study_file, "the file read");
    add_own(*command, o);
    if (threads) add_quiet(*command, o);
    add_run_options(*command, o, threads);
    command->group("Commands");  // --help shows their options after the main command's
    for (CLI::Option* option : command->get_options()) option->group("Options");
    command->set_help_flag();
    command->allow_extras();
    command->footer(app.get_footer());
    return command;
}

// A command's own options are taken before its name too, as "--out r study s.json": they are
// on the main command as well, outside every group of its --help.
void add_before_command(CLI::App& app, options& o, void (*add_own)(CLI::App&, options&)) {
    const std::size_t before = app.get_options().size();
    add_own(app, o);
    const std::vector<CLI::Option*> all = app.get_options();
    for (std::size_t i = before; i < all.size(); ++i) all[i]->group("");
}

command_line::command_line(options& o) {
    app.set_help_flag();  // --help is an option that run() answers
    app.allow_extras();   // the actions
    app.require_subcommand(0, 1);
    app.formatter(std::make_shared<help_formatter>());
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.footer(
        "Exit status: 0 done, 1 a file could not be written (or a run failed), 2 bad "
        "command line, 130 interrupted, 143 terminated.");
    add_settings(app, o);
    add_model_options(app, o);
    add_output_options(app, o);
    add_quiet(app, o);
    add_run_options(app, o, true);
    add_before_command(app, o, add_study_options);
    add_before_command(app, o, add_report_options);
    study = add_command(app, o, "study",
                        "Runs the study file's estimations into --out, one JSON line per job.",
                        "FILE", add_study_options, true);
    study_report = add_command(app, o, "study-report",
                               "The figure (--plot) and the table (--csv) of a study's results.",
                               "RESULTS", add_report_options, false);
}

// The option of that name in any of the commands, or null.
CLI::Option* find_option(command_line& c, const std::string& name) {
    for (CLI::App* command : c.commands())
        if (CLI::Option* option = command->get_option_no_throw(name)) return option;
    return nullptr;
}

// "--out", also for an option that --help does not show (CLI11 gives those no name).
std::string long_name(const CLI::Option& option) {
    return "--" + option.get_lnames().front();
}

std::string option_name(const std::string& word) {
    return word.substr(0, word.find('='));
}

// CLI11 reads "--dir=" as "--dir" followed by the next word, and gives a flag's "=value" a
// meaning ("--json=false"). Here an empty value after '=' is the option's value (refused by its
// check), and a flag refuses any value.
std::vector<std::string> split_empty_values(command_line& c, const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        out.push_back(word);
        if (word == "--") {
            c.options_ended = true;
            out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        const CLI::Option* exact = word.compare(0, 2, "--") == 0 ? find_option(c, word) : nullptr;
        if (exact != nullptr && exact->get_expected_max() > 0) {
            if (i + 1 < args.size()) out.push_back(args[++i]);  // its value, whatever it is
            continue;
        }
        const std::size_t eq = word.find('=');
        if (word.compare(0, 2, "--") != 0 || eq == std::string::npos) continue;
        const CLI::Option* option = find_option(c, word.substr(0, eq));
        if (option == nullptr) continue;
        if (option->get_expected_max() == 0)
            throw usage_error(word.substr(0, eq) + " takes no value");
        if (eq + 1 == word.size()) {
            out.back() = word.substr(0, eq);
            out.emplace_back();
        }
    }
    return out;
}

// Where an option may be given: "the window's actions", "study", "study-report", joined.
std::string where_given(command_line& c, const std::string& name) {
    std::string where;
    const char* names[] = {"the window's actions", "study", "study-report"};
    const std::vector<CLI::App*> commands = c.commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const CLI::Option* option = commands[i]->get_option_no_throw(name);
        if (option == nullptr || option->get_group().empty()) continue;
        where += std::string(where.empty() ? "" : " and ") + names[i];
    }
    return where;
}

// The words of a command's extras that look like options: one that no command takes is
// reported first, then one of another command, with the commands that take it.
void refuse_unknown_options(command_line& c, const std::vector<std::string>& extras) {
    for (const bool known : {false, true}) {
        for (const std::string& word : extras) {
            if (word.compare(0, 2, "--") != 0) continue;
            const std::string name = option_name(word);
            if ((find_option(c, name) != nullptr) != known) continue;
            if (known) throw usage_error(name + " applies to " + where_given(c, name) + " only");
            throw usage_error("unknown option \"" + name + "\"; see --help");
        }
    }
}

// The first value a check refuses, in command-line order: CLI11 checks option by option, and
// names an option outside every group of --help with an empty name.
void refuse_first_wrong_value(command_line& c) {
    for (CLI::App* command : c.commands()) {
        std::map<const CLI::Option*, std::size_t> count, seen;  // values of each option
        for (const CLI::Option* option : command->parse_order()) ++count[option];
        for (CLI::Option* option : command->parse_order()) {
            const std::size_t i = seen[option]++;
            // Flags and the file named after a command have no check.
            if (option->get_expected_max() == 0 || option->get_positional()) continue;
            if (option->results().empty()) continue;
            // An option checked as it is read holds its last value only; the earlier ones passed.
            std::string text;
            if (option->get_trigger_on_parse()) {
                if (i + 1 != count[option]) continue;
                text = option->results().back();
            } else if (i < option->results().size()) {
                text = option->results()[i];
            } else {
                continue;
            }
            const std::string message = (*option->get_validator())(text);
            if (!message.empty()) throw CLI::ValidationError(long_name(*option), message);
        }
    }
}

// Runs CLI11 over the words; its errors become usage_errors, an unknown option first.
void parse_words(command_line& c, const std::vector<std::string>& args) {
    const std::vector<std::string> words = split_empty_values(c, args);
    try {
        c.app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
    } catch (const CLI::ArgumentMismatch&) {
        // Raised only when the words end before an option's value: the last word is the option.
        CLI::Option* option = words.empty() ? nullptr : find_option(c, option_name(words.back()));
        if (option == nullptr) throw usage_error("an option's value is missing; see --help");
        const std::string name = option_name(words.back());
        throw usage_error(name + ": missing value; " +
                          takes(name, option->get_validator()->get_description()));
    } catch (const CLI::ParseError& first) {
        for (CLI::App* command : c.commands()) refuse_unknown_options(c, command->remaining());
        std::string text = first.what();
        try {
            refuse_first_wrong_value(c);
        } catch (const CLI::ValidationError& e) {
            text = e.what();
        }
        // A message that names the option itself stands alone: "--p1 range 5:3 is reversed".
        const std::size_t colon = text.find(": ");
        if (colon != std::string::npos &&
            text.compare(colon + 2, colon + 1, text.substr(0, colon) + " ") == 0)
            throw usage_error(text.substr(colon + 2));
        throw usage_error(text);
    }
    for (CLI::App* command : c.commands()) refuse_unknown_options(c, command->remaining());
    // Within a command CLI11 drops the "--" without leaving it over.
    if (c.options_ended) throw usage_error("unknown option \"--\"; see --help");
}

// study or study-report: alone, with its file, and only the options it takes.
void check_alone(command_line& c, CLI::App& command, const options& o) {
    const action_row& row = *find_action(o.actions.front());
    if (!c.app.remaining().empty())
        throw usage_error(std::string(row.name) + " runs alone: no other action before it");
    for (const CLI::Option* option : c.app.get_options()) {
        const std::string name = long_name(*option);
        if (option->count() > 0 && command.get_option_no_throw(name) == nullptr)
            throw usage_error(name + " applies to " + where_given(c, name) + " only");
    }
    const std::vector<std::string> extras = command.remaining();
    if (!extras.empty()) {
        throw usage_error(std::string(row.name) + " runs alone: \"" + extras.front() +
                          "\" after its " + row.argument + " is not accepted");
    }
    if (o.help || o.version) return;  // answered without the file
    if (o.study_file.empty()) {
        throw usage_error(std::string(row.name) + ": the " + row.argument +
                          " to read is missing: morvelle-batch " + row.name + " " + row.argument);
    }
    if (&command == c.study && o.out.empty() && !o.dry_run)
        throw usage_error("study: --out is missing; --out takes the results file to write");
}

// The window's coupling of the two sliders: moving one past the other's room moves the other
// down. Two positions given explicitly are both meant, so their excess is an error.
void couple_sliders(command_line& c, options& o) {
    const bool a_given = c.app.count("--prob-a") > 0;
    const bool b_given = c.app.count("--prob-b") > 0;
    if (o.a_position + o.b_position <= 100) return;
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

// A range of p3 .. p6 is for a custom model that names the parameter; the domain's dimension is
// the model's.
void check_parameters(command_line& c, options& o) {
    const expression::program* m = o.custom_model ? o.custom_model->program.get() : nullptr;
    for (int i = 3; i <= max_parameters; ++i) {
        const std::string name = parameter_name(i);
        if (c.app.count("--" + name) == 0) continue;
        if (m == nullptr)
            throw usage_error("--" + name + ": no model names " + name +
                              " (the built-in models have p1 and p2; --model gives one)");
        if (!m->uses(i))
            throw usage_error("--" + name + ": the model does not use " + name + " (" + m->text() +
                              ")");
    }
    o.domain.dimension = m != nullptr ? m->parameters() : 2;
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

// The settings of the window's actions, checked together.
void check_actions(command_line& c, options& o) {
    for (const std::string& word : c.app.remaining()) o.actions.push_back(parse_action(word));
    for (const CLI::Option* option : c.app.get_options()) {
        const std::string name = long_name(*option);
        if (option->count() > 0 && option->get_group().empty())
            throw usage_error(name + " applies to " + where_given(c, name) + " only");
    }
    couple_sliders(c, o);
    if (o.outliers && c.app.count("--q") > 0)
        throw usage_error(
            "--outliers and --q both set q: give one (--outliers N: N measurements "
            "may be outliers; --q N: the slider position)");
    if (o.y_err && o.data.empty())
        throw usage_error("--y-err: only with --data, for a file of two columns (t, y)");
    if (o.actions.empty()) o.actions.push_back(action::estimate_a);
    for (const action a : o.actions)
        if (a == action::estimate_custom && o.model.empty())
            throw usage_error("estimate-custom: no model given; --model EXPR gives one");
    check_parameters(c, o);
    check_axes(o);
    // The ranges are checked as they are read; what is left is epsilon against the box.
    const std::string domain = domain_error(o.domain);
    if (!domain.empty()) throw usage_error("--epsilon: " + domain);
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
    options o;
    command_line c(o);
    parse_words(c, args);
    if (c.study->parsed() || c.study_report->parsed()) {
        CLI::App& command = c.study->parsed() ? *c.study : *c.study_report;
        o.actions = {c.study->parsed() ? action::study : action::study_report};
        check_alone(c, command, o);
        return o;
    }
    check_actions(c, o);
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
    options unused;
    command_line c(unused);
    if (!o.actions.empty() && o.actions.front() == action::study) return c.study->help();
    if (!o.actions.empty() && o.actions.front() == action::study_report)
        return c.study_report->help();
    return c.app.help("", CLI::AppFormatMode::All);
}

}  // namespace batch

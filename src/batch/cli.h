// The command line of morvelle-batch: options and actions, checked before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/domain.h"
#include "estimation/budget.h"
#include "model/model.h"
#include "results/projection.h"

namespace batch {

// study and study-report run alone, on the file named after them.
enum class action {
    generate,
    estimate_a,
    estimate_b,
    estimate_custom,
    report,
    study,
    study_report
};
enum class method { sivia, monte_carlo };

struct options {
    int q_position = 70;
    std::optional<int> outliers;  // --outliers: q itself, in place of the slider's share of m
    int a_position = 20;
    int b_position = 20;
    method estimator = method::sivia;
    std::filesystem::path dir;    // empty: the current folder
    std::filesystem::path data;   // a measurement file loaded before the actions; empty: none
    std::optional<double> y_err;  // output half-width for a two-column measurement file
    // Exports of each estimation's result (empty: none).
    std::filesystem::path results_file;       // .csv or .json
    std::filesystem::path results_dir;        // one "<action>.json" per estimation
    std::filesystem::path measurements_file;  // the measurements with their status
    bool export_png = false;                  // Rsivia.png, R_data_a.png ... beside the bitmaps
    bool svg = false;                         // Rsivia.svg, R_data_a.svg ...
    // Figures of each estimation's result, .pdf, .svg or .png by the extension (empty: none).
    std::vector<std::filesystem::path> figures;       // the parameter figure
    std::vector<std::filesystem::path> data_figures;  // the data figure
    results::parameter_axes axes;                     // --axes: the parameter figure's axes
    bool inner = false;                               // prove boxes inside (SIVIA)
    bool mark_outliers = false;                       // outliers red on the data plot
    bool json = false;
    bool quiet = false;
    int threads = 0;  // 0: all cores
    bool help = false;
    bool version = false;
    std::vector<action> actions;  // in command-line order; estimate-a when none is given
    std::string model;            // --model: the custom model's expression (compiles)
    std::shared_ptr<const model_description> custom_model;  // --model compiled, for the run
    search_domain domain;         // --p1, --p2, --epsilon (checked together)
    std::uint64_t max_boxes = 0;  // --max-boxes: SIVIA's box budget; 0: default_max_boxes()
    // study FILE / study-report RESULTS: the file named after the action, and its options.
    std::filesystem::path study_file;
    std::filesystem::path out;  // study: the results
    bool resume = false;
    bool dry_run = false;
    std::vector<std::filesystem::path> plots;  // study-report: the figures (--plot, --png)
    std::filesystem::path csv;                 // study-report: the table
};

// text with its control characters written as escapes (\n, \t, \x1b ...): echoed arguments
// can neither break a one-line message nor send terminal sequences.
std::string printable(const std::string& text);

// A command line that cannot be run: the message names the option and what it accepts, on one
// line.
class usage_error : public std::runtime_error {
  public:
    explicit usage_error(const std::string& message) : std::runtime_error(printable(message)) {}
};

// Parses argv[1..argc-1]. Throws usage_error for anything it does not accept. Checks no files.
options parse_arguments(const std::vector<std::string>& args);

// Checks that dir, when it exists, is a folder the tool can write into; throws usage_error
// naming the option.
void check_output_dir(const std::filesystem::path& dir, const std::string& option = "--dir");

// The text of --help: every action and option; after study or study-report, theirs only.
std::string usage_text(const options& o = {});
const char* action_name(action a);

}  // namespace batch

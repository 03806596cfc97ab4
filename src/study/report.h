// The answer of a study: for each model and method, the fraction of data sets (replicates or
// files) whose parameter set is not empty, against q; as a table and as a figure.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "figures/figures.h"

namespace study {

struct report_row {
    std::string model;
    std::string method;
    int q = 0;                    // slider position, or with count the number of outliers
    bool count = false;           // from lines of "outliers" (a study of outlier counts)
    std::uint64_t data_sets = 0;  // results of this model, method and q
    std::uint64_t not_empty = 0;  // ... with at least one retained box or accepted sample
    double median_area = 0;       // median of "area" over them
    double fraction() const {
        return data_sets == 0 ? 0.0
                              : static_cast<double>(not_empty) / static_cast<double>(data_sets);
    }
};

// Rows grouped by model and method in the order they first appear, q ascending within. A line
// may carry "outliers" (a count) in place of "q", when every line of the file does.
// Throws std::runtime_error naming the line of anything that is not a results line. A last
// line without its line end (cut off while written) is ignored, as --resume ignores it; when
// warning is given it then says so.
std::vector<report_row> read_report(std::istream& in, const std::string& name,
                                    std::string* warning = nullptr);
// A read that a signal interrupts while stop is set throws platform::read_interrupted.
std::vector<report_row> read_report(const std::filesystem::path& results,
                                    std::string* warning = nullptr,
                                    const std::atomic<bool>* stop = nullptr);

// The table: "model,method,q,data_sets,not_empty,fraction,median_area", one row per line,
// numbers in the C locale ("outliers" in place of "q" for a study of outlier counts).
std::string report_csv(const std::vector<report_row>& rows);

// The rows as the study figure's series, one per model and method ("a, sivia"), in order.
std::vector<figures::study_series> report_series(const std::vector<report_row>& rows);

// The study figure of the rows written whole to path, in the format of its extension
// (figures::save_study_figure: std::invalid_argument, platform::file_error).
void save_report_figure(const std::filesystem::path& path, const std::vector<report_row>& rows);

}  // namespace study

/*
 * Condenses a study's results, one JSON object per line, to one row per model, method and q. The
 * path overload of read_report opens the file and adds the system's reason to read failures; the
 * stream overload checks the lines, gathers areas and a count per cell, and takes the medians at
 * the end. report_csv, report_series and save_report_figure format those rows. They rely on rows
 * of one series standing together and on count being the same in all rows, and read_report
 * provides both.
 */
#include "study/report.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "domain/domain.h"
#include "platform/file_error.h"
#include "platform/input_file.h"

namespace study {

namespace {

// A field with a comma, quote or line break is put in quotes and its own quotes are doubled, so
// a,"b" becomes "a,""b""". Other text is returned unchanged.
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (const char c : s) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Sorts the caller's vector in place, so its order is lost. An even count takes the mean of the
// two middle values: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5. An empty vector gives 0.
double median(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A results line is far shorter; a longer one (a device, a file that is not results) is
// refused once this much of it is read.
constexpr std::size_t max_line_bytes = std::size_t{1} << 20;

// The next line without its line end, at most max_line_bytes + 1 of it; false at the end of
// the input. ended: the line had its line end. Errors of the stream's buffer pass through.
bool next_line(std::istream& in, std::string& line, bool& ended) {
    line.clear();
    ended = false;
    // The buffer is read directly because std::getline would collect a line of any length before
    // returning, and would turn an exception from the buffer into a state bit instead of letting
    // it reach the caller.
    std::streambuf& buffer = *in.rdbuf();
    for (;;) {
        const int c = buffer.sbumpc();
        // Text before the end of the input is still handed out as a line, with ended false, so the
        // caller can tell a cut-off line from a plain end.
        if (c == std::char_traits<char>::eof()) return !line.empty();
        if (c == '\n') {
            ended = true;
            return true;
        }
        line += static_cast<char>(c);
        if (line.size() > max_line_bytes) return true;
    }
}

}  // namespace

std::vector<report_row> read_report(std::istream& in, const std::string& name,
                                    std::string* warning) {
    using json = nlohmann::json;
    // series (model, method) in first-appearance order; per series, q -> areas and count.
    std::vector<std::pair<std::string, std::string>> series;
    // Keyed by index into series, then q, so that walking the map gives the row order directly.
    // The value holds the number of lines with retained above 0, then their areas and those of the
    // other lines.
    std::map<std::pair<std::size_t, int>, std::pair<std::uint64_t, std::vector<double>>> cells;
    std::string line;
    std::uint64_t number_of_line = 0;
    bool ended = false;
    bool counts = false;  // the lines carry "outliers" in place of "q"
    while (next_line(in, line, ended)) {
        ++number_of_line;
        const std::string where = name + " line " + std::to_string(number_of_line) + ": ";
        // This test must come before the one on ended: next_line gives up on an overlong line
        // without reaching its end, so the line would otherwise pass for a cut-off one and be
        // ignored.
        if (line.size() > max_line_bytes)
            throw std::runtime_error(where + "longer than 1 MB; not a results line");
        if (!ended) {
            // No line end: cut off while written.
            if (warning != nullptr && !line.empty())
                *warning = where + "cut off (no line end); ignored, as --resume does";
            break;
        }
        // Blank lines are skipped but have been counted, so the line numbers in messages match
        // those of an editor.
        if (line.empty()) continue;
        json v;
        try {
            v = json::parse(line);
        } catch (const json::out_of_range&) {
            // Caught ahead of the general json::exception, its base class, so that a number such
            // as 1e999 gets its own message.
            throw std::runtime_error(where +
                                     "a number beyond the range of double precision numbers");
        } catch (const json::exception&) {
            throw std::runtime_error(where + "not a JSON object");
        }
        if (!v.is_object()) throw std::runtime_error(where + "not a JSON object");
        const bool line_counts = !v.contains("q") && v.contains("outliers");
        // cells stays empty until a line has passed all checks, and a line that fails one ends the
        // read, so this assignment happens for the first results line alone.
        if (cells.empty()) counts = line_counts;  // the first line sets the kind
        if (line_counts != counts) {
            throw std::runtime_error(where +
                                     (counts ? "\"q\" where the lines before have \"outliers\""
                                             : "\"outliers\" where the lines before have \"q\""));
        }
        const char* const q_key = counts ? "outliers" : "q";
        for (const char* key : {"model", "method", q_key, "retained", "area"}) {
            // Presence is tested before v[key] is used, since operator[] on a non-const object
            // would insert a null for a missing key and the message could no longer name what is
            // missing.
            if (!v.contains(key)) throw std::runtime_error(where + "no \"" + key + "\"");
        }
        // A whole number here means one written as such: 3.0 parses as a floating-point value and
        // is refused for q and retained, while area may take either form.
        if (!v["model"].is_string() || !v["method"].is_string() || !v[q_key].is_number_integer() ||
            !v["retained"].is_number_integer() || !v["area"].is_number()) {
            throw std::runtime_error(where + "\"model\", \"method\" (strings), \"" + q_key +
                                     "\", \"retained\" (whole numbers), \"area\" expected");
        }
        const std::pair<std::string, std::string> key{v["model"].get<std::string>(),
                                                      v["method"].get<std::string>()};
        const auto found = std::find(series.begin(), series.end(), key);
        // The index is taken before push_back, which may invalidate found. For a new series it
        // equals the old size, which is the place the series is about to get: with two known
        // series, the third gets index 2.
        const std::size_t s = static_cast<std::size_t>(found - series.begin());
        if (found == series.end()) series.push_back(key);
        const std::int64_t q = v[q_key].get<std::int64_t>();
        if (!counts && (q < 0 || q > 100))
            throw std::runtime_error(where + "\"q\" from 0 to 100 expected");
        if (counts && (q < 0 || q > 10'000'000))
            throw std::runtime_error(where + "\"outliers\" from 0 to 10000000 expected");
        // The range checks above make the cast to int lossless. operator[] creates the cell at its
        // first line, so a cell that exists has at least one area and a row never has zero data
        // sets.
        auto& cell = cells[{s, static_cast<int>(q)}];
        if (v["retained"].get<std::int64_t>() > 0) ++cell.first;
        cell.second.push_back(v["area"].get<double>());
    }
    if (in.bad()) throw std::runtime_error("cannot read " + name);
    std::vector<report_row> rows;
    // The reference is not const because median sorts the cell's areas in place.
    for (auto& [key, cell] : cells) {  // ordered by series, then q
        report_row row;
        row.model = series[key.first].first;
        row.method = series[key.first].second;
        row.q = key.second;
        row.count = counts;
        row.data_sets = cell.second.size();
        row.not_empty = cell.first;
        row.median_area = median(cell.second);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<report_row> read_report(const std::filesystem::path& results, std::string* warning,
                                    const std::atomic<bool>* stop) {
    std::error_code ec;
    // Tested first because a folder can often be opened for reading and fails later with a less
    // helpful reason. If the test itself fails, it yields false and the open below reports the
    // cause.
    if (std::filesystem::is_directory(results, ec))
        throw std::runtime_error("\"" + results.string() + "\" is a folder, not a results file");
    platform::input_file in(results, stop);
    if (!in.is_open())
        throw std::runtime_error("cannot read \"" + results.string() +
                                 "\": " + platform::system_reason(in.error()));
    // The stream is declared outside the try so that its error() can still be asked in the
    // handler. Errors about the content are of another type and pass through with their line
    // number.
    try {
        return read_report(in, "\"" + results.string() + "\"", warning);
    } catch (const std::ios_base::failure&) {
        throw std::runtime_error("cannot read \"" + results.string() +
                                 "\": " + platform::system_reason(in.error()));
    }
}

std::string report_csv(const std::vector<report_row>& rows) {
    // The first row decides the header for the whole table. With no rows the result is the header
    // alone, with "q".
    const bool counts = !rows.empty() && rows.front().count;
    std::string text = std::string("model,method,") + (counts ? "outliers" : "q") +
                       ",data_sets,not_empty,fraction,median_area\n";
    for (const report_row& r : rows) {
        text += csv_field(r.model) + "," + csv_field(r.method) + "," + std::to_string(r.q) + "," +
                std::to_string(r.data_sets) + "," + std::to_string(r.not_empty) + "," +
                number_text(r.fraction()) + "," + number_text(r.median_area) + "\n";
    }
    return text;
}

std::vector<figures::study_series> report_series(const std::vector<report_row>& rows) {
    std::vector<figures::study_series> series;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Compares with the row before only, so the rows must be grouped: a model and method that
        // came back after another series would start a second series with the same name. The test
        // for i == 0 guards rows[i - 1] and makes sure that series.back() exists.
        if (i == 0 || rows[i].model != rows[i - 1].model || rows[i].method != rows[i - 1].method)
            series.push_back({rows[i].model + ", " + rows[i].method, {}});
        series.back().points.push_back(
            {rows[i].q, rows[i].data_sets, rows[i].not_empty, rows[i].median_area});
    }
    return series;
}

void save_report_figure(const std::filesystem::path& path, const std::vector<report_row>& rows) {
    // The axis label follows the same rule as the header in report_csv: the first row decides, and
    // no rows means q.
    const bool counts = !rows.empty() && rows.front().count;
    figures::save_study_figure(path, report_series(rows),
                               counts ? "outliers (measurements)" : "q (slider position)");
}

}  // namespace study

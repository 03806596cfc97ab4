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

#include "platform/file_error.h"
#include "platform/font.h"
#include "platform/png.h"

namespace study {

namespace {

std::string number(double v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (const char c : s) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

double median(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

std::vector<report_row> read_report(std::istream& in, const std::string& name) {
    using json = nlohmann::json;
    // series (model, method) in first-appearance order; per series, q -> areas and count.
    std::vector<std::pair<std::string, std::string>> series;
    std::map<std::pair<std::size_t, int>, std::pair<std::uint64_t, std::vector<double>>> cells;
    std::string line;
    std::uint64_t number_of_line = 0;
    bool counts = false;  // the lines carry "outliers" in place of "q"
    while (std::getline(in, line)) {
        ++number_of_line;
        if (line.empty()) continue;
        const std::string where = name + " line " + std::to_string(number_of_line) + ": ";
        json v;
        try {
            v = json::parse(line);
        } catch (const json::parse_error&) {
            throw std::runtime_error(where + "not a JSON object");
        }
        if (!v.is_object()) throw std::runtime_error(where + "not a JSON object");
        const bool line_counts = !v.contains("q") && v.contains("outliers");
        if (cells.empty()) counts = line_counts;  // the first line sets the kind
        if (line_counts != counts) {
            throw std::runtime_error(where +
                                     (counts ? "\"q\" where the lines before have \"outliers\""
                                             : "\"outliers\" where the lines before have \"q\""));
        }
        const char* const q_key = counts ? "outliers" : "q";
        for (const char* key : {"model", "method", q_key, "retained", "area"}) {
            if (!v.contains(key)) throw std::runtime_error(where + "no \"" + key + "\"");
        }
        if (!v["model"].is_string() || !v["method"].is_string() || !v[q_key].is_number_integer() ||
            !v["retained"].is_number_integer() || !v["area"].is_number()) {
            throw std::runtime_error(where + "\"model\", \"method\" (strings), \"" + q_key +
                                     "\", \"retained\" (whole numbers), \"area\" expected");
        }
        const std::pair<std::string, std::string> key{v["model"].get<std::string>(),
                                                      v["method"].get<std::string>()};
        const auto found = std::find(series.begin(), series.end(), key);
        const std::size_t s = static_cast<std::size_t>(found - series.begin());
        if (found == series.end()) series.push_back(key);
        const std::int64_t q = v[q_key].get<std::int64_t>();
        if (!counts && (q < 0 || q > 100))
            throw std::runtime_error(where + "\"q\" from 0 to 100 expected");
        if (counts && (q < 0 || q > 10'000'000))
            throw std::runtime_error(where + "\"outliers\" from 0 to 10000000 expected");
        auto& cell = cells[{s, static_cast<int>(q)}];
        if (v["retained"].get<std::int64_t>() > 0) ++cell.first;
        cell.second.push_back(v["area"].get<double>());
    }
    if (in.bad()) throw std::runtime_error("cannot read " + name);
    std::vector<report_row> rows;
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

std::vector<report_row> read_report(const std::filesystem::path& results) {
    std::ifstream in(results, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read \"" + results.string() + "\"");
    return read_report(in, "\"" + results.string() + "\"");
}

std::string report_csv(const std::vector<report_row>& rows) {
    const bool counts = !rows.empty() && rows.front().count;
    std::string text = std::string("model,method,") + (counts ? "outliers" : "q") +
                       ",data_sets,not_empty,fraction,median_area\n";
    for (const report_row& r : rows) {
        text += csv_field(r.model) + "," + csv_field(r.method) + "," + std::to_string(r.q) + "," +
                std::to_string(r.data_sets) + "," + std::to_string(r.not_empty) + "," +
                number(r.fraction()) + "," + number(r.median_area) + "\n";
    }
    return text;
}

namespace {

using platform::draw_text;
using platform::glyph_height;
using platform::glyph_width;
using platform::text_width;

constexpr platform::TColor rgb(unsigned r, unsigned g, unsigned b) {
    return (b << 16) | (g << 8) | r;
}

constexpr platform::TColor palette[] = {rgb(31, 119, 180),  rgb(214, 39, 40),   rgb(44, 160, 44),
                                        rgb(255, 127, 14),  rgb(148, 103, 189), rgb(140, 86, 75),
                                        rgb(227, 119, 194), rgb(127, 127, 127)};

// A tick step of 1, 2 or 5 times a power of ten giving at most 10 steps over span.
double tick_step(double span) {
    double step = 1;
    while (span / step > 10) {
        if (span / (step * 2) <= 10) return step * 2;
        if (span / (step * 5) <= 10) return step * 5;
        step *= 10;
    }
    return step;
}

}  // namespace

std::unique_ptr<platform::TImage> plot_report(const std::vector<report_row>& rows, int width,
                                              int height) {
    auto image = std::make_unique<platform::TImage>(width, height);
    platform::TCanvas& canvas = *image->Canvas();
    const int left = 60, right = width - 200, top = 30, bottom = height - 50;
    if (right <= left + 10 || bottom <= top + 10) return image;

    int q_lo = INT_MAX, q_hi = 0;
    for (const report_row& r : rows) {
        q_lo = std::min(q_lo, r.q);
        q_hi = std::max(q_hi, r.q);
    }
    if (rows.empty()) q_lo = 0, q_hi = 100;
    double x_lo = q_lo, x_hi = q_hi;
    if (q_lo == q_hi) x_lo -= 1, x_hi += 1;
    const auto px = [&](double q) {
        return left + static_cast<int>(std::lround((q - x_lo) / (x_hi - x_lo) * (right - left)));
    };
    const auto py = [&](double f) {
        return bottom - static_cast<int>(std::lround(f * (bottom - top)));
    };

    // Grid, ticks and their labels.
    const platform::TColor grid = rgb(225, 225, 225);
    const double step = tick_step(x_hi - x_lo);
    for (double t = std::ceil(x_lo / step) * step; t <= x_hi + 1e-9; t += step) {
        const int x = px(t);
        canvas.Pen = {grid, platform::psSolid, 1};
        canvas.MoveTo(x, top);
        canvas.LineTo(x, bottom);
        canvas.Pen = {platform::clBlack, platform::psSolid, 1};
        canvas.MoveTo(x, bottom);
        canvas.LineTo(x, bottom + 5);
        const std::string label = number(t);
        draw_text(*image, x - text_width(label) / 2, bottom + 9, label);
    }
    for (int i = 0; i <= 5; ++i) {
        const double f = i / 5.0;
        const int y = py(f);
        canvas.Pen = {grid, platform::psSolid, 1};
        canvas.MoveTo(left, y);
        canvas.LineTo(right, y);
        canvas.Pen = {platform::clBlack, platform::psSolid, 1};
        canvas.MoveTo(left - 5, y);
        canvas.LineTo(left, y);
        const std::string label = number(f);
        draw_text(*image, left - 9 - text_width(label), y - glyph_height / 2, label);
    }
    canvas.Pen = {platform::clBlack, platform::psSolid, 1};
    canvas.MoveTo(left, top);
    canvas.LineTo(left, bottom);
    canvas.LineTo(right + 1, bottom);
    const bool counts = !rows.empty() && rows.front().count;
    const std::string x_label = counts ? "outliers (q, measurements that may be outliers)"
                                       : "q (slider position; q = 5 x position)";
    draw_text(*image, (left + right - text_width(x_label)) / 2, bottom + 26, x_label);
    draw_text(*image, left - 40, top - 20, "fraction of data sets with a non-empty set");

    // One line per model and method, and its legend entry.
    std::size_t series = 0;
    for (std::size_t i = 0; i < rows.size(); ++series) {
        const platform::TColor colour = palette[series % std::size(palette)];
        std::size_t j = i;
        canvas.Pen = {colour, platform::psSolid, 2};
        canvas.Brush = {colour, platform::bsSolid};
        for (;
             j < rows.size() && rows[j].model == rows[i].model && rows[j].method == rows[i].method;
             ++j) {
            const int x = px(rows[j].q), y = py(rows[j].fraction());
            if (j == i) {
                canvas.MoveTo(x, y);
            } else {
                canvas.LineTo(x, y);
            }
        }
        canvas.Pen = {colour, platform::psSolid, 1};
        for (std::size_t k = i; k < j; ++k) {
            const int x = px(rows[k].q), y = py(rows[k].fraction());
            canvas.Rectangle(x - 2, y - 2, x + 3, y + 3);
        }
        const int ly = top + 10 + static_cast<int>(series) * 16;
        canvas.Pen = {colour, platform::psSolid, 2};
        canvas.MoveTo(right + 15, ly);
        canvas.LineTo(right + 40, ly);
        std::string name = rows[i].model + ", " + rows[i].method;
        const std::size_t room = static_cast<std::size_t>((width - right - 50) / (glyph_width + 1));
        if (name.size() > room && room > 3) name = name.substr(0, room - 3) + "...";
        draw_text(*image, right + 46, ly - glyph_height / 2, name);
        i = j;
    }
    return image;
}

void write_png(const std::filesystem::path& path, const std::unique_ptr<platform::TImage>& image) {
    platform::save_png(path, *image);
}

}  // namespace study

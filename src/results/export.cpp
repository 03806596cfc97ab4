/*
 * Turns an estimation result into CSV or JSON text, either returned as a string or written to a
 * file, and lists measurements with their explained or outlier status as CSV. The public functions
 * at the end check their input first, then pass a writer from the unnamed namespace to text_of or
 * replace_with_text, so string and file output share the same code. The method in the result's
 * settings decides whether samples or boxes are read. The JSON also needs a summary, which one
 * save_results overload computes itself.
 */
#include "results/export.h"

#include <cctype>
#include <stdexcept>

#include "results/json.h"
#include "results/text.h"

namespace results {

namespace {

// The JSON writer's number, string, range and rectangle, written in place.
struct json_number {
    // A type of its own, so that a double meant for JSON goes through append_json_number; a bare
    // double, as in the CSV writers, takes chunked_text's own operator instead.
    double v;
};
chunked_text& operator<<(chunked_text& out, json_number n) {
    return out.write([&](std::string& s) { append_json_number(s, n.v); });
}

// Callers put no quotes around the result, unlike the names from method_name, status_name and
// parameter_name, which they write between literal quotes without escaping.
std::string json_string(const std::string& s) {
    std::string text;
    append_json_string(text, s);
    return text;
}

void json_range(chunked_text& out, double lo, double hi) {
    out.write([&](std::string& s) { append_json_range(s, lo, hi, ", "); });
}

void json_rect(chunked_text& out, const rect& r) {
    out.write([&](std::string& s) { append_json_rect(s, r, ", "); });
}

// A hull: [[p1_lo, p1_hi], [p2_lo, p2_hi]], with more parameters one range each.
void json_hull(chunked_text& out, const rect& plane, const parameter_box& b) {
    // With up to two parameters the hull comes from plane and the bounds in b are not read; beyond
    // that plane is ignored and b supplies every range, p1 and p2 included.
    if (b.dimension <= 2) return json_rect(out, plane);
    out << "[";
    // b.lo and b.hi are indexed from 0 here, whereas the accessors of the domain, samples and
    // paving take the parameter number, from 1.
    for (std::size_t i = 0; i < static_cast<std::size_t>(b.dimension); ++i) {
        if (i > 0) out << ", ";
        json_range(out, b.lo[i], b.hi[i]);
    }
    out << "]";
}

// [[p1_lo, p1_hi], [p2_lo, p2_hi], ...] over the searched parameters.
void json_domain(chunked_text& out, const search_domain& d) {
    out << "[";
    for (int i = 1; i <= d.dimension; ++i) {
        if (i > 1) out << ", ";
        json_range(out, d.lo(i), d.hi(i));
    }
    out << "]";
}

// One row per sample or per box. The header and the rows loop over the same k, so a change to one
// must be made to the other or the columns shift. With three parameters a box row has p1, p2 and
// the third as lo,hi pairs and then the status, seven fields in all.
void write_csv(chunked_text& out, const estimation_result& r) {
    if (r.settings.method == method::monte_carlo) {
        const samples& m = r.samples;
        out << "p1,p2";
        // p1 and p2 have arrays of their own, so the loops over further parameters start at 3 and
        // do nothing for two-parameter results.
        for (int k = 3; k <= m.dimension; ++k) out << "," << parameter_name(k);
        out << "\n";
        for (std::size_t i = 0; i < m.size(); ++i) {
            out << m.p1[i] << "," << m.p2[i];
            for (int k = 3; k <= m.dimension; ++k) out << "," << m.at(k)[i];
            out << "\n";
        }
    } else {
        const paving& b = r.boxes;
        out << "p1_lo,p1_hi,p2_lo,p2_hi";
        for (int k = 3; k <= b.dimension; ++k)
            out << "," << parameter_name(k) << "_lo," << parameter_name(k) << "_hi";
        out << ",status\n";
        for (std::size_t i = 0; i < b.size(); ++i) {
            out << b.p1_lo[i] << "," << b.p1_hi[i] << "," << b.p2_lo[i] << "," << b.p2_hi[i];
            for (int k = 3; k <= b.dimension; ++k) out << "," << b.lo(k)[i] << "," << b.hi(k)[i];
            out << "," << status_name(b.status[i]) << "\n";
        }
    }
}

// Writes one object with the keys settings, counts, summary and then samples or boxes. The brace
// opened before "settings" is closed by the last line of whichever branch runs at the end.
void write_json(chunked_text& out, const estimation_result& r, const summary& s) {
    const settings& st = r.settings;
    out << "{\"settings\": {\"model\": " << json_string(st.model) << ", \"method\": \""
        << method_name(st.method) << "\", \"m\": " << std::to_string(st.m)
        << ", \"q\": " << std::to_string(st.q) << ", \"domain\": ";
    json_domain(out, st.domain);
    out << ", \"epsilon\": " << json_number{st.domain.epsilon}
        << ", \"data\": " << json_string(st.data) << "},\n";
    const counts& c = r.counts;
    out << " \"counts\": {\"cuts\": " << std::to_string(c.cuts)
        << ", \"boxes\": " << std::to_string(c.boxes)
        << ", \"retained\": " << std::to_string(c.retained) << ", \"area\": " << json_number{c.area}
        << ", \"accepted\": " << std::to_string(c.accepted) << "},\n";
    out << " \"summary\": {\"hull\": ";
    // An empty summary gets null for its hull, while its areas and pieces are still written.
    if (s.empty) {
        out << "null";
    } else {
        json_hull(out, s.hull, s.bounds);
    }
    out << ", \"area\": " << json_number{s.area}
        << ", \"inside_area\": " << json_number{s.inside_area} << ", \"pieces\": ";
    // null says that the pieces were not computed; an empty array says that they were and there
    // are none.
    if (!s.pieces_computed) {
        out << "null";
    } else {
        out << "[";
        for (std::size_t i = 0; i < s.pieces.size(); ++i) {
            const piece& p = s.pieces[i];
            // The separator comes before each element, so no comma trails the last: two pieces
            // give "[", newline, first, comma, newline, second, and then the closing bracket on
            // its own line. An empty list closes at once as "[]". Samples and boxes below follow
            // the same pattern.
            out << (i == 0 ? "\n  " : ",\n  ") << "{\"hull\": ";
            json_hull(out, p.hull, p.bounds);
            out << ", \"area\": " << json_number{p.area}
                << ", \"boxes\": " << std::to_string(p.boxes) << "}";
        }
        out << (s.pieces.empty() ? "]" : "\n ]");
    }
    out << "},\n";
    if (st.method == method::monte_carlo) {
        const samples& m = r.samples;
        out << " \"samples\": [";
        for (std::size_t i = 0; i < m.size(); ++i) {
            out << (i == 0 ? "\n  " : ",\n  ");
            if (m.dimension <= 2) {
                // Not a range here: json_range serves to write the pair [p1, p2] of one sample.
                json_range(out, m.p1[i], m.p2[i]);
                continue;
            }
            out << "[";
            // Starts at 1, since at(k) is used for p1 and p2 too; the sample becomes one flat
            // array with a number per parameter.
            for (int k = 1; k <= m.dimension; ++k)
                out << (k > 1 ? ", " : "") << json_number{m.at(k)[i]};
            out << "]";
        }
        // Closes the array and also the outermost object.
        out << (m.empty() ? "]}\n" : "\n ]}\n");
    } else {
        const paving& b = r.boxes;
        out << " \"boxes\": [";
        for (std::size_t i = 0; i < b.size(); ++i) {
            out << (i == 0 ? "\n  " : ",\n  ") << "{\"p1\": ";
            json_range(out, b.p1_lo[i], b.p1_hi[i]);
            out << ", \"p2\": ";
            json_range(out, b.p2_lo[i], b.p2_hi[i]);
            // Each further parameter adds a key of its own beside p1 and p2, with its range as the
            // value.
            for (int k = 3; k <= b.dimension; ++k) {
                out << ", \"" << parameter_name(k) << "\": ";
                json_range(out, b.lo(k)[i], b.hi(k)[i]);
            }
            out << ", \"status\": \"" << status_name(b.status[i]) << "\"}";
        }
        out << (b.empty() ? "]}\n" : "\n ]}\n");
    }
}

// write_measurements takes its row count from T alone and indexes Y and explained with it, so both
// must be as long as T. The exported functions call this before any text is produced.
void check_sizes(const std::vector<interval>& T, const std::vector<interval>& Y,
                 const std::vector<bool>& explained) {
    if (T.size() != Y.size() || T.size() != explained.size()) {
        throw std::invalid_argument("measurement status: " + std::to_string(T.size()) + " times, " +
                                    std::to_string(Y.size()) + " outputs and " +
                                    std::to_string(explained.size()) + " statuses");
    }
}

void write_measurements(chunked_text& out, const std::vector<interval>& T,
                        const std::vector<interval>& Y, const std::vector<bool>& explained) {
    out << "t_lo,t_hi,y_lo,y_hi,status\n";
    for (std::size_t k = 0; k < T.size(); ++k) {
        out << T[k].inf << "," << T[k].sup << "," << Y[k].inf << "," << Y[k].sup << ","
            << (explained[k] ? "explained" : "outlier") << "\n";
    }
}

}  // namespace

// Only the last extension counts, in any case of letters: "run.CSV" gives csv and "run.csv.json"
// gives json. A name without an extension throws, as does a file called just ".csv", which
// std::filesystem treats as a stem with no extension.
file_format results_format(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast to unsigned char first.
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".csv") return file_format::csv;
    if (ext == ".json") return file_format::json;
    throw std::invalid_argument("results file \"" + file.string() + "\": " +
                                (ext.empty()
                                     ? std::string("no extension")
                                     : "unknown extension \"" + file.extension().string() + "\"") +
                                "; .csv or .json expected");
}

std::string results_csv(const estimation_result& r) {
    return text_of([&](chunked_text& out) { write_csv(out, r); });
}

std::string results_json(const estimation_result& r, const summary& s) {
    return text_of([&](chunked_text& out) { write_json(out, r, s); });
}

void save_results(const std::filesystem::path& file, const estimation_result& r, const summary& s) {
    // Settled before replace_with_text is called, so an unsupported name throws without the file
    // being touched.
    const file_format format = results_format(file);
    replace_with_text(file, [&](chunked_text& out) {
        if (format == file_format::csv) {
            write_csv(out, r);
        } else {
            write_json(out, r, s);
        }
    });
}

// Calls results_format only for its exception; the overload it forwards to works out the format
// again. The summary is computed for either format, though write_csv takes none.
void save_results(const std::filesystem::path& file, const estimation_result& r) {
    results_format(file);  // refuse a bad name before the summary is computed
    save_results(file, r, summarize(r));
}

std::string measurement_status_csv(const std::vector<interval>& T, const std::vector<interval>& Y,
                                   const std::vector<bool>& explained) {
    check_sizes(T, Y, explained);
    return text_of([&](chunked_text& out) { write_measurements(out, T, Y, explained); });
}

void save_measurement_status(const std::filesystem::path& file, const std::vector<interval>& T,
                             const std::vector<interval>& Y, const std::vector<bool>& explained) {
    // Mismatched lengths throw here, before the replacement of the file begins.
    check_sizes(T, Y, explained);
    replace_with_text(file, [&](chunked_text& out) { write_measurements(out, T, Y, explained); });
}

}  // namespace results

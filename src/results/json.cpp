/*
 * Builds JSON by appending to a caller's string, so a large result needs no tree of values first.
 * The append functions write single values and ranges; json_line uses them to grow one object in
 * its own buffer. Each add goes through key, which writes the separator and the name and hands
 * back the buffer for the value. The closing brace exists only in the copy that text() returns, so
 * members can still be added afterwards.
 */
#include "results/json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "domain/domain.h"
#include "results/text.h"

namespace results {

void append_json_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
    } else if (v == 0 && std::signbit(v)) {
        out += "-0.0";  // "-0" would read back as the integer 0
    } else {
        append_number_text(out, v);
    }
}

void append_json_string(std::string& out, std::string_view s) {
    // By default dump throws on bytes that are not UTF-8; the replace handler keeps a stray byte
    // in a name from aborting the output.
    out += nlohmann::json(std::string(s))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_json_range(std::string& out, double lo, double hi, std::string_view separator) {
    out += '[';
    append_json_number(out, lo);
    out += separator;
    append_json_number(out, hi);
    out += ']';
}

void append_json_rect(std::string& out, const rect& r, std::string_view separator) {
    out += '[';
    append_json_range(out, r.p1_lo, r.p1_hi, separator);
    out += separator;
    append_json_range(out, r.p2_lo, r.p2_hi, separator);
    out += ']';
}

std::string& json_line::key(std::string_view k) {
    // The buffer starts as "{", so a size above 1 means a member is already there. The caller must
    // append exactly one value before the next key; a repeated name is not detected.
    if (text_.size() > 1) text_ += ',';
    append_json_string(text_, k);
    text_ += ':';
    return text_;
}

json_line& json_line::add(std::string_view k, std::string_view text) {
    append_json_string(key(k), text);
    return *this;
}

json_line& json_line::add(std::string_view k, double v) {
    append_json_number(key(k), v);
    return *this;
}

json_line& json_line::add(std::string_view k, std::int64_t v) {
    key(k) += std::to_string(v);
    return *this;
}

json_line& json_line::add(std::string_view k, std::uint64_t v) {
    key(k) += std::to_string(v);
    return *this;
}

json_line& json_line::add_null(std::string_view k) {
    key(k) += "null";
    return *this;
}

json_line& json_line::add_seconds(std::string_view k, double seconds) {
    key(k) += seconds_text(seconds);
    return *this;
}

json_line& json_line::add_rect(std::string_view k, const rect& r) {
    append_json_rect(key(k), r, ",");
    return *this;
}

json_line& json_line::add_counts(const counts& c) {
    return add("cuts", c.cuts)
        .add("boxes", c.boxes)
        .add("retained", c.retained)
        .add("area", c.area)
        .add("accepted", c.accepted);
}

json_line& json_line::add_json(std::string_view k, std::string_view json) {
    // The text goes in unescaped and unchecked, so it must be one complete JSON value.
    key(k) += json;
    return *this;
}

}  // namespace results

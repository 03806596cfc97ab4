// The JSON that the program writes: the result files, the command line's summary line and the
// study's result lines. One rule for numbers: a double in its shortest form that reads back to
// the same double (domain.h's number_text), null when JSON cannot hold it (not finite), and a
// negative zero "-0.0" so that it reads back as a double of that sign; times with three
// decimals (seconds_text). Strings are escaped as JSON requires, bytes that are not UTF-8
// replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "results/result.h"

namespace results {

void append_json_number(std::string& out, double v);
void append_json_string(std::string& out, std::string_view s);
// [lo, hi] and [[p1_lo, p1_hi], [p2_lo, p2_hi]]; separator between the elements: ", " or ",".
void append_json_range(std::string& out, double lo, double hi, std::string_view separator);
void append_json_rect(std::string& out, const rect& r, std::string_view separator);

// A JSON object on one line, without blanks, its members in the order added:
//   {"model":"a","m":500,"area":0.25,"hull":null,"seconds":0.089}
class json_line {
  public:
    json_line& add(std::string_view key, std::string_view text);
    json_line& add(std::string_view key, const char* text) {
        return add(key, std::string_view(text));
    }
    json_line& add(std::string_view key, const std::string& text) {
        return add(key, std::string_view(text));
    }
    json_line& add(std::string_view key, double v);
    json_line& add(std::string_view key, std::int64_t v);
    json_line& add(std::string_view key, std::uint64_t v);
    json_line& add(std::string_view key, int v) { return add(key, std::int64_t{v}); }
    json_line& add_null(std::string_view key);
    json_line& add_seconds(std::string_view key, double seconds);
    // [[p1_lo,p1_hi],[p2_lo,p2_hi]].
    json_line& add_rect(std::string_view key, const rect& r);
    // "cuts", "boxes", "retained", "area" and "accepted" of a run's counts, in that order.
    json_line& add_counts(const counts& c);
    // A value already in its JSON text.
    json_line& add_json(std::string_view key, std::string_view json);

    // The object, "{...}".
    std::string text() const { return text_ + "}"; }

  private:
    std::string& key(std::string_view k);
    std::string text_ = "{";
};

}  // namespace results

// The measurement reader on arbitrary bytes. The first byte picks the options (half-width E,
// small caps on line length and count), the second how the text is cut into pieces. Checks
// that reading the text whole and in pieces gives the same data set or the same refusal, that
// a data set read is sound (finite, ordered intervals, within the caps), and that its data
// file reads back to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "experiment/experiment.h"
#include "fuzz_input.h"
#include "measurements/measurements.h"

namespace {

bool same_bits(const interval& a, const interval& b) {
    return std::signbit(a.inf) == std::signbit(b.inf) &&
           std::signbit(a.sup) == std::signbit(b.sup) && a.inf == b.inf && a.sup == b.sup &&
           a.empty == b.empty;
}

bool same(const measurements::data_set& a, const measurements::data_set& b) {
    if (a.size() != b.size() || a.Y.size() != b.Y.size() || a.columns != b.columns ||
        a.delimiter != b.delimiter || a.column_names != b.column_names ||
        a.data_file != b.data_file)
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!same_bits(a.T[k], b.T[k]) || !same_bits(a.Y[k], b.Y[k])) return false;
    return true;
}

struct outcome {
    std::optional<measurements::data_set> data;
    std::string error;
};

template <class F>
outcome attempt(F&& read) {
    outcome o;
    try {
        o.data = read();
    } catch (const measurements::read_error& e) {
        o.error = e.what();
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::fail;
    fuzz::input in(data, size);
    const std::uint8_t settings = in.byte();
    std::uint32_t cut = in.byte() | 1u;
    const std::size_t skip = size < 2 ? size : 2;
    const std::string_view text(reinterpret_cast<const char*>(data) + skip, size - skip);

    measurements::read_options options;
    static const std::optional<double> half_widths[] = {std::nullopt, 0.1, 0.0, -1.0};
    options.y_err = half_widths[settings & 3];
    if (settings & 4) options.max_line_length = 64;
    if (settings & 8) options.max_measurements = 3;

    const outcome whole = attempt([&] { return measurements::read_text(text, "f", options); });
    const outcome pieces = attempt([&] {
        measurements::reader r("f", options);
        std::string_view rest = text;
        while (!rest.empty()) {
            cut = cut * 1103515245u + 12345u;
            const std::size_t n = 1 + (cut >> 16) % 97;
            r.feed(rest.substr(0, n));
            rest.remove_prefix(n < rest.size() ? n : rest.size());
        }
        return r.finish();
    });
    if (whole.error != pieces.error)
        fail("whole and pieces differ", whole.error + " | " + pieces.error);
    if (whole.data.has_value() != pieces.data.has_value() ||
        (whole.data && !same(*whole.data, *pieces.data)))
        fail("whole and pieces read different data");
    if (!whole.data) {
        if (whole.error.rfind("f:", 0) != 0) fail("error without the file name", whole.error);
        return 0;
    }

    const measurements::data_set& d = *whole.data;
    if (d.size() == 0 || d.size() > options.max_measurements || d.T.size() != d.Y.size())
        fail("measurement count");
    for (std::size_t k = 0; k < d.size(); ++k)
        if (!fuzz::finite(d.T[k]) || !fuzz::finite(d.Y[k]))
            fail("unsound interval", fuzz::show(d.T[k]) + fuzz::show(d.Y[k]));

    const std::string saved = data_file_text(d.T, d.Y);
    const outcome again = attempt([&] { return measurements::read_text(saved, "saved"); });
    if (!again.data) fail("saved data does not read back", again.error);
    if (!again.data->data_file || data_file_text(again.data->T, again.data->Y) != saved)
        fail("saved data reads back to another text");
    return 0;
}

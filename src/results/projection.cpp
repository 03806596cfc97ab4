#include "results/projection.h"

#include <stdexcept>
#include <vector>

namespace results {

namespace {

// The columns of parameter k of the boxes: their low and high ends.
struct component_columns {
    const std::vector<double>& lo;
    const std::vector<double>& hi;
};

component_columns columns(const paving& boxes, int i) {
    if (i == 1) return {boxes.p1_lo, boxes.p1_hi};
    return {boxes.p2_lo, boxes.p2_hi};
}

const std::vector<double>& coordinates(const samples& points, int i) {
    return i == 1 ? points.p1 : points.p2;
}

void check_axes(parameter_axes a, int parameters) {
    for (const int i : {a.across, a.up})
        if (i < 1 || i > parameters)
            throw std::invalid_argument("the set has no parameter " + parameter_name(i));
    if (a.across == a.up) throw std::invalid_argument("the two axes show the same parameter");
}

}  // namespace

std::string parameter_name(int i) {
    return "p" + std::to_string(i);
}

std::optional<int> parameter_number(std::string_view name) {
    if (name.size() != 2 || name[0] != 'p' || name[1] < '1' ||
        name[1] > static_cast<char>('0' + max_parameters))
        return std::nullopt;
    return name[1] - '0';
}

parameter_axes parse_axes(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        throw std::invalid_argument("\"" + std::string(text) + "\" is not two parameters as p1,p3");
    const std::string_view across = text.substr(0, comma), up = text.substr(comma + 1);
    for (const std::string_view name : {across, up}) {
        if (!parameter_number(name))
            throw std::invalid_argument("\"" + std::string(name) +
                                        "\" is not a parameter; the parameters are p1 .. p6");
    }
    const parameter_axes a{*parameter_number(across), *parameter_number(up)};
    if (a.across == a.up)
        throw std::invalid_argument("\"" + std::string(text) +
                                    "\" names one parameter twice; the axes show two");
    return a;
}

std::string axes_text(parameter_axes a) {
    return parameter_name(a.across) + "," + parameter_name(a.up);
}

int parameter_count(const estimation_result&) {
    return 2;
}

paving project(const paving& boxes, parameter_axes a) {
    check_axes(a, 2);
    const component_columns x = columns(boxes, a.across), y = columns(boxes, a.up);
    paving out;
    out.p1_lo = x.lo;
    out.p1_hi = x.hi;
    out.p2_lo = y.lo;
    out.p2_hi = y.hi;
    out.status = boxes.status;
    return out;
}

samples project(const samples& points, parameter_axes a) {
    check_axes(a, 2);
    samples out;
    out.p1 = coordinates(points, a.across);
    out.p2 = coordinates(points, a.up);
    return out;
}

rect searched_ranges(const estimation_result& r, parameter_axes a) {
    check_axes(a, parameter_count(r));
    const rect& d = r.settings.domain;
    const double lo[] = {d.p1_lo, d.p2_lo}, hi[] = {d.p1_hi, d.p2_hi};
    return {lo[a.across - 1], hi[a.across - 1], lo[a.up - 1], hi[a.up - 1]};
}

estimation_result project(const estimation_result& r, parameter_axes a) {
    check_axes(a, parameter_count(r));
    estimation_result out;
    out.settings = r.settings;
    out.counts = r.counts;
    out.settings.domain = searched_ranges(r, a);
    out.boxes = project(r.boxes, a);
    out.samples = project(r.samples, a);
    return out;
}

}  // namespace results

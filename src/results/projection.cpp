/*
 * Reduces a result to two of its parameters by copying whole columns, and converts between axes
 * and their text form. The projected set is an ordinary two-parameter result, so code that knows
 * only p1 and p2 can take it. The project overloads and searched_ranges check the axes before they
 * fetch a column, because the column getters do not check their index.
 */
#include "results/projection.h"

#include <stdexcept>
#include <vector>

namespace results {

namespace {

void check_axes(parameter_axes a, int parameters) {
    for (const int i : {a.across, a.up})
        if (i < 1 || i > parameters)
            throw std::invalid_argument("the set has no parameter " + parameter_name(i));
    if (a.across == a.up) throw std::invalid_argument("the two axes show the same parameter");
}

}  // namespace

std::optional<int> parameter_number(std::string_view name) {
    // The size test comes first, so an empty name is never indexed. Comparing one character with
    // '0' + max_parameters works while that limit is a single digit.
    if (name.size() != 2 || name[0] != 'p' || name[1] < '1' ||
        name[1] > static_cast<char>('0' + max_parameters))
        return std::nullopt;
    return name[1] - '0';
}

parameter_axes parse_axes(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        throw std::invalid_argument("\"" + std::string(text) + "\" is not two parameters as p1,p3");
    // The split is at the first comma: "p1,p2,p3" leaves "p2,p3" as the second name, which the
    // loop refuses. Blanks are not trimmed, so "p1, p3" is refused too.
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

int parameter_count(const estimation_result& r) {
    return r.settings.method == method::sivia ? r.boxes.dimension : r.samples.dimension;
}

paving project(const paving& boxes, parameter_axes a) {
    check_axes(a, boxes.dimension);
    // The default dimension of 2 fits the two pairs of columns filled here. Boxes are not merged,
    // so rectangles that differ only in a dropped parameter appear more than once.
    paving out;
    out.p1_lo = boxes.lo(a.across);
    out.p1_hi = boxes.hi(a.across);
    out.p2_lo = boxes.lo(a.up);
    out.p2_hi = boxes.hi(a.up);
    out.status = boxes.status;
    return out;
}

samples project(const samples& points, parameter_axes a) {
    check_axes(a, points.dimension);
    samples out;
    out.p1 = points.at(a.across);
    out.p2 = points.at(a.up);
    return out;
}

rect searched_ranges(const estimation_result& r, parameter_axes a) {
    check_axes(a, parameter_count(r));
    const search_domain& d = r.settings.domain;
    return {d.lo(a.across), d.hi(a.across), d.lo(a.up), d.hi(a.up)};
}

estimation_result project(const estimation_result& r, parameter_axes a) {
    check_axes(a, parameter_count(r));
    estimation_result out;
    out.settings = r.settings;
    // The counts still describe the full run: the area is that of the unprojected set.
    out.counts = r.counts;
    const rect ranges = searched_ranges(r, a);
    // Starting from a fresh domain leaves no ranges of the dropped parameters behind; it also
    // resets epsilon, which is therefore copied back below.
    out.settings.domain = search_domain{};
    out.settings.domain.p1_lo = ranges.p1_lo;
    out.settings.domain.p1_hi = ranges.p1_hi;
    out.settings.domain.p2_lo = ranges.p2_lo;
    out.settings.domain.p2_hi = ranges.p2_hi;
    out.settings.domain.epsilon = r.settings.domain.epsilon;
    if (r.settings.method == method::sivia)
        out.boxes = project(r.boxes, a);
    else
        out.samples = project(r.samples, a);
    return out;
}

}  // namespace results

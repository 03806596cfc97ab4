/*
 * Turns slider positions into settings, fills T and Y with synthetic measurements or a loaded data
 * set, and formats the data file and the reports. refresh_settings has to run before
 * generate_data, which reads m, dt, y_err and both probabilities from the members it sets.
 * load_data raises data_loaded, and refresh_settings then takes m from T until forget_loaded_data
 * lowers the flag. The report for loaded data is cut out of the ordinary one.
 */
#include "experiment/experiment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "platform/float_to_str.h"
#include "platform/random.h"
#include "platform/replace_file.h"

namespace {

// A uniform draw in [0, 1], both ends possible.
double uniform_draw(platform::rand_generator& g) {
    return g.next() / 32767.0;
}

// Truncation toward zero, saturated at the ends of int so that no slider value is undefined.
int truncate_to_int(double v) {
    // The comparison is negated so that NaN, which fails any ordered test, enters this branch and
    // becomes 0 instead of reaching the cast.
    if (!(v > static_cast<double>(std::numeric_limits<int>::min()))) {
        return std::isnan(v) ? 0 : std::numeric_limits<int>::min();
    }
    if (!(v < static_cast<double>(std::numeric_limits<int>::max()))) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(v);
}

// The C library's "%g" at its default precision, independent of every locale.
void append_g(std::string& out, double v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, res.ptr);
}

}  // namespace

void Experiment::refresh_settings(int q_position, int a_position, int b_position) {
    // The reader caps a data set at 10,000,000 measurements, well inside int.
    m = data_loaded ? static_cast<int>(T.size()) : 500;
    // A set outlier_count overrides the slider and is held within [0, m]. Otherwise the slider is
    // a percentage of the m just computed: position 25 with m = 500 gives 125.
    q = outlier_count ? std::clamp(*outlier_count, 0, m) : truncate_to_int(q_position * 0.01 * m);
    prob_a = a_position * 0.01;
    prob_b = b_position * 0.01;
    y_err = 0.1;
    dt = 0.02;
}

void Experiment::load_data(measurements::data_set data) {
    T = std::move(data.T);
    Y = std::move(data.Y);
    origin.clear();
    data_source = std::move(data.source);
    data_loaded = true;
    data_generated = 1;
    m = static_cast<int>(T.size());
    const plot_range t = widened_hull(T);
    const plot_range y = widened_hull(Y);
    t_min = t.lo;
    t_max = t.hi;
    y_min = y.lo;
    y_max = y.hi;
}

void Experiment::forget_loaded_data() {
    data_loaded = false;
    data_source.clear();
}

plot_range widened_hull(const std::vector<interval>& intervals) {
    plot_range r;
    bool any = false;
    for (const interval& i : intervals) {
        // Empty intervals have no ends to compare. If no other interval is left, r stays [0, 0]
        // and the result is [-1, 1].
        if (i.empty) continue;
        r.lo = any ? std::min(r.lo, i.inf) : i.inf;
        r.hi = any ? std::max(r.hi, i.sup) : i.sup;
        any = true;
    }
    // 5 % of each end apart rather than of the width, which may exceed the doubles.
    double margin = r.hi > r.lo ? 0.05 * r.hi - 0.05 * r.lo : 1.0;
    // A zero width far from 0, where 1 is lost in the rounding: 5 % of the value instead.
    if (!(r.lo - margin < r.hi + margin)) margin = 0.05 * std::max(std::abs(r.lo), std::abs(r.hi));
    // Ends pushed past the largest double would become infinite; they are pulled back to it.
    const double most = std::numeric_limits<double>::max();
    return {std::max(r.lo - margin, -most), std::min(r.hi + margin, most)};
}

void Experiment::generate_data() {
    generate_data(platform::shared_rand(), platform::shared_normal());
}

void Experiment::generate_data(platform::rand_generator& uniform,
                               platform::normal_generator& normal) {
    T.clear();
    Y.clear();
    origin.clear();
    if (m > 0) {
        T.reserve(static_cast<std::size_t>(m));
        Y.reserve(static_cast<std::size_t>(m));
        origin.reserve(static_cast<std::size_t>(m));
    }
    for (int k = 1; k <= m; ++k) {
        const double t = k * dt;
        const interval Tk = interval(t) + interval(-0.0001, 0.0001);
        // Both uniform draws are made for each measurement, even where e goes unused, so the
        // number consumed does not depend on the branch taken.
        const double u = uniform_draw(uniform);
        const double e = (uniform_draw(uniform) - 0.5) * y_err;
        double y;
        // u alone picks the source: with prob_a = 0.25 and prob_b = 0.5, u = 0.6 lies below 0.75
        // and gives model b. If the two sum to more than 1, model a keeps its full share and the
        // last branch is not reached.
        if (u < prob_a) {
            y = 2 * std::sin(2 * t) + e;
            origin.push_back(measurement_origin::model_a);
        } else if (u < prob_a + prob_b) {
            y = 4 * std::exp(-0.4 * t) + e;
            origin.push_back(measurement_origin::model_b);
        } else {
            y = normal.next(2, 3);
            origin.push_back(measurement_origin::neither);
        }
        // The noise e stays within half of y_err while the interval reaches y_err each way, so Yk
        // contains the noise-free model value.
        const interval Yk = interval(y) + interval(-y_err, y_err);
        T.push_back(Tk);
        Y.push_back(Yk);
    }
}

std::string data_file_text(const std::vector<interval>& T, const std::vector<interval>& Y) {
    std::string text = "Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])\n";
    for (std::size_t k = 0; k < T.size() && k < Y.size(); ++k) {
        append_g(text, Inf(T[k]));
        text += "  ";
        append_g(text, Sup(T[k]));
        text += "  ";
        append_g(text, Inf(Y[k]));
        text += "  ";
        append_g(text, Sup(Y[k]));
        text += '\n';
    }
    return text;
}

void Experiment::write_data_file(const std::filesystem::path& dir) const {
    platform::replace_file(dir / "data.txt", data_file_text(T, Y));
}

double approx_erf(double x) {
    const double pi = 3.141592653589793;
    const double c = x * x;
    const double A = (pi - 4) * 3 * (pi - 4);
    const double B = 2 * pi * (pi - 4) - (pi - 3) * 8 * c;
    const double e = std::exp(c * (A / B - 1));
    const double r = std::sqrt(1 - e);
    return x >= 0 ? r : -r;
}

double prior_feasible_probability(int n, double p, int q) {
    if (p == 0 || p == 1) return p;
    const long long two_n = 2LL * n;
    // With n = 400, p = 0.75 and q = 100 the expected number of misfits, 100, equals q: x is 0 and
    // the result 0.5.
    const double numerator = n * (1 - p) - q;
    const double root = std::sqrt(two_n * p * (1 - p));
    const double x = numerator / root;
    return 1 - (1 + approx_erf(x)) * 0.5;
}

std::string report_text(const Experiment& e, char decimal_separator) {
    const char* const sep = " \r\n ";
    auto integer = [](int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%i", v);
        return std::string(buf);
    };
    auto real = [decimal_separator](double v) {
        return platform::FloatToStr(v, decimal_separator);
    };
    std::string r;
    r += "m = " + integer(e.m) + sep;
    r += "q = " + integer(e.q) + sep;
    r += "Prior feasible probability for model a = " + real(e.prior_a) + sep;
    r += "Prior feasible probability for model b = " + real(e.prior_b) + sep;
    r += "prob_a = " + real(e.prob_a) + sep;
    r += "prob_b = " + real(e.prob_b) + sep;
    return r;
}

std::string loaded_report_text(const Experiment& e, char decimal_separator) {
    const char* const sep = " \r\n ";
    const std::string full = report_text(e, decimal_separator);
    // The first two pieces (m and q) and the last two (prob_a and prob_b) of the report.
    std::size_t second = full.find(sep);
    second = full.find(sep, second + 4);
    // Each + 4 steps over one separator, four characters long. The cuts rely on report_text
    // writing its six pieces in this order, so a change there must be matched here.
    const std::size_t fourth = full.find(sep, full.find(sep, second + 4) + 4);
    return full.substr(0, second + 4) + "Measurements from " + e.data_source + sep +
           "Prior feasible probabilities: for generated data only" + sep + full.substr(fourth + 4);
}

// With custom_model set, the reference points into the object it owns and lasts only as long as
// something still holds that model.
const model_description& model_of(const Experiment& e) {
    return e.custom_model ? *e.custom_model : describe_model(e.model);
}

// Evaluation in doubles, the time table, the forward-backward pass and the outward evaluation.
#include <algorithm>
#include <limits>

#include "expression/expression.h"
#include "expression/steps.h"

namespace expression {

using detail::op;
using detail::step;

namespace {

[[gnu::always_inline]] inline void forward(const step& s, interval* w) {
    w[s.out] = detail::forward_value(s, w[s.a], w[s.b]);
}

// The forms for p1 and p2 on a model of more parameters: p3 .. pn are unknown, so not a number
// in doubles and the whole line as intervals (every enclosure and pass then holds for any value).
inline void other_parameters(const detail::tape& t, double* d) {
    for (int i = 2; i < t.parameters; ++i)
        d[t.p1 + static_cast<std::uint32_t>(i)] = std::numeric_limits<double>::quiet_NaN();
}
inline void other_parameters(const detail::tape& t, interval* w) {
    for (int i = 2; i < t.parameters; ++i)
        w[t.p1 + static_cast<std::uint32_t>(i)] = interval(-std::numeric_limits<double>::infinity(),
                                                           std::numeric_limits<double>::infinity());
}

inline double evaluate(const detail::tape& t, double p1, double p2, double time, double* d) {
    std::copy(t.constant_doubles.begin(), t.constant_doubles.end(), d);
    d[t.constants] = time;
    d[t.p1] = p1;
    d[t.p2] = p2;
    if (t.parameters > 2) other_parameters(t, d);
    for (const step& s : t.time_steps) d[s.out] = detail::double_value(s, d[s.a], d[s.b]);
    for (const step& s : t.var_steps) d[s.out] = detail::double_value(s, d[s.a], d[s.b]);
    return d[t.root];
}

void empty_copy(interval& p1, interval& p2) {
    p1 = interval();
    p2 = interval();
}

}  // namespace

double program::value(double p1, double p2, double t, workspace& w) const {
    w.bind(*this);
    return evaluate(tape_, p1, p2, t, w.doubles());
}

double program::value(const double* p, double t, workspace& w) const {
    w.bind(*this);
    double* d = w.doubles();
    std::copy(tape_.constant_doubles.begin(), tape_.constant_doubles.end(), d);
    d[tape_.constants] = t;
    std::copy(p, p + tape_.parameters, d + tape_.p1);
    for (const step& s : tape_.time_steps) d[s.out] = detail::double_value(s, d[s.a], d[s.b]);
    for (const step& s : tape_.var_steps) d[s.out] = detail::double_value(s, d[s.a], d[s.b]);
    return d[tape_.root];
}

double program::value(double p1, double p2, double t) const {
    thread_local workspace w;
    return value(p1, p2, t, w);
}

void workspace::rebind(const program& p) {
    const detail::tape& t = p.tape();
    slots_.assign(t.slot_count, interval());
    doubles_.assign(t.slot_count, 0.0);
    outward_.assign(t.slot_count, interval());
    std::copy(t.constant_outward.begin(), t.constant_outward.end(), slots_.begin());
    std::copy(t.constant_outward.begin(), t.constant_outward.end(), outward_.begin());
    bound_ = p.id();
}

namespace {

template <class Time>
void prepare_rows(const detail::tape& tape, std::size_t rows, Time time,
                  std::vector<interval>& values) {
    const std::size_t width = tape.times;
    values.resize(width * rows);
    std::vector<interval> w(tape.constant_outward);
    w.resize(tape.constants + tape.times);
    for (std::size_t i = 0; i < rows; ++i) {
        w[tape.constants] = time(i);
        for (const step& s : tape.time_steps) forward(s, w.data());
        std::copy(w.begin() + tape.constants, w.end(), values.begin() + i * width);
    }
}

}  // namespace

void time_table::prepare(const program& p, std::span<const double> t) {
    width_ = p.tape().times;
    rows_ = t.size();
    prepare_rows(
        p.tape(), rows_, [t](std::size_t i) { return interval(t[i]); }, values_);
}

void time_table::prepare(const program& p, std::span<const interval> t) {
    width_ = p.tape().times;
    rows_ = t.size();
    prepare_rows(
        p.tape(), rows_, [t](std::size_t i) { return t[i]; }, values_);
}

namespace {

// The pass, with the time values of the measurement already in the workspace.
void pass(const detail::tape& t, interval* w, const interval& y, interval& p1, interval& p2) {
    if (p1.empty || p2.empty || y.empty) return empty_copy(p1, p2);
    w[t.p1] = p1;
    w[t.p2] = p2;
    const step* const first = t.var_steps.data();
    const step* const last = first + t.var_steps.size();
    if (t.bound_pass) {
        // Sines and cosines replaced by their range: every step still encloses the real
        // values, so an output interval that misses this enclosure misses them too.
        for (const step* s = first; s != last; ++s) {
            if (s->kind == op::sin || s->kind == op::cos) {
                w[s->out] = detail::unit_interval;
            } else {
                forward(*s, w);
            }
        }
        if (intersect(y, w[t.root]).empty) return empty_copy(p1, p2);
        for (const step* s = first; s != last; ++s)
            if (s->after_trig) forward(*s, w);
    } else {
        for (const step* s = first; s != last; ++s) forward(*s, w);
    }
    interval& root = w[t.root];
    root = intersect(y, root);
    if (root.empty) return empty_copy(p1, p2);
    for (const step* s = last; s != first;) detail::backward(*--s, w);
    // Every backward step only intersects; the intersection with the input says so for sure.
    const interval q1 = intersect(p1, w[t.p1]);
    const interval q2 = intersect(p2, w[t.p2]);
    if (t.uses_p1) p1 = q1;
    if (t.uses_p2) p2 = q2;
    if ((t.uses_p1 && q1.empty) || (t.uses_p2 && q2.empty)) {
        // The variable the expression does not use goes with the other one.
        if (!t.uses_p1) p1 = interval();
        if (!t.uses_p2) p2 = interval();
    }
}

// The steps of the pass over n parameters in the slots from t.p1; false when the output misses
// y (the copy is empty). As the two-parameter pass: the bound pass first where sines or cosines
// are, every step guaranteed, then the backward steps.
bool narrow_slots(const detail::tape& t, interval* w, const interval& y) {
    const step* const first = t.var_steps.data();
    const step* const last = first + t.var_steps.size();
    if (t.bound_pass) {
        for (const step* s = first; s != last; ++s)
            w[s->out] = s->kind == op::sin || s->kind == op::cos
                            ? detail::unit_interval
                            : detail::forward_value(*s, w[s->a], w[s->b]);
        if (intersect(y, w[t.root]).empty) return false;
        for (const step* s = first; s != last; ++s)
            if (s->after_trig) forward(*s, w);
    } else {
        for (const step* s = first; s != last; ++s) forward(*s, w);
    }
    w[t.root] = intersect(y, w[t.root]);
    if (w[t.root].empty) return false;
    for (const step* s = last; s != first;) detail::backward(*--s, w);
    return true;
}

}  // namespace

void contract_measurement(const program& p, const time_table& table, std::size_t i,
                          const interval& y, interval* params, workspace& ws) {
    const detail::tape& t = p.tape();
    const auto n = static_cast<std::size_t>(t.parameters);
    const auto clear = [&] { std::fill(params, params + n, interval()); };
    if (y.empty || std::any_of(params, params + n, [](const interval& x) { return x.empty; }))
        return clear();
    ws.bind(p);
    interval* w = ws.slot_data();
    const interval* row = table.row(i);
    std::copy(row, row + t.times, w + t.constants);
    std::copy(params, params + n, w + t.p1);
    if (!narrow_slots(t, w, y)) return clear();
    // Every backward step only intersects; the intersection with the input says so for sure.
    for (std::size_t k = 0; k < n; ++k) {
        if (!t.uses[k]) continue;
        params[k] = intersect(params[k], w[t.p1 + k]);
        if (params[k].empty) return clear();
    }
}

void contract_measurement(const program& p, const time_table& table, std::size_t i,
                          const interval& y, interval& p1, interval& p2, workspace& ws) {
    const detail::tape& t = p.tape();
    ws.bind(p);
    interval* w = ws.slot_data();
    const interval* row = table.row(i);
    std::copy(row, row + t.times, w + t.constants);
    if (t.parameters > 2) other_parameters(t, w);
    pass(t, w, y, p1, p2);
}

void contract_measurement(const program& p, double t, const interval& y, interval& p1, interval& p2,
                          workspace& ws) {
    contract_measurement(p, interval(t), y, p1, p2, ws);
}

void contract_measurement(const program& p, const interval& t, const interval& y, interval& p1,
                          interval& p2, workspace& ws) {
    const detail::tape& tape = p.tape();
    ws.bind(p);
    interval* w = ws.slot_data();
    w[tape.constants] = t;
    for (const step& s : tape.time_steps) forward(s, w);
    if (tape.parameters > 2) other_parameters(tape, w);
    pass(tape, w, y, p1, p2);
}

interval outward_value(const program& p, const interval& p1, const interval& p2, double t,
                       workspace& ws) {
    const detail::tape& tape = p.tape();
    ws.bind(p);
    interval* w = ws.outward_data();
    w[tape.constants] = interval(t);
    w[tape.p1] = p1;
    w[tape.p2] = p2;
    if (tape.parameters > 2) other_parameters(tape, w);
    for (const step& s : tape.time_steps) w[s.out] = detail::outward_value(s, w[s.a], w[s.b]);
    for (const step& s : tape.var_steps) w[s.out] = detail::outward_value(s, w[s.a], w[s.b]);
    return w[tape.root];
}

interval outward_value(const program& p, const interval* params, double t, workspace& ws) {
    const detail::tape& tape = p.tape();
    ws.bind(p);
    interval* w = ws.outward_data();
    w[tape.constants] = interval(t);
    std::copy(params, params + tape.parameters, w + tape.p1);
    for (const step& s : tape.time_steps) w[s.out] = detail::outward_value(s, w[s.a], w[s.b]);
    for (const step& s : tape.var_steps) w[s.out] = detail::outward_value(s, w[s.a], w[s.b]);
    return w[tape.root];
}

interval outward_value(const program& p, const interval& p1, const interval& p2, double t) {
    thread_local workspace w;
    return outward_value(p, p1, p2, t, w);
}

}  // namespace expression

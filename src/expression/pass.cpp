// Evaluation in doubles, the time table, the forward-backward pass and the outward evaluation.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "expression/expression.h"
#include "expression/lanes.h"
#include "expression/steps.h"
#include "interval/functions.h"
#include "interval/near_sin.h"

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
    block_lo_.assign(t.slot_count * block_size, 0.0);
    block_hi_.assign(t.slot_count * block_size, 0.0);
    block_empty_.assign(t.slot_count * block_size, 1);
    const detail::block_slots b{block_lo_.data(), block_hi_.data(), block_empty_.data()};
    for (std::uint32_t i = 0; i < t.constants; ++i) b.fill(i, block_size, t.constant_outward[i]);
    // The time values differ from lane to lane; the constants and the parameters do not, nor
    // the sines and cosines of the first stage ([-1, 1]).
    block_varies_.assign(t.slot_count, 0);
    for (std::uint32_t v = 0; v < t.times; ++v) block_varies_[t.constants + v] = 3;
    for (const step& s : t.var_steps) {
        const unsigned operands = block_varies_[s.a] | block_varies_[s.b];
        const bool trig = s.kind == op::sin || s.kind == op::cos;
        block_varies_[s.out] = static_cast<unsigned char>(trig ? operands & 2u : operands);
    }
    bounds_.assign(t.slot_count, interval());
    for (std::size_t i = 0; i < t.constants; ++i) bounds_[i] = interval(t.constant_doubles[i]);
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
    make_columns();
}

void time_table::prepare(const program& p, std::span<const interval> t) {
    width_ = p.tape().times;
    rows_ = t.size();
    prepare_rows(
        p.tape(), rows_, [t](std::size_t i) { return t[i]; }, values_);
    make_columns();
}

void time_table::make_columns() {
    lo_.resize(width_ * rows_);
    hi_.resize(width_ * rows_);
    empty_.resize(width_ * rows_);
    for (std::size_t i = 0; i < rows_; ++i) {
        for (std::size_t v = 0; v < width_; ++v) {
            const interval& x = values_[i * width_ + v];
            lo_[v * rows_ + i] = x.inf;
            hi_[v * rows_ + i] = x.sup;
            empty_[v * rows_ + i] = x.empty ? 1 : 0;
        }
    }
}

namespace {

// How a pass takes its sines and cosines: first as [-1, 1], then as an enclosure from one
// close sine at the centre of the argument, then exactly (guaranteed::sin). Each is an
// enclosure of the real values: an output interval that misses the result of the first two
// misses every real value, and the copy is empty without the later ones.
enum class stage { bound, centre, exact };

[[gnu::always_inline]] inline interval trig_value(const step& s, const interval& x, stage st) {
    switch (st) {
        case stage::bound:
            return detail::unit_interval;
        case stage::centre:
            return detail::centre_value(s.kind, x);
        case stage::exact:
            break;
    }
    return detail::forward_value(s, x, x);
}

inline bool is_trig(const step& s) {
    return s.kind == op::sin || s.kind == op::cos;
}

// After a forward stage that emptied the copy: the forward pass again over the copy with the
// widened steps (the sines and cosines as that stage took them, over the widened arguments),
// true when it misses y too. Then the exact forward pass of every sub-box of the copy misses
// y as well (see detail::certificate_value; the stages' sines hold the exact ones of narrower
// arguments), so its pass empties its copy there or earlier.
[[gnu::noinline]] interval certificate_root(const detail::tape& t, interval* w, stage st) {
    for (const step& s : t.var_steps) {
        if (is_trig(s) && st != stage::exact) {
            w[s.out] = trig_value(s, w[s.a], st);
        } else {
            w[s.out] = detail::certificate_value(s, w[s.a], w[s.b]);
        }
    }
    return w[t.root];
}
bool certified(const detail::tape& t, interval* w, const interval& y, stage st) {
    return intersect(y, certificate_root(t, w, st)).empty;
}

// The pass, with the time values of the measurement already in the workspace; true when the
// copy is empty for every sub-box as well.
// With screened, the first two stages were made (screen_measurements, lane `lane` of the block
// slots) and left the copy; the steps that depend on no sine or cosine then hold their exact
// values in that lane already, with the bits of forward_value.
bool pass(const detail::tape& t, interval* w, const interval& y, interval& p1, interval& p2,
          bool certify, const detail::block_slots* screened = nullptr, std::size_t lane = 0) {
    if (p1.empty || p2.empty || y.empty) {
        empty_copy(p1, p2);
        return y.empty;
    }
    w[t.p1] = p1;
    w[t.p2] = p2;
    const step* const first = t.var_steps.data();
    const step* const last = first + t.var_steps.size();
    if (t.bound_pass && !screened) {
        // The stages before the exact one recompute only the steps that depend on a sine or a
        // cosine; the others keep the values of the first stage.
        for (const step* s = first; s != last; ++s)
            w[s->out] =
                is_trig(*s) ? detail::unit_interval : detail::forward_value(*s, w[s->a], w[s->b]);
        if (intersect(y, w[t.root]).empty) {
            empty_copy(p1, p2);
            return certify && certified(t, w, y, stage::bound);
        }
        for (const step* s = first; s != last; ++s) {
            if (is_trig(*s)) {
                w[s->out] = detail::centre_value(s->kind, w[s->a]);
            } else if (s->after_trig) {
                forward(*s, w);
            }
        }
        if (intersect(y, w[t.root]).empty) {
            empty_copy(p1, p2);
            return certify && certified(t, w, y, stage::centre);
        }
        for (const step* s = first; s != last; ++s)
            if (s->after_trig) forward(*s, w);
    } else if (screened != nullptr) {
        for (const step* s = first; s != last; ++s)
            w[s->out] = s->after_trig ? detail::forward_value(*s, w[s->a], w[s->b])
                                      : screened->get(s->out, lane);
    } else {
        for (const step* s = first; s != last; ++s) forward(*s, w);
    }
    interval& root = w[t.root];
    root = intersect(y, root);
    if (root.empty) {
        empty_copy(p1, p2);
        return certify && certified(t, w, y, stage::exact);
    }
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
    return false;
}

// certificate_root of a scaled wave (tape::scaled_wave) after the centre or the exact stage,
// the same steps on locals: the time values from row, the constants from w, the copy (p1, p2).
interval wave_certificate_root(const detail::tape& t, const interval* w, const interval* row,
                               const interval& p1, const interval& p2, stage st) {
    const step& sc = t.var_steps[0];
    const step& tr = t.var_steps[1];
    const step& pr = t.var_steps[2];
    const interval q[2] = {p1, p2};
    const interval& k = sc.b < t.constants ? w[sc.b] : row[sc.b - t.constants];
    // certificate_value of a scaling and of a product: the forward step widened.
    const interval z = detail::widened(detail::forward_value(sc, q[sc.a - t.p1], k), 0x1p-1000);
    const interval v =
        st == stage::exact ? detail::certificate_value(tr, z, z) : trig_value(tr, z, st);
    const bool param_first = pr.b == tr.out;
    const interval& factor = q[(param_first ? pr.a : pr.b) - t.p1];
    return detail::widened(param_first ? guaranteed::mul(factor, v) : guaranteed::mul(v, factor),
                           0x1p-1000);
}

// pass on a screened lane of a scaled wave (tape::scaled_wave): the same steps in the same
// order with the same operands, so the same bits, on locals instead of the slots. row holds
// the measurement's time values; the slots are filled only for a certificate.
bool wave_pass(const detail::tape& t, interval* w, const interval* row, const interval& y,
               interval& p1, interval& p2, bool certify, const detail::block_slots& screened,
               std::size_t lane) {
    if (p1.empty || p2.empty || y.empty) {
        empty_copy(p1, p2);
        return y.empty;
    }
    const step& sc = t.var_steps[0];
    const step& tr = t.var_steps[1];
    const step& pr = t.var_steps[2];
    interval q[2] = {p1, p2};
    interval& scaled = q[sc.a - t.p1];
    const bool param_first = pr.b == tr.out;
    interval& factor = q[(param_first ? pr.a : pr.b) - t.p1];
    interval z = screened.get(sc.out, lane);
    guaranteed::wave_ends ends;
    interval v =
        tr.kind == op::sin ? guaranteed::sin_keeping(z, ends) : guaranteed::cos_keeping(z, ends);
    interval root =
        intersect(y, param_first ? guaranteed::mul(factor, v) : guaranteed::mul(v, factor));
    if (root.empty) {
        const bool dead =
            certify && intersect(y, wave_certificate_root(t, w, row, p1, p2, stage::exact)).empty;
        empty_copy(p1, p2);
        return dead;
    }
    if (param_first) {
        guaranteed::mul_backward(root, factor, v);
    } else {
        guaranteed::mul_backward(root, v, factor);
    }
    const interval r = v;
    if (tr.kind == op::sin) {
        guaranteed::sin_backward_kept(r, z, ends);
    } else {
        guaranteed::cos_backward_kept(r, z, ends);
    }
    const interval k = sc.b < t.constants ? w[sc.b] : row[sc.b - t.constants];
    guaranteed::scale_backward(z, scaled, k);
    p1 = intersect(p1, q[0]);
    p2 = intersect(p2, q[1]);
    return false;
}

// The steps of the pass over n parameters in the slots from t.p1; false when the output misses
// y (the copy is empty), with dead set when the certificate of that stage holds (the copy of
// every sub-box is empty too). As the two-parameter pass: the bound pass first where sines or
// cosines are, every step guaranteed, then the backward steps.
bool narrow_slots(const detail::tape& t, interval* w, const interval& y, bool& dead) {
    const step* const first = t.var_steps.data();
    const step* const last = first + t.var_steps.size();
    dead = false;
    if (t.bound_pass) {
        for (const step* s = first; s != last; ++s)
            w[s->out] =
                is_trig(*s) ? detail::unit_interval : detail::forward_value(*s, w[s->a], w[s->b]);
        if (intersect(y, w[t.root]).empty) {
            dead = certified(t, w, y, stage::bound);
            return false;
        }
        for (const step* s = first; s != last; ++s)
            if (s->after_trig) forward(*s, w);
    } else {
        for (const step* s = first; s != last; ++s) forward(*s, w);
    }
    w[t.root] = intersect(y, w[t.root]);
    if (w[t.root].empty) {
        dead = certified(t, w, y, stage::exact);
        return false;
    }
    for (const step* s = last; s != first;) detail::backward(*--s, w);
    return true;
}

}  // namespace

bool contract_measurement(const program& p, const time_table& table, std::size_t i,
                          const interval& y, interval* params, workspace& ws) {
    const detail::tape& t = p.tape();
    const auto n = static_cast<std::size_t>(t.parameters);
    const auto clear = [&](bool dead) {
        std::fill(params, params + n, interval());
        return dead;
    };
    if (y.empty) return clear(true);
    if (std::any_of(params, params + n, [](const interval& x) { return x.empty; }))
        return clear(false);
    ws.bind(p);
    interval* w = ws.slot_data();
    const interval* row = table.row(i);
    std::copy(row, row + t.times, w + t.constants);
    std::copy(params, params + n, w + t.p1);
    bool dead = false;
    if (!narrow_slots(t, w, y, dead)) return clear(dead);
    // Every backward step only intersects; the intersection with the input says so for sure.
    for (std::size_t k = 0; k < n; ++k) {
        if (!t.uses[k]) continue;
        params[k] = intersect(params[k], w[t.p1 + k]);
        if (params[k].empty) return clear(false);
    }
    return false;
}

bool contract_measurement(const program& p, const time_table& table, std::size_t i,
                          const interval& y, interval& p1, interval& p2, workspace& ws,
                          bool certify) {
    const detail::tape& t = p.tape();
    ws.bind(p);
    interval* w = ws.slot_data();
    const interval* row = table.row(i);
    std::copy(row, row + t.times, w + t.constants);
    if (t.parameters > 2) other_parameters(t, w);
    return pass(t, w, y, p1, p2, certify);
}

bool contract_screened(const program& p, const time_table& table, std::size_t i, const interval& y,
                       interval& p1, interval& p2, workspace& ws, bool certify, std::size_t lane) {
    const detail::tape& t = p.tape();
    ws.bind(p);
    interval* w = ws.slot_data();
    const interval* row = table.row(i);
    const detail::block_slots B{ws.block_lo(), ws.block_hi(), ws.block_empty()};
    if (t.scaled_wave) return wave_pass(t, w, row, y, p1, p2, certify, B, lane);
    std::copy(row, row + t.times, w + t.constants);
    return pass(t, w, y, p1, p2, certify, &B, lane);
}

void screen_measurements(const program& p, const time_table& table, const std::uint32_t* rows,
                         std::size_t n, const interval* y, const interval& p1, const interval& p2,
                         workspace& ws, bool certify, screened* state) {
    screen_measurements(p, table, rows, n, y, p1, p2, ws, certify, state,
                        detail::lanes_have_avx2());
}

void screen_measurements(const program& p, const time_table& table, const std::uint32_t* rows,
                         std::size_t n, const interval* y, const interval& p1, const interval& p2,
                         workspace& ws, bool certify, screened* state, bool vector) {
    static_assert(block_size == detail::lanes_per_block);
    if (n == 0) return;
    const detail::tape& t = p.tape();
    ws.bind(p);
    const detail::block_slots B{ws.block_lo(), ws.block_hi(), ws.block_empty()};
    const unsigned char* varies = ws.block_varies();
    // The time values of the rows, copied whole where the rows follow one another.
    bool run = true;
    for (std::size_t k = 1; k < n; ++k) run = run && rows[k] == rows[0] + k;
    for (std::uint32_t v = 0; v < t.times; ++v) {
        const std::size_t at = (t.constants + v) * block_size;
        const double* lo = table.column_lo(v);
        const double* hi = table.column_hi(v);
        const unsigned char* e = table.column_empty(v);
        if (run) {
            std::copy_n(lo + rows[0], n, B.lo + at);
            std::copy_n(hi + rows[0], n, B.hi + at);
            std::copy_n(e + rows[0], n, B.empty + at);
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                B.lo[at + k] = lo[rows[k]];
                B.hi[at + k] = hi[rows[k]];
                B.empty[at + k] = e[rows[k]];
            }
        }
    }
    std::fill_n(state, n, screened::open);
    B.fill(t.p1, n, p1);
    B.fill(t.p2, n, p2);
    // As in the one-at-a-time pass, the parameters beyond p2 are unknown: the whole line.
    for (int i = 2; i < t.parameters; ++i)
        B.fill(t.p1 + static_cast<std::uint32_t>(i), n, guaranteed::whole());
    // A lane whose stage missed y: dead when its certificate holds (made on the scalar slots).
    // In the first stage, a root that no time value reaches (its lanes never differ there) has
    // one certificate for every lane: it is made once, for the first lane that needs it.
    const bool one_bound_root = (varies[t.root] & 1u) == 0;
    interval bound_root;
    bool have_bound_root = false;
    const auto settle = [&](std::size_t k, stage st) {
        const interval& yk = y[rows[k]];
        bool dead = yk.empty;
        if (!dead && certify) {
            const bool shared = st == stage::bound && one_bound_root;
            if (t.scaled_wave && st != stage::bound) {
                dead = intersect(yk, wave_certificate_root(t, ws.slot_data(), table.row(rows[k]),
                                                           p1, p2, st))
                           .empty;
            } else if (!shared || !have_bound_root) {
                interval* w = ws.slot_data();
                const interval* row = table.row(rows[k]);
                std::copy(row, row + t.times, w + t.constants);
                w[t.p1] = p1;
                w[t.p2] = p2;
                if (t.parameters > 2) other_parameters(t, w);
                const interval root = certificate_root(t, w, st);
                if (shared) {
                    bound_root = root;
                    have_bound_root = true;
                }
                dead = intersect(yk, root).empty;
            } else {
                dead = intersect(yk, bound_root).empty;
            }
        }
        state[k] = dead ? screened::dead : screened::empty;
    };
    // The output intervals of the lanes.
    double ylo[block_size], yhi[block_size];
    unsigned char yempty[block_size];
    for (std::size_t k = 0; k < n; ++k) {
        const interval& yk = y[rows[k]];
        ylo[k] = yk.inf;
        yhi[k] = yk.sup;
        yempty[k] = yk.empty ? 1 : 0;
    }
    // intersect(y, root).empty for the open lanes, the lanes' comparisons first without branches.
    const std::size_t root = t.root * block_size;
    std::uint64_t open = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const auto test = [&](stage st) {
        std::uint64_t miss = detail::miss_lanes(ylo, yhi, yempty, B.lo + root, B.hi + root,
                                                B.empty + root, n, vector) &
                             open;
        open &= ~miss;
        while (miss != 0) {
            settle(static_cast<std::size_t>(std::countr_zero(miss)), st);
            miss &= miss - 1;
        }
        return open;
    };
    // A step whose lanes are all alike is made once, from lane 0.
    for (const step& s : t.var_steps) {
        if (is_trig(s)) {
            B.fill(s.out, n, detail::unit_interval);
        } else if ((varies[s.out] & 1u) == 0) {
            B.fill(s.out, n, detail::forward_value(s, B.get(s.a, 0), B.get(s.b, 0)));
        } else {
            detail::forward_lanes(s, B, n, vector);
        }
    }
    if (test(stage::bound) == 0) return;
    for (const step& s : t.var_steps) {
        if (is_trig(s)) {
            if ((varies[s.out] & 2u) == 0) {
                B.fill(s.out, n, detail::centre_value(s.kind, B.get(s.a, 0)));
            } else {
                detail::centre_lanes(s, B, n, vector);
            }
        } else if (s.after_trig) {
            if ((varies[s.out] & 2u) == 0) {
                B.fill(s.out, n, detail::forward_value(s, B.get(s.a, 0), B.get(s.b, 0)));
            } else {
                detail::forward_lanes(s, B, n, vector);
            }
        }
    }
    test(stage::centre);
}

bool screen_has_vector_lanes() {
    return detail::lanes_have_avx2();
}

bool contract_measurement(const program& p, double t, const interval& y, interval& p1, interval& p2,
                          workspace& ws) {
    return contract_measurement(p, interval(t), y, p1, p2, ws);
}

bool contract_measurement(const program& p, const interval& t, const interval& y, interval& p1,
                          interval& p2, workspace& ws) {
    const detail::tape& tape = p.tape();
    ws.bind(p);
    interval* w = ws.slot_data();
    w[tape.constants] = t;
    for (const step& s : tape.time_steps) forward(s, w);
    if (tape.parameters > 2) other_parameters(tape, w);
    return pass(tape, w, y, p1, p2, true);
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

namespace {

// One step of value_bounds: false when the double evaluation could leave the numbers at some
// point of the operands (a square root, a logarithm or a real power reaching a part where it
// is not defined, a division or a negative power by an interval holding 0, or a bound that is
// not finite: a pole, an overflow). The forward steps leave such points out (0 / [-1, 0] is
// [0, 0] there), the doubles do not (0 / 0 is not a number).
bool bounded_step(const step& s, interval* w) {
    const interval& a = w[s.a];
    const interval& b = w[s.b];
    const auto holds_zero = [](const interval& x) { return x.inf <= 0 && 0 <= x.sup; };
    if ((s.kind == op::sqrt && a.inf < 0) || (s.kind == op::log && a.inf <= 0) ||
        (s.kind == op::rpow && a.inf <= 0) || (s.kind == op::div && holds_zero(b)) ||
        (s.kind == op::pow && s.n < 0 && holds_zero(a)))
        return false;
    const interval r = detail::forward_value(s, a, b);
    w[s.out] = r;
    return !r.empty && std::isfinite(r.inf) && std::isfinite(r.sup);
}

}  // namespace

interval value_bounds(const program& p, double p1, double p2, const interval& t, workspace& ws) {
    const detail::tape& tape = p.tape();
    // With more parameters than p1 and p2 the others are unknown: no bounds.
    if (tape.parameters > 2 || t.empty || !std::isfinite(t.inf) || !std::isfinite(t.sup) ||
        !std::isfinite(p1) || !std::isfinite(p2))
        return interval();
    for (const double c : tape.constant_doubles)
        if (!std::isfinite(c)) return interval();
    ws.bind(p);
    interval* w = ws.bounds_data();
    w[tape.constants] = t;
    w[tape.p1] = interval(p1);
    w[tape.p2] = interval(p2);
    for (const step& s : tape.time_steps)
        if (!bounded_step(s, w)) return interval();
    for (const step& s : tape.var_steps)
        if (!bounded_step(s, w)) return interval();
    return w[tape.root];
}

interval value_bounds(const program& p, double p1, double p2, const interval& t) {
    thread_local workspace w;
    return value_bounds(p, p1, p2, t, w);
}

}  // namespace expression

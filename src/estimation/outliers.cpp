#include "estimation/outliers.h"

#include <cstddef>
#include <stdexcept>

#include "estimation/engine.h"
#include "estimation/kernel.h"
#include "estimation/sample_box.h"
#include "expression/expression.h"

namespace {

using estimation_detail::contract_measurement;

// True when some box gives measurement k a non-empty copy; boxes(i, p1, p2) sets box i.
template <model_kind Kind, class Boxes>
bool explained_by(const model_constants& c, std::size_t k, std::size_t count, Boxes&& boxes) {
    for (std::size_t i = 0; i < count; ++i) {
        interval p1, p2;
        boxes(i, p1, p2);
        contract_measurement<Kind>(c.t[k], c.y[k], p1, p2);
        if (!p1.empty && !p2.empty) return true;
    }
    return false;
}

// The same for a typed model, with its own pass (the time values from its table) in the slots of
// the calling thread.
template <class Boxes>
bool explained_by_program(const model_constants& c, std::size_t k, std::size_t count,
                          Boxes&& boxes) {
    thread_local expression::workspace w;
    for (std::size_t i = 0; i < count; ++i) {
        interval p1, p2;
        boxes(i, p1, p2);
        expression::contract_measurement(*c.program, c.table, k, c.y[k], p1, p2, w);
        if (!p1.empty && !p2.empty) return true;
    }
    return false;
}

template <class Boxes>
std::vector<bool> explained(const model_constants& c, std::size_t count, int threads,
                            Boxes&& boxes) {
    if (c.model->kind == model_kind::expression && c.program == nullptr)
        throw std::logic_error("model " + c.model->name + ": no kernel for this model");
    const std::size_t n = c.t.size();
    std::vector<char> flags(n, 0);
    estimation::workers pool(threads);
    pool.for_each(n, 1, [&](std::size_t k) {
        switch (c.model->kind) {
            case model_kind::sine:
                flags[k] = explained_by<model_kind::sine>(c, k, count, boxes);
                return;
            case model_kind::exponential:
                flags[k] = explained_by<model_kind::exponential>(c, k, count, boxes);
                return;
            case model_kind::expression:
                flags[k] = explained_by_program(c, k, count, boxes);
                return;
        }
    });
    return std::vector<bool>(flags.begin(), flags.end());
}

}  // namespace

std::vector<bool> explained_measurements(const model_constants& c, const results::paving& boxes,
                                         int threads) {
    return explained(c, boxes.size(), threads, [&](std::size_t i, interval& p1, interval& p2) {
        p1 = interval(boxes.p1_lo[i], boxes.p1_hi[i]);
        p2 = interval(boxes.p2_lo[i], boxes.p2_hi[i]);
    });
}

std::vector<bool> explained_measurements(const model_constants& c, const results::samples& samples,
                                         const search_domain& domain, int threads) {
    const box searched = domain_box(domain);
    // The box the sampler contracted for the point.
    return explained(c, samples.size(), threads, [&](std::size_t i, interval& p1, interval& p2) {
        box b(2);
        b[1] = interval(samples.p1[i]);
        b[2] = interval(samples.p2[i]);
        const box d = sample_box(b, searched);
        p1 = d[1];
        p2 = d[2];
    });
}

std::vector<bool> explained_measurements(const model_constants& c,
                                         const results::estimation_result& r, int threads) {
    if (r.settings.method == results::method::monte_carlo)
        return explained_measurements(c, r.samples, r.settings.domain, threads);
    return explained_measurements(c, r.boxes, threads);
}

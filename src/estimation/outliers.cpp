/*
 * Decides, measurement by measurement, whether some box of a result leaves it a non-empty copy.
 * The three public overloads reduce a paving, a set of samples or a whole result to a box count
 * and a reader that writes box i; the shared driver checks the model, then spreads the
 * measurements over workers. Each measurement walks the boxes in index order and stops at the
 * first that explains it, so a result without boxes explains nothing.
 */
#include "estimation/outliers.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "estimation/engine.h"
#include "estimation/kernel.h"
#include "estimation/sample_box.h"
#include "expression/expression.h"

namespace {

using estimation_detail::contract_measurement;

// Box i of a result: its `dimension` components in p (boxes(i, p) sets them).
using box_reader = std::function<void(std::size_t, interval*)>;

// True when some box gives measurement k a non-empty copy.
template <model_kind Kind>
bool explained_by(const model_constants& c, std::size_t k, std::size_t count,
                  const box_reader& boxes) {
    for (std::size_t i = 0; i < count; ++i) {
        interval p[2];
        // Read again for every measurement, because the pass below narrows p in place and would
        // otherwise carry one measurement's cut into the next.
        boxes(i, p);
        contract_measurement<Kind>(c.t[k], c.y[k], p[0], p[1]);
        if (!p[0].empty && !p[1].empty) return true;
    }
    return false;
}

// The same for a typed model, with its own pass (the time values from its table) in the slots of
// the calling thread: the two-parameter pass, or the pass over every parameter.
bool explained_by_program(const model_constants& c, std::size_t k, std::size_t count, int dimension,
                          const box_reader& boxes) {
    thread_local expression::workspace w;
    for (std::size_t i = 0; i < count; ++i) {
        interval p[max_parameters];
        boxes(i, p);
        if (dimension > 2) {
            expression::contract_measurement(*c.program, c.table, k, c.y[k], p, w);
        } else {
            expression::contract_measurement(*c.program, c.table, k, c.y[k], p[0], p[1], w);
        }
        if (!p[0].empty && !p[1].empty) return true;
    }
    return false;
}

std::vector<bool> explained(const model_constants& c, std::size_t count, int dimension, int threads,
                            const box_reader& boxes) {
    // Tested before any worker starts, since the expression case dereferences the program.
    if (c.model->kind == model_kind::expression && c.program == nullptr)
        throw std::logic_error("model " + c.model->name + ": no kernel for this model");
    // A reader writes `dimension` components, so above two the program must take exactly that
    // many; a built-in model without a program is refused here, before its two-component array
    // could overflow.
    if (dimension > 2 && (c.program == nullptr || c.program->parameters() != dimension))
        throw std::logic_error("model " + c.model->name + ": not a model of " +
                               std::to_string(dimension) + " parameters");
    const std::size_t n = c.t.size();
    // Bytes rather than vector<bool>, whose packed bits would make workers that write neighbouring
    // flags race; each task writes only the flag of its own k.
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
                flags[k] = explained_by_program(c, k, count, dimension, boxes);
                return;
        }
    });
    return std::vector<bool>(flags.begin(), flags.end());
}

}  // namespace

std::vector<bool> explained_measurements(const model_constants& c, const results::paving& boxes,
                                         int threads) {
    return explained(c, boxes.size(), boxes.dimension, threads, [&](std::size_t i, interval* p) {
        // Axes count from 1 and p from 0, so axis 1 lands in p[0].
        for (int j = 1; j <= boxes.dimension; ++j)
            p[j - 1] = interval(boxes.lo(j)[i], boxes.hi(j)[i]);
    });
}

std::vector<bool> explained_measurements(const model_constants& c, const results::samples& samples,
                                         const search_domain& domain, int threads) {
    const box searched = domain_box(domain);
    // The box the sampler contracted for the point.
    return explained(c, samples.size(), samples.dimension, threads,
                     [&](std::size_t i, interval* p) {
                         box b(samples.dimension);
                         for (int j = 1; j <= samples.dimension; ++j)
                             b[j] = interval(samples.at(j)[i]);
                         // On a side of 40 the margin is 2e-5, so a coordinate of 3 is tested as
                         // about [2.99998, 3.00002].
                         const box d = sample_box(b, searched);
                         for (int j = 1; j <= samples.dimension; ++j) p[j - 1] = d[j];
                     });
}

std::vector<bool> explained_measurements(const model_constants& c,
                                         const results::estimation_result& r, int threads) {
    // A result of any method other than Monte-Carlo is answered from its boxes.
    if (r.settings.method == results::method::monte_carlo)
        return explained_measurements(c, r.samples, r.settings.domain, threads);
    return explained_measurements(c, r.boxes, threads);
}

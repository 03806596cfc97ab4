/*
 * Picks, from the box's dimension, the model's kind and whether a program is present, which output
 * enclosure to use, then lets satisfies_enough count the measurements proven over the whole box
 * and stop once c.k is reached or out of reach.
 */
#include "estimation/inside.h"

#include "interval/outward.h"
#include "model/model.h"

bool proven_inside(const model_constants& c, const box& X) {
    const model_description& model = *c.model;
    if (X.dim() > 2 && c.program != nullptr) {
        // Every parameter of the box in the program's enclosure.
        interval params[max_parameters];
        // Box components count from 1 and params from 0, so X[3] lands in params[2].
        for (int i = 1; i <= X.dim(); ++i) params[i - 1] = X[i];
        // One workspace per thread, kept between calls, so concurrent calls never share it.
        thread_local expression::workspace w;
        const expression::program& p = *c.program;
        // The two intervals passed in are X[1] and X[2], ignored here because params already holds
        // them with the rest.
        return satisfies_enough(c.t, c.y, c.k, X, [&](const interval&, const interval&, double t) {
            return expression::outward_value(p, params, t, w);
        });
    }
    if (model.kind == model_kind::expression && c.program != nullptr) {
        const expression::program& p = *c.program;
        return satisfies_enough(c.t, c.y, c.k, X,
                                [&p](const interval& p1, const interval& p2, double t) {
                                    return expression::outward_value(p, p1, p2, t);
                                });
    }
    return satisfies_enough(c.t, c.y, c.k, X,
                            [&model](const interval& p1, const interval& p2, double t) {
                                return outward_output(model, p1, p2, t);
                            });
}

#include "estimation/inside.h"

#include "expression/model.h"
#include "interval/outward.h"
#include "model/model.h"

bool proven_inside(const model_constants& c, const box& X) {
    const model_description& model = *c.model;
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

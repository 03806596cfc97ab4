#include "model/model.h"

#include <stdexcept>

#include "interval/contractors.h"

namespace {

model_description built_in(model_kind kind, const char* name, double number,
                           model_function function, interval r_domain) {
    model_description d;
    d.kind = kind;
    d.name = name;
    d.number = number;
    d.function = function;
    d.r_domain = r_domain;
    d.data_bitmap = std::string("R_data_") + name + ".bmp";
    return d;
}

}  // namespace

void model_description::contract_function(interval& r, interval& z, int dir) const {
    switch (function) {
        case model_function::sin:
            contract_sin(r, z, dir);
            return;
        case model_function::exp:
            contract_exp(r, z, dir);
            return;
        case model_function::none:
            break;
    }
    throw std::logic_error("model " + name + " has no elementary middle constraint");
}

const model_description& model_a() {
    static const model_description d =
        built_in(model_kind::sine, "a", 1.0, model_function::sin, interval(-1, 1));
    return d;
}

const model_description& model_b() {
    static const model_description d =
        built_in(model_kind::exponential, "b", 2.0, model_function::exp, interval(-1000, 1000));
    return d;
}

const model_description& describe_model(double model) {
    return model == 1.0 ? model_a() : model_b();
}

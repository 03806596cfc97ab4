/*
 * Supplies the model descriptions that the rest of the program reads, and the interval operations
 * that depend on the kind of model. The two built-in descriptions are function-local statics,
 * built on first use and handed out by reference or through non-owning shared pointers. Any other
 * name goes through the expression compiler and yields a description that holds its compiled
 * program. The contractor dispatches on the function field and the enclosure on the kind field, so
 * the two must agree within a description.
 */
#include "model/model.h"

#include <stdexcept>
#include <utility>

#include "interval/contractors.h"
#include "interval/outward.h"

namespace {

model_description built_in(model_kind kind, const char* name, double number,
                           model_function function, interval r_domain) {
    model_description d;
    d.kind = kind;
    d.name = name;
    d.number = number;
    d.function = function;
    d.r_domain = r_domain;
    // The name becomes part of the file name: "a" gives "R_data_a.bmp".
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
        // Typed models carry none, so they leave the switch here and reach the throw.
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
    // The comparison is exact: 1.0 selects model a, while 2.0, 0 or a NaN all select model b.
    return model == 1.0 ? model_a() : model_b();
}

interval outward_output(const model_description& model, const interval& p1, const interval& p2,
                        double t) {
    switch (model.kind) {
        case model_kind::sine:
            // The time enters as an interval built from t alone, and each step uses an outward
            // operation, so the rounding of the inner product is carried into the sine and the
            // final product.
            return outward::mul(p1, outward::sin(outward::mul(p2, interval(t))));
        case model_kind::exponential:
            return outward::mul(p1, outward::exp(outward::mul(p2, interval(t))));
        case model_kind::expression:
            // A missing program must not be dereferenced, so it falls through to the throw below.
            if (model.program) return expression::outward_value(*model.program, p1, p2, t);
            break;
    }
    throw std::logic_error("model " + model.name + ": no outward enclosure for this kind");
}

model_description typed_model(std::shared_ptr<const expression::program> p) {
    model_description d;
    d.kind = model_kind::expression;
    d.name = "custom";
    d.number = 0;
    d.function = model_function::none;
    d.data_bitmap = "R_data_custom.bmp";
    d.program = std::move(p);
    return d;
}

named_model typed_model_of(std::string_view text) {
    expression::compiled c = expression::compile(text);
    // On refusal the model stays null, which makes the result test false, and the compiler's error
    // is passed on.
    if (!c) return {nullptr, std::move(c.error)};
    return {std::make_shared<const model_description>(typed_model(std::move(c.program))), {}};
}

named_model model_named(std::string_view name) {
    // Views of the static descriptions: nothing to delete.
    static const std::shared_ptr<const model_description> a(&model_a(),
                                                            [](const model_description*) {});
    // The empty deleter matters because the pointee is a static object, which must not be deleted
    // when the last pointer goes.
    static const std::shared_ptr<const model_description> b(&model_b(),
                                                            [](const model_description*) {});
    // Names match exactly, so "A" is compiled as an expression.
    if (name == "a") return {a, {}};
    if (name == "b") return {b, {}};
    return typed_model_of(name);
}

// Everything the program knows about a model, in one value: its name, its output for the
// curves, the constraint of its contractor, and its file names. The experiment's `model` value
// (1.0 or 2.0) picks one of the two built-in models through describe_model; every choice that
// depends on the model reads it from here.
//
// A measurement (time centre t, output interval y) constrains the parameters (p1, p2) of a
// built-in model by three elementary constraints: z = t * p2, r = f(z), y = p1 * r, with f the
// model's elementary function and r starting in its domain. The estimation has a hand-written
// kernel for each built-in kind; a model typed by the user (kind `expression`) brings its output
// and its contractor in a compiled expression instead, compiled once and carried with the model
// (model_named).
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "expression/expression.h"
#include "interval/interval.h"

enum class model_kind {
    sine,         // y = p1 sin(p2 t): model a
    exponential,  // y = p1 exp(p2 t): model b
    expression,   // y = an expression of p1, p2 and t typed by the user
};

// The elementary function f of the middle constraint r = f(z).
enum class model_function { none, sin, exp };

struct model_description {
    model_kind kind = model_kind::sine;
    std::string name;   // "a", "b", "custom"
    double number = 0;  // the experiment's `model` value that selects it: 1.0, 2.0
    model_function function = model_function::none;  // f of r = f(z); none for an expression
    interval r_domain;                               // the starting domain of r
    std::string data_bitmap;  // the data plot saved after an estimation: "R_data_a.bmp"
    // The compiled expression of a model of kind `expression`; null for the built-in ones.
    std::shared_ptr<const expression::program> program;

    // y = f(p1, p2, t) in double precision, as the model curves are drawn: p1 * sin(p2 * t)
    // and p1 * exp(p2 * t) for the built-in models.
    double output(double p1, double p2, double t) const {
        switch (kind) {
            case model_kind::sine:
                return p1 * std::sin(p2 * t);
            case model_kind::exponential:
                return p1 * std::exp(p2 * t);
            case model_kind::expression:
                break;
        }
        return program->value(p1, p2, t);
    }

    // The contractor of the middle constraint r = f(z) (contract_sin or contract_exp) in the
    // direction dir. Throws std::logic_error for a model without one (kind `expression`).
    void contract_function(interval& r, interval& z, int dir) const;
};

const model_description& model_a();
const model_description& model_b();
// The built-in model that the experiment's `model` value selects: 1.0 model a, any other b.
const model_description& describe_model(double model);

// The enclosure of the model's output over the box (p1, p2) at t, outward rounded
// (interval/outward.h): p1 * sin(p2 * t), p1 * exp(p2 * t), or a typed model's program
// (expression::outward_value). Throws std::logic_error for a model of kind `expression`
// without a program.
interval outward_output(const model_description& model, const interval& p1, const interval& p2,
                        double t);

// The model y = f(p1, p2, t) of program p: kind expression, name "custom", data plot
// "R_data_custom.bmp". p must not be null.
model_description typed_model(std::shared_ptr<const expression::program> p);

// A model looked up by its name, or the refusal of the expression it names.
struct named_model {
    std::shared_ptr<const model_description> model;  // null when the expression is refused
    expression::refusal error;                       // why, with its column
    explicit operator bool() const { return model != nullptr; }
};
// The models by name, for the command line, a study and the window: "a" and "b" the built-in
// models (shared, never copied), any other name an expression of p1, p2 and t that
// typed_model_of compiles.
named_model model_named(std::string_view name);
// The typed model of an expression (--model, the Custom model dialog), compiled here once; the
// run carries the model and never compiles the text again.
named_model typed_model_of(std::string_view text);

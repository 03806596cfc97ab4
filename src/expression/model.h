// A compiled expression as a model of the estimation: the description that the estimators, the
// curves and the files read, with the output in double precision taken from the program.
#pragma once

#include <memory>

#include "expression/expression.h"
#include "model/model.h"

namespace expression {

// The model y = f(p1, p2, t) of program p: kind expression, name "custom", data plot
// "R_data_custom.bmp". p must not be null.
model_description describe_model(std::shared_ptr<const program> p);

// The program of a model made by describe_model; null for a built-in model.
const program* program_of(const model_description& model);

// The enclosure of the model's output over the box (p1, p2) at t, outward rounded
// (interval/outward.h): p1 * sin(p2 * t), p1 * exp(p2 * t), or a typed model's program
// (outward_value). Throws std::logic_error for a model of kind `expression` made otherwise than
// by describe_model.
interval outward_output(const model_description& model, const interval& p1, const interval& p2,
                        double t);

}  // namespace expression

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

}  // namespace expression

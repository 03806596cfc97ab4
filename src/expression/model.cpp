/*
 * Wraps a compiled program in a file-local model class so that it can travel inside a
 * model_description, and recovers it by a cast when an outward enclosure is needed.
 */
#include "expression/model.h"

#include <stdexcept>
#include <utility>

#include "interval/outward.h"

namespace expression {

namespace {

class program_model final : public model_expression {
  public:
    explicit program_model(std::shared_ptr<const program> p) : program_(std::move(p)) {}
    double output(double p1, double p2, double t) const override {
        // This overload evaluates in a thread_local workspace, so concurrent calls share no
        // scratch slots.
        return program_->value(p1, p2, t);
    }
    const program& compiled() const { return *program_; }

  private:
    // Keeps the program alive for the life of this model; the raw pointer from program_of is valid
    // only that long.
    std::shared_ptr<const program> program_;
};

}  // namespace

model_description describe_model(std::shared_ptr<const program> p) {
    model_description d;
    d.kind = model_kind::expression;
    d.name = "custom";
    d.number = 0;
    d.function = model_function::none;
    d.data_bitmap = "R_data_custom.bmp";
    d.expression = std::make_shared<program_model>(std::move(p));
    return d;
}

const program* program_of(const model_description& model) {
    // The cast gives null both for an empty expression pointer and for another model_expression
    // class.
    const auto* m = dynamic_cast<const program_model*>(model.expression.get());
    return m != nullptr ? &m->compiled() : nullptr;
}

interval outward_output(const model_description& model, const interval& p1, const interval& p2,
                        double t) {
    switch (model.kind) {
        case model_kind::sine:
            return outward::mul(p1, outward::sin(outward::mul(p2, interval(t))));
        case model_kind::exponential:
            return outward::mul(p1, outward::exp(outward::mul(p2, interval(t))));
        case model_kind::expression:
            // A null program leaves the switch and reaches the throw below.
            if (const program* p = program_of(model)) return outward_value(*p, p1, p2, t);
            break;
    }
    throw std::logic_error("model " + model.name + ": no outward enclosure for this kind");
}

}  // namespace expression

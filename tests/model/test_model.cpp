// The model description: which model the experiment's value selects, and what each says.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "interval/contractors.h"
#include "model/model.h"

namespace {

TEST(ModelDescription, TheExperimentsValueSelectsTheModel) {
    EXPECT_EQ(&describe_model(1.0), &model_a());
    for (double other : {2.0, 0.0, -1.0, std::nextafter(1.0, 2.0), std::nan("")})
        EXPECT_EQ(&describe_model(other), &model_b()) << other;
    EXPECT_EQ(&describe_model(model_a().number), &model_a());
    EXPECT_EQ(&describe_model(model_b().number), &model_b());
}

struct built_in_case {
    const model_description& model;
    model_kind kind;
    const char* name;
    const char* data_bitmap;
    interval r_domain;
    double (*f)(double);
    void (*contract)(interval&, interval&, int);
};

// Each built-in model: its names, its output p1 f(p2 t) bit for bit, and its middle contractor.
TEST(ModelDescription, BuiltInModels) {
    const built_in_case cases[] = {
        {model_a(), model_kind::sine, "a", "R_data_a.bmp", interval(-1, 1),
         [](double z) { return std::sin(z); }, contract_sin},
        {model_b(), model_kind::exponential, "b", "R_data_b.bmp", interval(-1000, 1000),
         [](double z) { return std::exp(z); }, contract_exp},
    };
    for (const built_in_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.model.kind, c.kind);
        EXPECT_EQ(c.model.name, c.name);
        EXPECT_EQ(c.model.data_bitmap, c.data_bitmap);
        EXPECT_EQ(c.model.r_domain.inf, c.r_domain.inf);
        EXPECT_EQ(c.model.r_domain.sup, c.r_domain.sup);
        EXPECT_EQ(c.model.program, nullptr);
        for (double p1 : {2.0, -3.5, 0.0}) {
            for (double p2 : {2.0, -0.4, 7.25}) {
                for (double t : {0.02, 3.3, 10.0}) {
                    const double want = p1 * c.f(p2 * t);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.model.output(p1, p2, t)),
                              std::bit_cast<std::uint64_t>(want));
                }
            }
        }
        for (int dir : {1, -1}) {
            interval r1 = c.r_domain, z1(-0.3, 2.9);
            interval r2 = r1, z2 = z1;
            c.model.contract_function(r1, z1, dir);
            c.contract(r2, z2, dir);
            EXPECT_TRUE(r1.inf == r2.inf && r1.sup == r2.sup && r1.empty == r2.empty);
            EXPECT_TRUE(z1.inf == z2.inf && z1.sup == z2.sup && z1.empty == z2.empty);
        }
    }
}

// A model of kind `expression` takes its output from its compiled expression and has no
// elementary middle constraint.
TEST(ModelDescription, ExpressionModelsUseTheirExpression) {
    const model_description d = typed_model(expression::compile("p1*t*t + p2").program);
    EXPECT_EQ(d.kind, model_kind::expression);
    EXPECT_EQ(d.name, "custom");
    EXPECT_EQ(d.data_bitmap, "R_data_custom.bmp");
    EXPECT_EQ(d.output(2, 1, 3), 19.0);
    interval r(-1, 1), z(0, 1);
    EXPECT_THROW(d.contract_function(r, z, 1), std::logic_error);
}

}  // namespace

// One lookup for every caller: "a" and "b" are the built-in models themselves, any other name
// an expression compiled once and carried with its model, a refused one with its column.
TEST(ModelLookup, NamesTheBuiltInModelsAndCompilesTheOthers) {
    EXPECT_EQ(model_named("a").model.get(), &model_a());
    EXPECT_EQ(model_named("b").model.get(), &model_b());
    const named_model typed = model_named("p1*exp(-p2*t)");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed.model->kind, model_kind::expression);
    ASSERT_NE(typed.model->program, nullptr);
    EXPECT_EQ(typed.model->program->text(), "p1*exp(-p2*t)");
    EXPECT_EQ(typed.model->output(2, 0.5, 2), 2 * std::exp(-0.5 * 2));
    for (const char* refused : {"p1*(t", "A", ""}) {
        const named_model m = model_named(refused);
        EXPECT_FALSE(m) << refused;
        EXPECT_FALSE(m.error.what.empty()) << refused;
    }
    EXPECT_EQ(model_named("p1*(t").error.message(), expression::compile("p1*(t").error.message());
    // A typed model is never a built-in one: "a" is not an expression.
    EXPECT_FALSE(typed_model_of("a"));
    EXPECT_TRUE(typed_model_of("p1*t + p2"));
}

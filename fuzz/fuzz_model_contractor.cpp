// The built-in models' contractor (the kernel with its block tests, live sets and relaxed
// sweep) on arbitrary small data sets and boxes. Each measurement's copy must be the literal
// contractors' copy bit for bit; the contracted box must be, coordinate by coordinate, the
// hull of the points covered by at least m - q of those copies' non-empty components (any
// coordinate empty: the box empty); and contracting from a live set twice in a row, as the
// paver does, must pass the checking mode (no left-out measurement with a non-empty copy, the
// same bits as with every measurement); the sampler's test of the box must give the
// contraction's verdict (and for typed models such as p1*sin(p2*t) on the same data), and its
// eight-lane cheap tests the bits of the others. Times, outputs and the box are finite, and so
// are the times' centres.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "estimation/contract_model.h"
#include "estimation/sample_test.h"
#include "estimation/screen.h"
#include "experiment/experiment.h"
#include "expression/expression.h"
#include "fuzz_input.h"
#include "interval/contractors.h"
#include "model/model.h"
#include "support/reference_relaxed.h"
#include "support/same_bits.h"

namespace {

using fuzz::fail;
using fuzz::show;

// A finite value: the input's, or a small one made from its bytes where it is not finite.
double finite(fuzz::input& in) {
    const double v = in.real();
    return std::isfinite(v) ? v : static_cast<double>(in.in_range(-4000, 4000)) / 64.0;
}

bool same_result(const box& a, const box& b) {
    return a.is_empty() ? b.is_empty() : !b.is_empty() && test_support::same_bits(a, b);
}

std::string show_box(const box& b) {
    return b.is_empty() ? std::string("empty") : show(b[1]) + " x " + show(b[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    Experiment e;
    e.model = in.byte() % 2 == 0 ? 1.0 : 2.0;
    const int n = in.in_range(0, 150);
    e.m = n;
    e.q = in.in_range(0, n);
    for (int i = 0; i < n; ++i) {
        // A time whose centre overflows to an infinity makes t * p2 not a number on a box with
        // a zero bound; the measurement reader refuses those, so they are left out here.
        double t = finite(in);
        if (!std::isfinite(center(interval(t))))
            t = static_cast<double>(in.in_range(-4000, 4000)) / 64.0;
        e.T.push_back(interval(t));
        const double a = finite(in), b = in.byte() % 4 == 0 ? a : finite(in);
        e.Y.push_back(interval(a, b));
    }
    box X(2);
    for (int i = 1; i <= 2; ++i) X[i] = interval(finite(in), finite(in));

    const model_constants c = prepare_model(e);
    model_workspace w;
    estimation_detail::prepare_copies(c, w);
    estimation_detail::contract_measurements(c, w, w, X, 0, c.t.size());
    const model_description& model = describe_model(e.model);
    std::vector<interval> first, second;
    for (std::size_t i = 0; i < c.t.size(); ++i) {
        // The literal contractors' pass, as reference::contract_model makes it.
        box a = X;
        double t = center(e.T[i]);  // contract_scale takes it by reference
        interval r = model.r_domain;
        interval z = t * a[2];
        model.contract_function(r, z, 1);
        interval y = e.Y[i];
        contract_mul(y, a[1], r, 1);
        contract_mul(y, a[1], r, -1);
        model.contract_function(r, z, -1);
        contract_scale(z, t, a[2], -1);
        if (!test_support::same_bits(w.p1[i], a[1]) || !test_support::same_bits(w.p2[i], a[2]))
            fail("copy differs from the literal contractors'",
                 std::to_string(i) + ": " + show(w.p1[i]) + show(w.p2[i]) + " want " + show(a[1]) +
                     show(a[2]));
        if (!a[1].empty) first.push_back(a[1]);
        if (!a[2].empty) second.push_back(a[2]);
    }
    box want = X;
    want[1] = reference::covered_hull(X[1], e.m - e.q, first);
    want[2] = reference::covered_hull(X[2], e.m - e.q, second);
    box fast = X;
    contract_model(c, w, fast);
    const bool agree = want.is_empty()
                           ? fast.is_empty()
                           : !fast.is_empty() && fast[1].inf == want[1].inf &&
                                 fast[1].sup == want[1].sup && fast[2].inf == want[2].inf &&
                                 fast[2].sup == want[2].sup;
    if (!agree)
        fail("not the covered hull of the copies", show_box(fast) + " want " + show_box(want));

    const estimation_detail::sample_screen tests = estimation_detail::prepare_sample_screen(c);
    if (estimation_detail::survives(c, tests, w, X) == fast.is_empty())
        fail("the sampler's test differs from the contraction", show_box(fast));
    // The same for typed models of the same data, settled from their passes' first stages:
    // one whose first stage is the same interval about 0 for every measurement, one whose
    // interval is off centre, one whose interval differs with t.
    static const model_description typed[] = {
        typed_model(expression::compile("p1*sin(p2*t)").program),
        typed_model(expression::compile("p1*sin(p2*t) + 0.75").program),
        typed_model(expression::compile("p1*cos(p2*t) - t").program),
    };
    for (const model_description& model : typed) {
        model_constants ct;
        prepare_model(e, model, ct);
        box typed_box = X;
        contract_model(ct, w, typed_box);
        if (estimation_detail::survives(ct, estimation_detail::prepare_sample_screen(ct), w, X) ==
            typed_box.is_empty())
            fail("the sampler's test differs from the typed contraction",
                 model.program->text() + ": " + show_box(typed_box));
    }
    if (!X[1].empty && !X[2].empty && c.ylo.size() == c.t.size()) {
        std::vector<double> t = c.t, lo = c.ylo, hi = c.yhi;
        for (std::vector<double>* v : {&t, &lo, &hi}) v->resize(c.t.size() + 7, 0.0);
        std::vector<unsigned char> four(t.size()), eight(t.size());
        estimation_detail::screen_sine(X[1], X[2], t.data(), lo.data(), hi.data(), c.t.size(),
                                       four.data());
        estimation_detail::screen_sine_avx512(X[1], X[2], t.data(), lo.data(), hi.data(),
                                              c.t.size(), eight.data());
        for (std::size_t i = 0; i < c.t.size(); ++i)
            if (four[i] != eight[i]) fail("eight-lane tests differ", std::to_string(i));
    }

    std::vector<std::uint64_t> live(estimation_detail::live_words(c)), before;
    estimation_detail::all_live(c, live.data());
    box a = X;
    for (int pass = 0; pass < 2 && !a.is_empty(); ++pass) {
        const box argument = a;
        before = live;
        estimation_detail::contract_live(c, w, a, live.data());
        try {
            estimation_detail::check_live(c, w, argument, before.data(), a);
        } catch (const std::logic_error& error) {
            fail("live set", error.what());
        }
        if (pass == 0 && !same_result(a, fast)) fail("live contraction differs from the plain one");
    }
    return 0;
}

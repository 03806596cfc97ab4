// The expression parser on arbitrary text. Besides crashes, undefined behaviour and stack
// exhaustion, it checks that a refusal names a column within the text (or one past its end)
// and that an accepted expression can be evaluated and contracted.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "expression/expression.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const expression::compiled r = expression::compile(text);
    if (!r) {
        if (r.error.what.empty()) fuzz::fail("a refusal without a reason");
        std::size_t characters = 0;
        for (const char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
        if (r.error.column > characters + 1) fuzz::fail("a column past the end", r.error.message());
        if (r.error.column == 0 && !r.error.caret(text).empty())
            fuzz::fail("a caret without a column");
        if (r.error.column > 0 && r.error.caret(text).empty()) fuzz::fail("no caret");
        return 0;
    }
    const expression::program& p = *r.program;
    bool named = false;
    for (int i = 1; i <= max_parameters; ++i) named = named || p.uses(i);
    if (!named) fuzz::fail("accepted without a parameter");
    // The parameters run up to the highest one named, p2 at least.
    if (p.parameters() < 2 || p.parameters() > max_parameters || p.uses_p1() != p.uses(1) ||
        p.uses_p2() != p.uses(2) || (p.parameters() > 2 && !p.uses(p.parameters())))
        fuzz::fail("parameters not those named");
    for (int i = p.parameters() + 1; i <= max_parameters; ++i)
        if (p.uses(i)) fuzz::fail("a parameter named beyond the model's");
    expression::workspace w;
    for (const double t : {0.0, 0.5, 10.0}) {
        const double v = p.value(1.5, -2.25, t, w);
        if (std::isnan(v) != std::isnan(p.value(1.5, -2.25, t)))
            fuzz::fail("two evaluations differ");
        interval p1(-10, 10), p2(-10, 10);
        expression::contract_measurement(p, t, interval(-1, 1), p1, p2, w);
        if (!p1.empty && (p1.inf < -10 || p1.sup > 10)) fuzz::fail("p1 grew", fuzz::show(p1));
        if (!p2.empty && (p2.inf < -10 || p2.sup > 10)) fuzz::fail("p2 grew", fuzz::show(p2));
    }
    return 0;
}

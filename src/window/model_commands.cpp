// The Model menu: the custom model's dialog, its settings and the expression it compiles.
#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

#include "domain/domain.h"
#include "expression/expression.h"
#include "model/model.h"
#include "platform/dialogs.h"
#include "platform/number_input.h"
#include "platform/settings.h"
#include "window/Unit1.h"

namespace {

// Where the last accepted custom model is kept between runs.
const char* const expression_key = "custom_model/expression";
const char* const p1_key = "custom_model/p1";
const char* const p2_key = "custom_model/p2";
const char* const epsilon_key = "custom_model/epsilon";
// SIVIA's box budget (a whole number from 1 to 1e15); none: the default of the memory.
const char* const max_boxes_key = "estimation/max_boxes";

// The expression's refusal with the text and a caret under the column on the lines below.
std::string expression_error(const std::string& text) {
    if (text.find_first_not_of(" \t") == std::string::npos) return "an expression expected";
    const expression::compiled c = expression::compile(text);
    if (c) return {};
    const std::string caret = c.error.caret(text);
    return caret.empty() ? c.error.message() : c.error.message() + "\n" + caret;
}

std::string range_field_error(const char* name, const std::string& text) {
    const auto r = platform::parse_range(text);
    if (!r) return "two numbers low:high expected, as -10:10";
    return range_error(name, r->first, r->second);
}

std::string epsilon_field_error(const std::string& text) {
    const auto e = platform::parse_number(text);
    if (!e) return "a number expected, as 0.04";
    return epsilon_error(*e, 0);
}

// The domain of the dialog's texts (ranges in fields 1 and 2, epsilon in 3), parsed.
std::optional<search_domain> domain_of(const std::vector<std::string>& texts) {
    const auto p1 = platform::parse_range(texts.at(1));
    const auto p2 = platform::parse_range(texts.at(2));
    const auto e = platform::parse_number(texts.at(3));
    if (!p1 || !p2 || !e) return std::nullopt;
    search_domain d;
    d.p1_lo = p1->first;
    d.p1_hi = p1->second;
    d.p2_lo = p2->first;
    d.p2_hi = p2->second;
    d.epsilon = *e;
    return d;
}

}  // namespace

std::string TForm1::set_custom_model(const std::string& text) {
    named_model m = typed_model_of(text);
    if (!m) return m.error.message();
    set_custom_model(text, std::move(m.model));
    return {};
}

void TForm1::set_custom_model(const std::string& text,
                              std::shared_ptr<const model_description> model) {
    custom = std::move(model);
    custom_text = text;
}

void TForm1::CustomModelItemClick(platform::TObject*) {
    platform::fields_request r;
    r.title = "Custom model";
    r.fields = {
        {"y =", custom ? custom_text : "p1*exp(-p2*t) + 0.5", expression_error},
        {"p1 from:to", range_text(domain.p1_lo, domain.p1_hi),
         [](const std::string& t) { return range_field_error("p1", t); }},
        {"p2 from:to", range_text(domain.p2_lo, domain.p2_hi),
         [](const std::string& t) { return range_field_error("p2", t); }},
        {"epsilon", number_text(domain.epsilon), epsilon_field_error},
    };
    r.check_all = [](const std::vector<std::string>& texts) {
        const auto d = domain_of(texts);
        return d ? domain_error(*d) : std::string("the ranges and epsilon are not numbers");
    };
    const auto answer = platform::ask_fields(r);
    if (!answer || !r.acceptable(*answer)) return;
    const auto d = domain_of(*answer);
    if (!d || !set_custom_model(answer->at(0)).empty()) return;
    domain = *d;
    search_base = *d;
    refresh_ranges();
    refresh_status();
    platform::write_setting(expression_key, custom_text);
    platform::write_setting(p1_key, answer->at(1));
    platform::write_setting(p2_key, answer->at(2));
    platform::write_setting(epsilon_key, answer->at(3));
}

void TForm1::restore_custom_model() {
    if (const auto budget = platform::read_setting(max_boxes_key)) {
        std::uint64_t n = 0;
        const char* end = budget->data() + budget->size();
        const auto r = std::from_chars(budget->data(), end, n);
        if (r.ec == std::errc() && r.ptr == end && n >= 1 && n <= 1'000'000'000'000'000)
            estimation.max_boxes = n;
    }
    const auto text = platform::read_setting(expression_key);
    if (text) set_custom_model(*text);
    const auto p1 = platform::read_setting(p1_key);
    const auto p2 = platform::read_setting(p2_key);
    const auto e = platform::read_setting(epsilon_key);
    if (!p1 || !p2 || !e) return;
    const auto d = domain_of({std::string(), *p1, *p2, *e});
    if (d && domain_error(*d).empty()) {
        domain = *d;
        search_base = *d;
    }
    refresh_ranges();
    refresh_status();
}

// The Model menu: the custom model's dialog, its settings and the expression it compiles.
#include <charconv>
#include <cstdint>
#include <string_view>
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
// The range of p<i>: "custom_model/p1" .. "custom_model/p6".
std::string range_key(int i) {
    return "custom_model/" + parameter_name(i);
}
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

// The dialog's fields: the expression, the ranges of p1 .. p6, epsilon.
constexpr std::size_t range_field(int i) {
    return static_cast<std::size_t>(i);
}
constexpr std::size_t epsilon_field = range_field(max_parameters) + 1;

// Whether the text names p<i> as a whole name ("p3" in "p1*exp(-p2*t) + p3", not in
// "p31"), whether or not the rest of it compiles: what the dialog shows a range field for.
bool names_parameter(std::string_view text, int i) {
    const std::string name = parameter_name(i);
    const auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.';
    };
    std::size_t k = 0;
    while (k < text.size()) {
        if (!word(text[k])) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < text.size() && word(text[end])) ++end;
        if (text.substr(k, end - k) == name) return true;
        k = end;
    }
    return false;
}

// The model's parameters are p1 .. p<n>, n the highest one the expression names (2 at least,
// as the built-in models have): a range field for each.
bool range_shown(const std::vector<std::string>& texts, int i) {
    if (i <= 2) return true;
    for (int k = i; k <= max_parameters; ++k)
        if (names_parameter(texts.at(0), k)) return true;
    return false;
}

// The domain of the dialog's texts (the ranges shown, epsilon), parsed: p1 .. p<n>.
std::optional<search_domain> domain_of(const std::vector<std::string>& texts) {
    search_domain d;
    for (int i = 1; i <= max_parameters; ++i) {
        if (!range_shown(texts, i)) continue;
        const auto r = platform::parse_range(texts.at(range_field(i)));
        if (!r) return std::nullopt;
        d.set_range(i, r->first, r->second);
    }
    const auto e = platform::parse_number(texts.at(epsilon_field));
    if (!e) return std::nullopt;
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
    r.fields.emplace_back("y =", custom ? custom_text : "p1*exp(-p2*t) + 0.5", expression_error);
    for (int i = 1; i <= max_parameters; ++i) {
        const std::string name = parameter_name(i);
        // A parameter the domain does not search yet is proposed at the default range.
        const parameter_range range = i <= domain.dimension ? domain.range(i) : parameter_range{};
        r.fields.emplace_back(
            name + " from:to", range_text(range.lo, range.hi),
            [name](const std::string& t) { return range_field_error(name.c_str(), t); },
            [i](const std::vector<std::string>& texts) { return range_shown(texts, i); });
    }
    r.fields.emplace_back("epsilon", number_text(domain.epsilon), epsilon_field_error);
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
    for (int i = 1; i <= max_parameters; ++i)
        if (range_shown(*answer, i))
            platform::write_setting(range_key(i), answer->at(range_field(i)));
    platform::write_setting(epsilon_key, answer->at(epsilon_field));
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
    // The ranges of the parameters the expression names, p1 and p2 always.
    std::vector<std::string> texts(epsilon_field + 1);
    texts[0] = text && custom ? custom_text : std::string();
    for (int i = 1; i <= max_parameters; ++i) {
        if (!range_shown(texts, i)) continue;
        const auto range = platform::read_setting(range_key(i));
        if (!range) return;
        texts[range_field(i)] = *range;
    }
    const auto e = platform::read_setting(epsilon_key);
    if (!e) return;
    texts[epsilon_field] = *e;
    const auto d = domain_of(texts);
    if (d && domain_error(*d).empty()) {
        domain = *d;
        search_base = *d;
    }
    refresh_ranges();
    refresh_status();
}

/*
 * Forwards each dialog request to the matching hook of one shared table, and supplies the answer
 * when that hook is not set. Messages then fall back to standard error, and questions come back as
 * refused or cancelled. The request for several fields also carries its own validation: visibility
 * decides which fields are checked, and the combined check runs only after the single ones pass.
 */
#include "platform/dialogs.h"

#include <algorithm>
#include <iostream>

namespace platform {

bool fields_request::shown(std::size_t i, const std::vector<std::string>& texts) const {
    // An index past the fields counts as hidden, and a field without a rule is visible.
    return i < fields.size() && (!fields[i].shown || fields[i].shown(texts));
}

std::vector<std::string> fields_request::errors(const std::vector<std::string>& texts) const {
    // One slot more than there are fields: with three fields, result[3] holds the error of the
    // combined check.
    std::vector<std::string> result(fields.size() + 1);
    bool each_valid = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A text missing from a short list is checked as an empty string, so texts is not read
        // past its end.
        const std::string text = i < texts.size() ? texts[i] : std::string();
        if (fields[i].check && shown(i, texts)) result[i] = fields[i].check(text);
        // Hidden or unchecked fields keep an empty error, so they don't block the combined check.
        if (!result[i].empty()) each_valid = false;
    }
    if (each_valid && check_all) result.back() = check_all(texts);
    return result;
}

bool fields_request::acceptable(const std::vector<std::string>& texts) const {
    const std::vector<std::string> e = errors(texts);
    // The last slot is tested too, so an error between fields refuses the texts even when each
    // field is valid alone.
    return std::all_of(e.begin(), e.end(), [](const std::string& s) { return s.empty(); });
}

dialog_hooks& dialogs() {
    // Returned by reference, so assigning a hook through this function changes what later requests
    // call.
    static dialog_hooks hooks;
    return hooks;
}

void show_message(message_kind kind, const std::string& title, const std::string& text) {
    if (dialogs().message) {
        dialogs().message(kind, title, text);
        return;
    }
    std::cerr << (title.empty() ? "" : title + ": ") << text << '\n';
}

bool ask_confirmation(const std::string& title, const std::string& question) {
    // Without a hook the answer is no, so an action that needs a yes does not go ahead.
    return dialogs().confirm && dialogs().confirm(title, question);
}

std::optional<std::filesystem::path> ask_open_file(const std::string& title,
                                                   const std::vector<file_filter>& filters,
                                                   const std::filesystem::path& start) {
    if (!dialogs().open_file) return std::nullopt;
    return dialogs().open_file(title, filters, start);
}

std::optional<std::filesystem::path> ask_save_file(const std::string& title,
                                                   const std::vector<file_filter>& filters,
                                                   const std::filesystem::path& proposed) {
    if (!dialogs().save_file) return std::nullopt;
    return dialogs().save_file(title, filters, proposed);
}

std::optional<std::filesystem::path> ask_folder(const std::string& title,
                                                const std::filesystem::path& start) {
    if (!dialogs().folder) return std::nullopt;
    return dialogs().folder(title, start);
}

std::optional<double> ask_number(const number_request& request) {
    if (!dialogs().ask_number) return std::nullopt;
    return dialogs().ask_number(request);
}

std::optional<std::vector<std::string>> ask_fields(const fields_request& request) {
    if (!dialogs().ask_fields) return std::nullopt;
    return dialogs().ask_fields(request);
}

void show_about(const std::string& title, const std::string& text) {
    // Two fallbacks in a row: without an about hook the text becomes an information message, and
    // without a message hook it ends on standard error.
    if (dialogs().about)
        dialogs().about(title, text);
    else
        show_message(message_kind::information, title, text);
}

}  // namespace platform

// The dialogs the window code asks for: messages, file choosers, a number, a few text fields,
// the About box. The window code calls the functions below; what answers them is a table of
// hooks that the binding fills (src/platform/qt: QMessageBox, QFileDialog, QInputDialog) and
// a test replaces with scripted answers. With no hook set, messages go to standard error and
// every question is answered as if the user cancelled it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One entry of a file chooser's type list: "Measurements" with {"*.txt", "*.csv"}.
struct file_filter {
    std::string name;
    std::vector<std::string> patterns;
    bool operator==(const file_filter&) const = default;
};

enum class message_kind { information, warning, error };

struct number_request {
    std::string title;
    std::string label;
    double proposed = 0;
    double min = 0;
    double max = 1e300;
    int decimals = 6;  // digits after the decimal point the field takes
};

// A dialog of labelled one-line text fields, checked as they are typed: each field's error is
// shown under it and OK works only while every check passes.
struct text_field {
    using checker = std::function<std::string(const std::string& text)>;
    using shown_rule = std::function<bool(const std::vector<std::string>& texts)>;

    text_field(std::string label_, std::string text_, checker check_ = {}, shown_rule shown_ = {},
               std::vector<std::string> choices_ = {})
        : label(std::move(label_)),
          text(std::move(text_)),
          check(std::move(check_)),
          shown(std::move(shown_)),
          choices(std::move(choices_)) {}

    std::string label;
    std::string text;  // proposed
    // The error for this text, empty when it is valid; none: always valid.
    checker check;
    // Whether the field is shown for the dialog's texts (a range field while the expression
    // names its parameter); none: always. A hidden field is not checked and keeps its text.
    shown_rule shown;
    // When not empty, the text is one of these, chosen from a list (the proposed one first
    // selected).
    std::vector<std::string> choices;
};

struct fields_request {
    std::string title;
    std::vector<text_field> fields;
    // An error that concerns several fields together (p1 low end above its high end), shown
    // below them; empty when they fit. Called only when every field is valid on its own.
    std::function<std::string(const std::vector<std::string>& texts)> check_all;

    // Whether field i is shown for these texts (one per field).
    bool shown(std::size_t i, const std::vector<std::string>& texts) const;
    // One error per field (empty for a hidden one), then the error of check_all, for these
    // texts (one per field).
    std::vector<std::string> errors(const std::vector<std::string>& texts) const;
    // No error at all: OK may be pressed.
    bool acceptable(const std::vector<std::string>& texts) const;
};

struct dialog_hooks {
    std::function<void(message_kind, const std::string& title, const std::string& text)> message;
    // A yes/no question; true for yes.
    std::function<bool(const std::string& title, const std::string& question)> confirm;
    // The chosen file, or none when cancelled. start: the folder or file shown first.
    std::function<std::optional<std::filesystem::path>(const std::string& title,
                                                       const std::vector<file_filter>& filters,
                                                       const std::filesystem::path& start)>
        open_file;
    // The chosen name, or none; proposed: the name shown first. Replacing an existing file is
    // confirmed by the dialog itself.
    std::function<std::optional<std::filesystem::path>(const std::string& title,
                                                       const std::vector<file_filter>& filters,
                                                       const std::filesystem::path& proposed)>
        save_file;
    // The chosen folder, or none; start: the folder shown first.
    std::function<std::optional<std::filesystem::path>(const std::string& title,
                                                       const std::filesystem::path& start)>
        folder;
    std::function<std::optional<double>(const number_request&)> ask_number;
    // The texts of the fields, in order, when the user pressed OK; none when cancelled.
    std::function<std::optional<std::vector<std::string>>(const fields_request&)> ask_fields;
    std::function<void(const std::string& title, const std::string& text)> about;
};

// The hooks in force (one table for the program).
dialog_hooks& dialogs();

void show_message(message_kind kind, const std::string& title, const std::string& text);
bool ask_confirmation(const std::string& title, const std::string& question);
std::optional<std::filesystem::path> ask_open_file(const std::string& title,
                                                   const std::vector<file_filter>& filters,
                                                   const std::filesystem::path& start = {});
std::optional<std::filesystem::path> ask_save_file(const std::string& title,
                                                   const std::vector<file_filter>& filters,
                                                   const std::filesystem::path& proposed = {});
std::optional<std::filesystem::path> ask_folder(const std::string& title,
                                                const std::filesystem::path& start = {});
std::optional<double> ask_number(const number_request& request);
std::optional<std::vector<std::string>> ask_fields(const fields_request& request);
void show_about(const std::string& title, const std::string& text);

}  // namespace platform

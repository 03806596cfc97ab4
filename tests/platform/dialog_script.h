// A test double for the dialogs of platform/dialogs.h: while it lives, every dialog the code
// opens is recorded and answered from queues the test fills beforehand. A dialog with no
// answer queued fails the test and is cancelled. A fields dialog accepts an answer only when
// the dialog's own checks pass (as its OK button would); otherwise it records the errors and
// is cancelled. A fields dialog's answer and what is recorded of it hold the fields shown only,
// as the user sees them: the answer's texts go to the fields shown once they are typed, the
// hidden ones keep their proposed texts.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform_test {

class dialog_script {
  public:
    struct call {
        // "message", "confirm", "open", "save", "folder", "number", "fields", "about"
        std::string kind;
        std::string title;
        std::string text;  // message, question, number label or About text
        platform::message_kind message = platform::message_kind::information;
        std::vector<platform::file_filter> filters;
        std::filesystem::path start;           // open, folder: start; save: proposed name
        double proposed = 0;                   // number
        std::vector<std::string> field_texts;  // fields: the proposed texts of the shown fields
        std::vector<std::string> labels;       // fields: the labels of the shown fields
        std::vector<std::vector<std::string>> choices;  // fields: the lists of the shown fields
        // fields: the errors of a refused answer, of the fields shown, then check_all's
        std::vector<std::string> errors;
    };

    dialog_script() : saved_(platform::dialogs()) {
        platform::dialog_hooks& d = platform::dialogs();
        d.message = [this](platform::message_kind kind, const std::string& title,
                           const std::string& text) {
            call c = record("message", title, text);
            c.message = kind;
            calls.push_back(c);
        };
        d.confirm = [this](const std::string& title, const std::string& question) {
            calls.push_back(record("confirm", title, question));
            return next(confirms_, "confirm").value_or(false);
        };
        d.open_file = [this](const std::string& title, const std::vector<platform::file_filter>& f,
                             const std::filesystem::path& start) {
            call c = record("open", title, {});
            c.filters = f;
            c.start = start;
            calls.push_back(c);
            return next(files_, "open").value_or(std::nullopt);
        };
        d.save_file = [this](const std::string& title, const std::vector<platform::file_filter>& f,
                             const std::filesystem::path& proposed) {
            call c = record("save", title, {});
            c.filters = f;
            c.start = proposed;
            calls.push_back(c);
            return next(files_, "save").value_or(std::nullopt);
        };
        d.folder = [this](const std::string& title, const std::filesystem::path& start) {
            call c = record("folder", title, {});
            c.start = start;
            calls.push_back(c);
            return next(folders_, "folder").value_or(std::nullopt);
        };
        d.ask_number = [this](const platform::number_request& r) {
            call c = record("number", r.title, r.label);
            c.proposed = r.proposed;
            calls.push_back(c);
            return next(numbers_, "number").value_or(std::nullopt);
        };
        d.ask_fields = [this](const platform::fields_request& r) {
            call c = record("fields", r.title, {});
            std::vector<std::string> proposed;
            for (const platform::text_field& f : r.fields) proposed.push_back(f.text);
            for (std::size_t i = 0; i < r.fields.size(); ++i) {
                if (!r.shown(i, proposed)) continue;
                c.field_texts.push_back(r.fields[i].text);
                c.labels.push_back(r.fields[i].label);
                c.choices.push_back(r.fields[i].choices);
            }
            std::optional<std::vector<std::string>> answer =
                next(fields_, "fields").value_or(std::nullopt);
            if (answer) {
                const std::vector<std::string> texts = typed(r, proposed, *answer);
                if (r.acceptable(texts)) {
                    answer = texts;
                } else {
                    const std::vector<std::string> all = r.errors(texts);
                    for (std::size_t i = 0; i < r.fields.size(); ++i)
                        if (r.shown(i, texts)) c.errors.push_back(all[i]);
                    c.errors.push_back(all.back());
                    answer.reset();
                }
            }
            calls.push_back(c);
            return answer;
        };
        d.about = [this](const std::string& title, const std::string& text) {
            calls.push_back(record("about", title, text));
        };
    }
    ~dialog_script() { platform::dialogs() = saved_; }
    dialog_script(const dialog_script&) = delete;
    dialog_script& operator=(const dialog_script&) = delete;

    // The answers, in the order the dialogs open; none: the user cancels.
    void confirm(bool yes) { confirms_.push_back(yes); }
    void choose_file(std::optional<std::filesystem::path> file) { files_.push_back(file); }
    void choose_folder(std::optional<std::filesystem::path> f) { folders_.push_back(f); }
    void enter_number(std::optional<double> value) { numbers_.push_back(value); }
    void enter_fields(std::optional<std::vector<std::string>> texts) { fields_.push_back(texts); }

    std::vector<call> calls;

  private:
    // Every field's text once `shown` (the texts of the fields shown, in order) is typed: the
    // fields shown depend on the texts, so the answer is laid onto them until that settles.
    static std::vector<std::string> typed(const platform::fields_request& r,
                                          std::vector<std::string> texts,
                                          const std::vector<std::string>& shown) {
        for (std::size_t round = 0; round <= r.fields.size(); ++round) {
            std::vector<std::string> next_texts = texts;
            std::size_t k = 0;
            for (std::size_t i = 0; i < r.fields.size() && k < shown.size(); ++i)
                if (r.shown(i, texts)) next_texts[i] = shown[k++];
            if (next_texts == texts) break;
            texts = next_texts;
        }
        return texts;
    }
    static call record(const char* kind, const std::string& title, const std::string& text) {
        call c;
        c.kind = kind;
        c.title = title;
        c.text = text;
        return c;
    }
    template <class T>
    static std::optional<T> next(std::deque<T>& queue, const char* kind) {
        if (queue.empty()) {
            ADD_FAILURE() << "a " << kind << " dialog opened with no answer scripted";
            return std::nullopt;
        }
        T answer = queue.front();
        queue.pop_front();
        return answer;
    }

    platform::dialog_hooks saved_;
    std::deque<bool> confirms_;
    std::deque<std::optional<std::filesystem::path>> files_;
    std::deque<std::optional<std::filesystem::path>> folders_;
    std::deque<std::optional<double>> numbers_;
    std::deque<std::optional<std::vector<std::string>>> fields_;
};

}  // namespace platform_test

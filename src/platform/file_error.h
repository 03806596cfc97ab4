// The error raised when an output file cannot be written: it names the file and the system's
// reason, for the window's message box and the command-line tool's stderr.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// text with its control characters written as escapes (\n, \t, \x1b ...): a name or text
// echoed in a message can neither break a one-line message, nor cut it (a NUL), nor send
// terminal sequences.
std::string printable(const std::string& text);

class file_error : public std::runtime_error {
  public:
    file_error(const std::string& file, const std::string& reason)
        : std::runtime_error(message(file, reason)), file_(file) {}
    const std::string& file() const { return file_; }
    // The failures this error stands for, one file each: itself, or those of a file_errors.
    virtual std::vector<file_error> each() const { return {*this}; }

  private:
    static std::string message(const std::string& file, const std::string& reason) {
        std::string text = "cannot write \"";
        text.append(file).append("\": ").append(reason);
        return text;
    }
    std::string file_;
};

// The reason for errno value e, as the system words it.
std::string system_reason(int e);

// Several files that could not be written, one file_error each, raised together by a handler
// that ran its remaining steps first. It is itself a file_error naming the first file, its
// text listing every failure one per line, so that a message box shows them all.
class file_errors : public file_error {
  public:
    explicit file_errors(std::vector<file_error> errors);
    const std::vector<file_error>& all() const { return errors_; }
    std::vector<file_error> each() const override { return errors_; }

  private:
    std::vector<file_error> errors_;
};

// e's text with, when a regular file of that name is there (a failed replacement leaves the
// old file whole), a note that it is from an earlier run.
file_error with_earlier_note(const file_error& e);

// Failures that a handler reports only after its remaining steps have run. Each is added
// with_earlier_note.
class deferred_errors {
  public:
    // Adds e, or each failure of e when it is a file_errors.
    void add(const file_error& e);
    bool empty() const { return errors_.empty(); }
    const std::vector<file_error>& all() const { return errors_; }
    // Throws the collected failures as one file_errors, if any.
    void raise() const;

  private:
    std::vector<file_error> errors_;
};

}  // namespace platform

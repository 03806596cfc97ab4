// The error raised when an output file cannot be written: it names the file and the system's
// reason, for the window's message box and the command-line tool's stderr.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class file_error : public std::runtime_error {
  public:
    file_error(const std::string& file, const std::string& reason)
        : std::runtime_error(message(file, reason)), file_(file) {}
    const std::string& file() const { return file_; }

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

// Failures that a handler reports only after its remaining steps have run.
class deferred_errors {
  public:
    void add(const file_error& e) { errors_.push_back(e); }
    bool empty() const { return errors_.empty(); }
    const std::vector<file_error>& all() const { return errors_; }
    // Throws the collected failures (one file_error, its text listing every one), if any.
    void raise() const;

  private:
    std::vector<file_error> errors_;
};

}  // namespace platform

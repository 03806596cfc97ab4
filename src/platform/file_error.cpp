#include "platform/file_error.h"

#include <system_error>
#include <utility>

namespace platform {

std::string system_reason(int e) {
    return std::generic_category().message(e);
}

namespace {

// The text after "cannot write "<file>": " of the first error, then every other error's text,
// one per line.
std::string joined_reason(const std::vector<file_error>& errors) {
    if (errors.empty()) return {};
    const file_error& first = errors.front();
    const std::string prefix = file_error(first.file(), "").what();
    std::string reason = std::string(first.what()).substr(prefix.size());
    for (std::size_t i = 1; i < errors.size(); ++i) {
        reason += '\n';
        reason += errors[i].what();
    }
    return reason;
}

}  // namespace

file_errors::file_errors(std::vector<file_error> errors)
    : file_error(errors.empty() ? std::string() : errors.front().file(), joined_reason(errors)),
      errors_(std::move(errors)) {}

void deferred_errors::add(const file_error& e) {
    if (const auto* list = dynamic_cast<const file_errors*>(&e)) {
        errors_.insert(errors_.end(), list->all().begin(), list->all().end());
    } else {
        errors_.push_back(e);
    }
}

void deferred_errors::raise() const {
    if (!errors_.empty()) throw file_errors(errors_);
}

}  // namespace platform

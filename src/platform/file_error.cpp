#include "platform/file_error.h"

#include <system_error>

namespace platform {

std::string system_reason(int e) {
    return std::generic_category().message(e);
}

void deferred_errors::raise() const {
    if (errors_.empty()) return;
    if (errors_.size() == 1) throw errors_.front();
    // One error for the caller to show, naming the first file, its text listing every failure
    // one per line.
    const file_error& first = errors_.front();
    const std::string prefix = file_error(first.file(), "").what();
    std::string reason = std::string(first.what()).substr(prefix.size());
    for (std::size_t i = 1; i < errors_.size(); ++i) {
        reason += '\n';
        reason += errors_[i].what();
    }
    throw file_error(first.file(), reason);
}

}  // namespace platform

/*
 * Each call goes to its hook when that is set, otherwise to a map in memory; the two hooks are
 * tested separately, so set both or neither, or values written will not be the ones read back.
 */
#include "platform/settings.h"

#include <map>

namespace platform {

namespace {
std::map<std::string, std::string>& memory() {
    static std::map<std::string, std::string> values;
    return values;
}
}  // namespace

settings_hooks& settings() {
    static settings_hooks hooks;
    return hooks;
}

std::optional<std::string> read_setting(const std::string& key) {
    if (settings().read) return settings().read(key);
    const auto it = memory().find(key);
    if (it == memory().end()) return std::nullopt;
    return it->second;
}

void write_setting(const std::string& key, const std::string& value) {
    if (settings().write)
        settings().write(key, value);
    else
        memory()[key] = value;
}

void clear_memory_settings() {
    memory().clear();
}

}  // namespace platform

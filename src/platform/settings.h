// Values kept between runs of the program (the recent files, the last custom model), by key.
// The binding stores them where the desktop keeps a program's settings (QSettings); without a
// binding, and in tests, they live in memory for the run.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

struct settings_hooks {
    std::function<std::optional<std::string>(const std::string& key)> read;
    std::function<void(const std::string& key, const std::string& value)> write;
};

// The hooks in force; empty hooks: the in-memory store.
settings_hooks& settings();

// The value stored under key, or none.
std::optional<std::string> read_setting(const std::string& key);
void write_setting(const std::string& key, const std::string& value);
// Forgets the in-memory values (tests start from none).
void clear_memory_settings();

}  // namespace platform

// Test support: a locale whose decimal separator is a comma, and scoped environment changes.
//
// Test machines often have only the C locale installed, so the German locale is compiled once
// per test program into a temporary folder with localedef and reached through LOCPATH. When the
// machine has no localedef or no locale sources, comma_locale_dir() is empty and the tests that
// need it skip.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace test_support {

inline constexpr const char* comma_locale_name = "de_DE.UTF-8";

class comma_locale_folder {
  public:
    comma_locale_folder() {
        dir_ = std::filesystem::temp_directory_path() /
               ("morvelle-locale-" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" +
                                (dir_ / comma_locale_name).string() + "' >/dev/null 2>&1";
        (void)std::system(cmd.c_str());
        if (!std::filesystem::exists(dir_ / comma_locale_name / "LC_NUMERIC", ec)) {
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }
    ~comma_locale_folder() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

// The folder to put in LOCPATH for comma_locale_name; empty when it could not be built.
inline const std::filesystem::path& comma_locale_dir() {
    static const comma_locale_folder folder;
    return folder.dir();
}

// Calls f with the leak checker looking away: glibc's newlocale does not free its copy of
// LOCPATH, which only the tests set.
template <class F>
auto without_leak_check(F&& f) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler no_leak_check;
#endif
    return f();
}

// Sets (or, with nullopt, unsets) one environment variable for the scope.
class scoped_env {
  public:
    scoped_env(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~scoped_env() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace test_support

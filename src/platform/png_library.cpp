#include "platform/png_library.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// The library's name with its interface version, as the program would link it.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "the library name below names libpng 1.6");
constexpr const char* library = "libpng16.so.16";

std::runtime_error not_loaded(const std::string& what) {
    const char* why = ::dlerror();
    return std::runtime_error("PNG encoding failed: " + what + (why != nullptr ? ": " : "") +
                              (why != nullptr ? why : ""));
}

png_write_to_memory_function load() {
    // Kept for the life of the process, as a linked library is.
    void* lib = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) throw not_loaded(std::string("cannot load ") + library);
    void* p = ::dlsym(lib, "png_image_write_to_memory");
    if (p == nullptr) throw not_loaded(std::string("no png_image_write_to_memory in ") + library);
    // The bytes of the pointer that dlsym returns are the function's address.
    png_write_to_memory_function f = nullptr;
    static_assert(sizeof f == sizeof p);
    std::memcpy(&f, &p, sizeof f);
    return f;
}

}  // namespace

png_write_to_memory_function png_write_to_memory() {
    static const png_write_to_memory_function function = load();
    return function;
}

}  // namespace platform

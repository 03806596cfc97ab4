#include "figures/cairo_functions.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace figures {

namespace {

// The library's name with its interface version, as the program would link it.
constexpr const char* library = "libcairo.so.2";

std::runtime_error not_loaded(const std::string& what) {
    const char* why = ::dlerror();
    return std::runtime_error("cannot draw the figure: " + what + (why != nullptr ? ": " : "") +
                              (why != nullptr ? why : ""));
}

// Looks name up in lib and stores it in f (a function pointer); the bytes of the pointer that
// dlsym returns are the function's address.
template <class F>
void look_up(void* lib, const char* name, F& f) {
    void* p = ::dlsym(lib, name);
    if (p == nullptr) throw not_loaded(std::string("no ") + name + " in " + library);
    static_assert(sizeof f == sizeof p);
    std::memcpy(&f, &p, sizeof f);
}

cairo_functions load() {
    // Kept for the life of the process, as a linked library is.
    void* lib = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) throw not_loaded(std::string("cannot load ") + library);
    cairo_functions f;
#define MORVELLE_CAIRO_LOOK_UP(name) look_up(lib, "cairo_" #name, f.name);
    MORVELLE_CAIRO_FUNCTIONS(MORVELLE_CAIRO_LOOK_UP)
#undef MORVELLE_CAIRO_LOOK_UP
    return f;
}

}  // namespace

const cairo_functions& cairo() {
    static const cairo_functions functions = load();
    return functions;
}

}  // namespace figures

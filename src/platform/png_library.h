// libpng's one function that the program encodes PNG files with, looked up in the system's
// libpng when the first PNG is encoded: a run that writes none starts without libpng and the
// zlib that it brings.
#pragma once

#include <png.h>

namespace platform {

using png_write_to_memory_function = decltype(&::png_image_write_to_memory);

// png_image_write_to_memory, loaded at the first call. Throws std::runtime_error "PNG encoding
// failed: ..." when the library or the function cannot be found (and tries again at the next
// call).
png_write_to_memory_function png_write_to_memory();

}  // namespace platform

// Whole-file output of the study commands.
#pragma once

#include <filesystem>
#include <string>

namespace study {

// Replaces path whole: the text goes to a temporary file in the same folder, synced, which then
// takes the name; on failure the previous file is left as it was. Throws platform::file_error.
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace study

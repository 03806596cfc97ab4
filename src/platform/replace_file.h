// Replacing a file whole: every file the program writes goes through here, so that no reader,
// and no interruption or power cut, ever meets a half-written file under the final name.
//
// The bytes go to a fresh temporary file in the file's folder, named
// ".<name>.<process id>.<call number>.tmp" (created exclusively, so two threads or two processes
// writing the same file never share one). On commit the temporary is synced to the disk, takes
// the final name by rename, and the folder is synced, so that after a crash the name holds
// either the old file or the new one, complete. Every failure removes the temporary and leaves
// the old file as it was.
//
// Symbolic links are followed: when the name is a link (or a chain of links), the file it
// points to is the one replaced, through a temporary in that file's folder, and the link stays.
// This is what a plain write through the name does, so a link the user set up (into another
// folder, or to /dev/null for a report nobody reads) keeps working for every file, and the
// program never silently turns the user's link into a file of its own. A dangling link creates
// its target.
//
// A name held by something other than a regular file (a folder, a device, a pipe), after the
// links, is written in place as a plain write would: a folder is refused (EISDIR), a device
// takes the bytes.
//
// A file replaced keeps its mode, and its owner and group where the process may set them. A
// file that a plain write could not open (no write permission, immutable) is refused with
// that write's reason.
//
// Errors are file_error naming the file as the caller gave it and the system's reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

struct stat;

namespace platform {

// Replaces the file at path whole with bytes. Throws file_error.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

class deferred_errors;
class file_replacement;

// Replaces each file whole with its bytes, as replace_file one file after the other would (the
// files take their names in this order), in less time: their bytes are synced to the disk at
// the same time, and each folder once, after the last of its files is in place. Every file is
// tried; the failures are added to `failures` in the files' order.
struct file_bytes {
    std::filesystem::path path;
    std::string_view bytes;
};
void replace_files(const std::vector<file_bytes>& files, deferred_errors& failures);

// Commits files already written (each still open, or failed) as replace_files does. A null
// entry is skipped.
void commit_together(std::span<file_replacement* const> files, deferred_errors& failures);
// The same with a slot per file for its failure: a file whose slot is set already is skipped.
void commit_each(std::span<file_replacement* const> files,
                 std::vector<std::optional<file_error>>& errors);

// The bytes of an encoded image, for file_bytes.
inline std::string_view bytes_of(const std::vector<std::uint8_t>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

// The streaming form, for files written piece by piece:
//
//     file_replacement f(dir / "results.txt");
//     f.write(header);
//     for (...) f.write(line);
//     f.commit();  // or f.abandon(), or let it go out of scope
//
// Nothing reaches the final name before commit; an object destroyed without commit (a run
// stopped, an exception) removes its temporary.
class file_replacement {
  public:
    // Creates the temporary. Throws file_error.
    explicit file_replacement(const std::filesystem::path& path);
    ~file_replacement();
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    // Appends bytes (buffered). Throws file_error; the temporary is then removed, and later
    // writes and the commit throw the same error.
    void write(std::string_view bytes);
    // Syncs the bytes written so far to the disk, as commit would (which then has nothing left
    // to sync unless more is written). Throws file_error as write does.
    void sync();
    // Syncs the bytes written, puts the file in place and syncs the folder. Throws file_error;
    // the temporary is then removed and the old file stays (only a failed sync of the folder
    // is reported with the new file already in place). A second commit does nothing; writing
    // or committing after abandon() is a logic_error.
    void commit();
    // Removes the temporary; the old file stays. Does nothing once committed or abandoned.
    void abandon() noexcept;

    // The file the bytes go to until commit: the temporary (or the name itself when written
    // in place). A stream of the caller's own may write there instead of write(), when it is
    // closed before commit; the two must not be mixed.
    const std::filesystem::path& writing_path() const { return writing_; }
    // The name as the caller gave it, as errors name it.
    const std::string& name() const { return name_; }
    // The file replaced, its links followed.
    const std::filesystem::path& final_path() const { return final_; }

  private:
    friend void commit_each(std::span<file_replacement* const>,
                            std::vector<std::optional<file_error>>&);
    enum class state { open, committed, abandoned };
    // commit without the folder's sync; returns true when the folder is to be synced.
    bool put_in_place();
    void check_open() const;
    [[noreturn]] void fail(int err);
    void flush_buffer();
    void keep_owner_and_mode(const struct stat& old);

    std::string name_;
    std::filesystem::path final_;    // the file replaced, links followed
    std::filesystem::path writing_;  // the temporary, or final_ when written in place
    int fd_ = -1;
    bool in_place_ = false;
    state state_ = state::open;
    int error_ = 0;        // the errno of the failure that abandoned the file
    bool synced_ = false;  // nothing written since sync()
    std::string buffer_;
};

}  // namespace platform

#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/file_error.h"

namespace platform {

namespace {

// Bytes collected by write() before they go to the file.
constexpr std::size_t buffer_size = 64 * 1024;
// Links followed before giving up, as the system does.
constexpr int max_links = 40;
// The part of the final name kept in the temporary's, so that the temporary's name stays
// within the system's limit of 255 bytes.
constexpr std::size_t max_stem = 200;

// Writes all of data to fd; 0 or the errno of the failure.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// The file that path names once every symbolic link in its last component is followed; 0 or
// an errno. A name that does not exist (or cannot be looked at) is its own target: creating
// the temporary then fails with the system's reason.
int follow_links(const std::filesystem::path& path, std::filesystem::path& target) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (links == max_links) return ELOOP;
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec) return ec.value();
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

// Syncs the folder's entries (the rename just made) to the disk. A folder that cannot be
// opened for reading, or a file system that cannot sync folders, is left as it is: the rename
// has been made and the data are on the disk.
int sync_folder(const std::filesystem::path& folder) {
    const char* name = folder.empty() ? "." : folder.c_str();
    const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int err = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return err == EINVAL ? 0 : err;
}

}  // namespace

void replace_file(const std::filesystem::path& path, std::string_view bytes) {
    file_replacement file(path);
    file.write(bytes);
    file.commit();
}

// Commits files[i] unless errors[i] is set already (or the entry is null): the syncs at the same
// time, each on a thread of its own but the first (a file synced since its last write needs
// none); then in place in the files' order; then each folder synced once. errors[i] receives
// file i's failure.
void commit_each(std::span<file_replacement* const> files,
                 std::vector<std::optional<file_error>>& errors) {
    const std::size_t n = files.size();
    const auto attempt = [&](std::size_t i, auto&& step) {
        if (files[i] == nullptr || errors[i]) return;
        try {
            step(*files[i]);
        } catch (const file_error& e) {
            errors[i] = e;
        }
    };
    {
        const auto to_sync = [&](std::size_t i) {
            return files[i] != nullptr && !errors[i] && !files[i]->synced_;
        };
        std::vector<std::jthread> syncing;
        std::size_t here = n;  // the one synced on this thread
        for (std::size_t i = 0; i < n; ++i) {
            if (!to_sync(i)) continue;
            if (here == n) {
                here = i;
                continue;
            }
            const auto sync = [&, i] { attempt(i, [](file_replacement& f) { f.sync(); }); };
            // Without a thread (the system has none to give) the file is synced here.
            try {
                syncing.emplace_back(sync);
            } catch (const std::system_error&) {
                sync();
            }
        }
        if (here < n) attempt(here, [](file_replacement& f) { f.sync(); });
    }
    std::vector<char> unsynced_folder(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        attempt(i, [&](file_replacement& f) { unsynced_folder[i] = f.put_in_place() ? 1 : 0; });
    for (std::size_t i = 0; i < n; ++i) {
        if (unsynced_folder[i] == 0) continue;
        const std::filesystem::path folder = files[i]->final_path().parent_path();
        const int err = sync_folder(folder);
        for (std::size_t j = i; j < n; ++j) {
            if (unsynced_folder[j] == 0 || files[j]->final_path().parent_path() != folder) continue;
            unsynced_folder[j] = 0;
            if (err != 0) errors[j] = file_error(files[j]->name(), system_reason(err));
        }
    }
}

void replace_files(const std::vector<file_bytes>& files, deferred_errors& failures) {
    std::vector<std::optional<file_replacement>> open(files.size());
    std::vector<file_replacement*> written(files.size(), nullptr);
    std::vector<std::optional<file_error>> errors(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            open[i].emplace(files[i].path);
            written[i] = &*open[i];
            open[i]->write(files[i].bytes);
        } catch (const file_error& e) {
            errors[i] = e;
        }
    }
    commit_each(written, errors);
    for (const std::optional<file_error>& e : errors)
        if (e) failures.add(*e);
}

void commit_together(std::span<file_replacement* const> files, deferred_errors& failures) {
    std::vector<std::optional<file_error>> errors(files.size());
    commit_each(files, errors);
    for (const std::optional<file_error>& e : errors)
        if (e) failures.add(*e);
}

file_replacement::file_replacement(const std::filesystem::path& path) : name_(path.string()) {
    if (path.empty()) throw file_error(name_, system_reason(ENOENT));
    if (!path.has_filename()) throw file_error(name_, system_reason(EISDIR));
    if (const int err = follow_links(path, final_); err != 0)
        throw file_error(name_, system_reason(err));

    struct stat st {};
    const bool exists = ::stat(final_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        in_place_ = true;
        writing_ = final_;
        fd_ = ::open(final_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw file_error(name_, system_reason(errno));
        return;
    }

    // A file that a plain write could not open is refused as that write would be (a file
    // without write permission, an immutable one); opening it changes nothing in it.
    if (exists) {
        const int probe = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) throw file_error(name_, system_reason(errno));
        ::close(probe);
    }

    static std::atomic<unsigned long> calls{0};
    const std::string stem = "." + final_.filename().string().substr(0, max_stem) + "." +
                             std::to_string(::getpid()) + ".";
    const std::filesystem::path folder = final_.parent_path();
    // A name left by an earlier process with the same id is skipped.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        writing_ = folder / (stem + std::to_string(calls++) + ".tmp");
        fd_ = ::open(writing_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw file_error(name_, system_reason(errno));
    if (exists) keep_owner_and_mode(st);
    buffer_.reserve(buffer_size);
}

void file_replacement::keep_owner_and_mode(const struct stat& old) {
    // The owner and group where the process may set them (the group alone, when it is one of
    // the user's), then the mode, before any byte is written: a private file stays private.
    bool same_owner = old.st_uid == ::geteuid();
    if (::fchown(fd_, old.st_uid, old.st_gid) == 0) {
        same_owner = true;
    } else {
        (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    }
    // The set-user and set-group bits only on a file of the same owner.
    const mode_t mode = old.st_mode & (same_owner ? 07777 : 01777);
    (void)::fchmod(fd_, mode);
}

file_replacement::~file_replacement() {
    abandon();
}

void file_replacement::write(std::string_view bytes) {
    check_open();
    if (!bytes.empty()) synced_ = false;
    if (buffer_.size() + bytes.size() <= buffer_size) {
        buffer_.append(bytes);
        return;
    }
    flush_buffer();
    if (bytes.size() < buffer_size) {
        buffer_.append(bytes);
    } else if (const int err = write_all(fd_, bytes.data(), bytes.size()); err != 0) {
        fail(err);
    }
}

void file_replacement::flush_buffer() {
    const int err = write_all(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (err != 0) fail(err);
}

void file_replacement::sync() {
    check_open();
    flush_buffer();
    // A device written in place has nothing to sync, and may refuse to.
    if (!in_place_ && ::fsync(fd_) != 0) fail(errno);
    synced_ = true;
}

bool file_replacement::put_in_place() {
    if (state_ == state::committed) return false;
    check_open();
    if (!synced_) sync();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (!in_place_ && std::rename(writing_.c_str(), final_.c_str()) != 0) fail(errno);
    state_ = state::committed;
    return !in_place_;
}

void file_replacement::commit() {
    if (!put_in_place()) return;
    if (const int err = sync_folder(final_.parent_path()); err != 0)
        throw file_error(name_, system_reason(err));
}

void file_replacement::abandon() noexcept {
    if (state_ != state::open) return;
    state_ = state::abandoned;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!in_place_) ::unlink(writing_.c_str());
    buffer_.clear();
}

void file_replacement::check_open() const {
    if (error_ != 0) throw file_error(name_, system_reason(error_));
    if (state_ != state::open)
        throw std::logic_error("file_replacement: \"" + name_ + "\" is closed");
}

void file_replacement::fail(int err) {
    abandon();
    error_ = err;
    throw file_error(name_, system_reason(err));
}

}  // namespace platform

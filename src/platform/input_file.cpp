/*
 * Feeds an istream from a file descriptor through one fixed buffer. The constructor opens the
 * file, underflow refills the buffer when the stream has used it up, and the destructor closes the
 * descriptor. Both waits look at the stop flag only after a signal has interrupted them.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

input_file::input_file(const std::filesystem::path& path, const std::atomic<bool>* stop)
    : std::istream(nullptr) {
    buffer_.name = path.string();
    buffer_.stop = stop;
    while ((buffer_.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR)
        if (stop != nullptr && stop->load()) throw read_interrupted(buffer_.name);
    if (buffer_.fd < 0) buffer_.error = errno;
    // rdbuf() clears the stream state, so failbit must be set after it. Until here the null buffer
    // keeps badbit set, and exceptions() would throw at once.
    rdbuf(&buffer_);
    if (buffer_.fd < 0) setstate(std::ios::failbit);
    // What the buffer throws reaches the caller instead of only setting badbit.
    exceptions(std::ios::badbit);
}

input_file::~input_file() {
    if (buffer_.fd >= 0) ::close(buffer_.fd);
}

input_file::fd_buffer::int_type input_file::fd_buffer::underflow() {
    if (fd < 0) return traits_type::eof();
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0) {
            setg(bytes, bytes, bytes + n);
            return traits_type::to_int_type(bytes[0]);
        }
        if (n == 0) return traits_type::eof();
        if (errno != EINTR) {
            error = errno;
            throw std::ios_base::failure("cannot read \"" + name + "\"");
        }
        if (stop != nullptr && stop->load()) throw read_interrupted(name);
    }
}

}  // namespace platform

// A file read as a stream through the system's read(), for files that may be pipes or FIFOs: a
// read that a signal interrupts (a silent writer, Ctrl-C) ends the reading when the caller's
// stop flag is set, instead of waiting on as std::ifstream does.
#pragma once

#include <atomic>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace platform {

// The reading was stopped by the stop flag.
class read_interrupted : public std::runtime_error {
  public:
    explicit read_interrupted(const std::string& file)
        : std::runtime_error("\"" + file + "\": reading interrupted") {}
};

class input_file : public std::istream {
  public:
    // Opens path for reading. Check is_open(); error() is the errno of a failure. Opening a FIFO
    // waits for its writer, and throws read_interrupted when stop is set during the wait. A
    // read that fails throws std::ios_base::failure, one stopped read_interrupted.
    explicit input_file(const std::filesystem::path& path, const std::atomic<bool>* stop = nullptr);
    ~input_file() override;
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    bool is_open() const { return buffer_.fd >= 0; }
    int error() const { return buffer_.error; }

  private:
    struct fd_buffer : std::streambuf {
        std::string name;
        const std::atomic<bool>* stop = nullptr;
        int fd = -1;
        int error = 0;
        char bytes[65536];
        int_type underflow() override;
    };
    fd_buffer buffer_;
};

}  // namespace platform

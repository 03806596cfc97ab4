#include "experiment/experiment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

#include "platform/file_error.h"
#include "platform/float_to_str.h"
#include "platform/random.h"

namespace {

// Writes all of text to fd; 0 or the errno of the failure.
int write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Opens, writes and closes path in place; 0 or the errno of the failure.
int write_in_place(const std::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = write_all(fd, text);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// Replaces the file at path whole with text, so that no reader (and no interruption) ever
// meets a half-written file under the final name: the bytes go to a fresh temporary file in
// the same folder, which then takes the name. A symbolic link is followed (the link stays);
// a name held by something other than a regular file (a folder, a device) is opened in place,
// so that it fails or takes the bytes as it would for a plain write. Like the bitmaps and
// "info.txt", a read-only file in a writable folder is replaced. Returns 0 or an errno.
int replace_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (ec) return write_in_place(path, text);  // a dangling link: written through
        target = resolved;
    }
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return write_in_place(target, text);

    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = target.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                         std::to_string(counter++) + ".tmp");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return errno;
    int err = write_all(fd, text);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

// A uniform draw in [0, 1], both ends possible.
double uniform_draw(platform::rand_generator& g) {
    return g.next() / 32767.0;
}

// Truncation toward zero, saturated at the ends of int so that no slider value is undefined.
int truncate_to_int(double v) {
    if (!(v > static_cast<double>(std::numeric_limits<int>::min()))) {
        return std::isnan(v) ? 0 : std::numeric_limits<int>::min();
    }
    if (!(v < static_cast<double>(std::numeric_limits<int>::max()))) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(v);
}

// The C library's "%g" at its default precision, independent of every locale.
void append_g(std::string& out, double v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, res.ptr);
}

}  // namespace

void Experiment::refresh_settings(int q_position, int a_position, int b_position) {
    m = 500;
    q = truncate_to_int(q_position * 0.01 * m);
    prob_a = a_position * 0.01;
    prob_b = b_position * 0.01;
    y_err = 0.1;
    dt = 0.02;
}

void Experiment::generate_data() {
    generate_data(platform::shared_rand(), platform::shared_normal());
}

void Experiment::generate_data(platform::rand_generator& uniform,
                               platform::normal_generator& normal) {
    T.clear();
    Y.clear();
    if (m > 0) {
        T.reserve(static_cast<std::size_t>(m));
        Y.reserve(static_cast<std::size_t>(m));
    }
    for (int k = 1; k <= m; ++k) {
        const double t = k * dt;
        const interval Tk = interval(t) + interval(-0.0001, 0.0001);
        const double u = uniform_draw(uniform);
        const double e = (uniform_draw(uniform) - 0.5) * y_err;
        double y;
        if (u < prob_a) {
            y = 2 * std::sin(2 * t) + e;
        } else if (u < prob_a + prob_b) {
            y = 4 * std::exp(-0.4 * t) + e;
        } else {
            y = normal.next(2, 3);
        }
        const interval Yk = interval(y) + interval(-y_err, y_err);
        T.push_back(Tk);
        Y.push_back(Yk);
    }
}

std::string data_file_text(const std::vector<interval>& T, const std::vector<interval>& Y) {
    std::string text = "Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])\n";
    for (std::size_t k = 0; k < T.size() && k < Y.size(); ++k) {
        append_g(text, Inf(T[k]));
        text += "  ";
        append_g(text, Sup(T[k]));
        text += "  ";
        append_g(text, Inf(Y[k]));
        text += "  ";
        append_g(text, Sup(Y[k]));
        text += '\n';
    }
    return text;
}

void Experiment::write_data_file(const std::filesystem::path& dir) const {
    const std::string text = data_file_text(T, Y);
    const std::filesystem::path path = dir / "data.txt";
    const int err = replace_file(path, text);
    if (err != 0) throw platform::file_error(path.string(), platform::system_reason(err));
}

double approx_erf(double x) {
    const double pi = 3.141592653589793;
    const double c = x * x;
    const double A = (pi - 4) * 3 * (pi - 4);
    const double B = 2 * pi * (pi - 4) - (pi - 3) * 8 * c;
    const double e = std::exp(c * (A / B - 1));
    const double r = std::sqrt(1 - e);
    return x >= 0 ? r : -r;
}

double prior_feasible_probability(int n, double p, int q) {
    if (p == 0 || p == 1) return p;
    const long long two_n = 2LL * n;
    const double numerator = n * (1 - p) - q;
    const double root = std::sqrt(two_n * p * (1 - p));
    const double x = numerator / root;
    return 1 - (1 + approx_erf(x)) * 0.5;
}

std::string report_text(const Experiment& e, char decimal_separator) {
    const char* const sep = " \r\n ";
    auto integer = [](int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%i", v);
        return std::string(buf);
    };
    auto real = [decimal_separator](double v) {
        return platform::FloatToStr(v, decimal_separator);
    };
    std::string r;
    r += "m = " + integer(e.m) + sep;
    r += "q = " + integer(e.q) + sep;
    r += "Prior feasible probability for model a = " + real(e.prior_a) + sep;
    r += "Prior feasible probability for model b = " + real(e.prior_b) + sep;
    r += "prob_a = " + real(e.prob_a) + sep;
    r += "prob_b = " + real(e.prob_b) + sep;
    return r;
}

/*
 * Holds the report stream that successive runs share and turns its failures into exceptions. A
 * failed open is not thrown at once: it is recorded in the returned report_file, and closing,
 * which needs that same record, throws it.
 */
#include "estimation/report.h"

#include <cerrno>
#include <locale>

#include "estimation/Main.h"
#include "platform/file_error.h"

const double epsilon = 0.04;
int N_bissect = 0;
std::ofstream info_stream;

namespace estimation_detail {

report_file open_report(const std::filesystem::path& dir) {
    report_file f;
    const std::filesystem::path path =
        dir.empty() ? std::filesystem::path("info.txt") : dir / "info.txt";
    f.name = path.string();
    if (info_stream.is_open()) info_stream.close();
    info_stream.clear();
    info_stream.imbue(std::locale::classic());
    errno = 0;
    info_stream.open(path, std::ios::out | std::ios::trunc);
    f.opened = info_stream.is_open();
    // An open can fail without setting errno; EACCES then stands in, so that the error still has a
    // reason.
    if (!f.opened) f.open_errno = errno != 0 ? errno : EACCES;
    // Stays failed when the open failed, so these writes and all later ones are dropped.
    info_stream << "D\xE9"
                   "but\n\n";
    return f;
}

void close_report(const report_file& f) {
    if (!f.opened) {
        info_stream.clear();
        throw platform::file_error(f.name, platform::system_reason(f.open_errno));
    }
    errno = 0;
    info_stream.close();
    // Saved before a later call can change errno. The test below also catches writes that failed
    // earlier, where errno may be 0 and EIO is reported.
    const int e = errno;
    if (info_stream.fail()) {
        info_stream.clear();
        throw platform::file_error(f.name, platform::system_reason(e != 0 ? e : EIO));
    }
}

box domain_box(const Experiment& e) {
    box b(2);
    b[1] = interval(e.p1_min, e.p1_max);
    b[2] = interval(e.p2_min, e.p2_max);
    return b;
}

}  // namespace estimation_detail

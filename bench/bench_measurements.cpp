// Reading a measurement file: a 1,000,000-line CSV of four columns (times and outputs written
// with six significant digits, as a logger or the program's own data file gives them), read
// from the file through the reader's fixed buffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "measurements/measurements.h"

namespace {

void append_number(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

// The file, written once per program run and removed at exit.
class csv_file {
  public:
    csv_file() {
        path_ = std::filesystem::temp_directory_path() /
                ("morvelle-bench-" + std::to_string(::getpid()) + ".csv");
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> noise(-0.05, 0.05);
        std::string text = "t_lo,t_hi,y_lo,y_hi\n";
        for (int k = 1; k <= 1000000; ++k) {
            const double t = k * 0.001 + noise(gen);
            const double y = 2 * std::sin(2 * t) + noise(gen);
            append_number(text, t - 0.0001);
            text += ',';
            append_number(text, t + 0.0001);
            text += ',';
            append_number(text, y - 0.1);
            text += ',';
            append_number(text, y + 0.1);
            text += '\n';
        }
        size_ = text.size();
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~csv_file() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::size_t size() const { return size_; }

  private:
    std::filesystem::path path_;
    std::size_t size_ = 0;
};

void BM_ReadCsvMillionLines(benchmark::State& state) {
    static const csv_file file;
    for (auto _ : state) {
        measurements::data_set d = measurements::read_file(file.path());
        benchmark::DoNotOptimize(d.T.data());
        if (d.size() != 1000000) state.SkipWithError("wrong number of measurements");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ReadCsvMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace

// The results readers on arbitrary bytes: the lines that --resume keeps and the rows of
// study-report. The first byte picks the study's job count. Refusals are resume_error and
// std::runtime_error with the name in their message; anything else thrown is a finding. The
// bytes kept by --resume are whole lines of the input, no more than the jobs; the rows read
// are sound and make a table and the figure's series.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "study/report.h"
#include "study/results.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::fail;
    fuzz::input in(data, size);
    const std::uint64_t job_count = 1 + in.byte() % 16;
    const std::size_t skip = size < 1 ? size : 1;
    const std::string text(reinterpret_cast<const char*>(data) + skip, size - skip);

    std::uint64_t keep = 0;
    std::uint64_t lines = 0;
    bool resumable = true;
    try {
        std::istringstream stream(text);
        lines = study::resumable_lines(stream, job_count, "r", keep);
    } catch (const study::resume_error& e) {
        resumable = false;
        if (std::string(e.what()).find("\"r\"") == std::string::npos)
            fail("resume refusal without the name", e.what());
    }
    if (resumable) {
        if (lines > job_count) fail("more lines kept than jobs");
        if (keep > text.size() || (keep > 0 && text[keep - 1] != '\n'))
            fail("kept bytes are not whole lines");
    }

    std::string warning;
    try {
        std::istringstream stream(text);
        const auto rows = study::read_report(stream, "r", &warning);
        for (const study::report_row& r : rows)
            if (r.q < 0 || r.q > (r.count ? 10'000'000 : 100) || r.not_empty > r.data_sets)
                fail("unsound row");
        (void)study::report_csv(rows);
        (void)study::report_series(rows);
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        if (message.rfind("r line ", 0) != 0 && message != "cannot read r")
            fail("report refusal without the line", message);
    }
    return 0;
}

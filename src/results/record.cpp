#include "results/record.h"

#include <stdexcept>
#include <utility>

namespace results {

std::uint64_t run_record::explained_count() const {
    std::uint64_t n = 0;
    for (const bool e : explained) n += e ? 1 : 0;
    return n;
}

run_record record_of(estimation_result r, double seconds) {
    run_record record;
    record.result = std::move(r);
    record.seconds = seconds;
    try {
        record.summary = summarize(record.result);
    } catch (const std::invalid_argument& e) {
        record.summary = results::summary{};
        record.summary_error = e.what();
    }
    return record;
}

}  // namespace results

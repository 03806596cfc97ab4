/*
 * Assembles the record of a finished run and sums up its set. A set that summarize rejects gives
 * an empty summary and a message, so the record is still built.
 */
#include "results/record.h"

#include <stdexcept>
#include <utility>

namespace results {

std::uint64_t run_record::explained_count() const {
    std::uint64_t n = 0;
    for (const bool e : explained) n += e ? 1 : 0;
    return n;
}

namespace {

template <class Set>
summary_outcome outcome_of(const Set& set) {
    summary_outcome made;
    try {
        // Only std::invalid_argument becomes a message; other exceptions, such as a failed
        // allocation, reach the caller.
        made.summary = summarize(set);
    } catch (const std::invalid_argument& e) {
        made.summary = results::summary{};
        made.error = e.what();
    }
    return made;
}

}  // namespace

summary_outcome summary_of(const estimation_result& r) {
    return outcome_of(r);
}

summary_outcome summary_of(const paving& boxes) {
    return outcome_of(boxes);
}

run_record record_of(estimation_result r, double seconds) {
    // Made in its own statement because r is moved from next; within one call the order of
    // evaluating the arguments is unspecified.
    summary_outcome made = summary_of(r);
    return record_of(std::move(r), seconds, std::move(made));
}

run_record record_of(estimation_result r, double seconds, summary_outcome made) {
    run_record record;
    record.result = std::move(r);
    record.seconds = seconds;
    record.summary = std::move(made.summary);
    record.summary_error = std::move(made.error);
    return record;
}

}  // namespace results

// The study file reader on arbitrary bytes. A study read is sound: its canonical text reads
// back to the same study, its job count is within max_jobs, its first and last jobs are in
// range, and its domain and epsilon pass the command line's rule. A refusal is a study_error
// whose message is one line of printable text; anything else thrown is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/domain.h"
#include "fuzz_input.h"
#include "study/study.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::fail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    study::definition d;
    try {
        d = study::parse_study(text);
    } catch (const study::study_error& e) {
        const std::string message = e.what();
        if (message.empty()) fail("empty refusal");
        for (const char c : message) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f) fail("control character in the refusal", message);
        }
        return 0;
    }
    const std::uint64_t jobs = d.job_count();
    if (jobs == 0 || jobs > study::max_jobs) fail("job count", std::to_string(jobs));
    for (const std::uint64_t i : {std::uint64_t{0}, jobs - 1}) {
        const study::job j = study::job_at(d, i);
        if (j.q_position < 0 || j.q_position > 100) fail("q out of range");
        if (j.data_set >= d.data_sets()) fail("data set out of range");
    }
    search_domain p = d.domain.value_or(search_domain{});
    p.epsilon = d.epsilon.value_or(0.04);
    const std::string rule = domain_error(p);
    if (!rule.empty()) fail("domain accepted against the rule", rule);
    const std::string canonical = study::canonical_json(d);
    try {
        if (study::canonical_json(study::parse_study(canonical)) != canonical)
            fail("canonical text does not read back to itself", canonical);
    } catch (const study::study_error& e) {
        fail("canonical text refused", std::string(e.what()) + " | " + canonical);
    }
    return 0;
}

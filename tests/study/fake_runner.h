// A stand-in for the estimation: counts that depend on the job's settings only, a cost that
// varies from job to job (so that jobs finish out of order), a model "fail" that throws and a
// model "slow" that takes 20 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "study/results.h"
#include "study/seeding.h"

namespace study_test {

inline std::uint64_t job_hash(const study::job& j) {
    std::uint64_t h = study::splitmix64_mix(j.data_set + 1);
    for (const char c : std::string(j.model) + "/" + std::string(j.method)) {
        h = study::splitmix64_mix(h ^ static_cast<unsigned char>(c));
    }
    return study::splitmix64_mix(h ^ static_cast<std::uint64_t>(j.q_position));
}

inline study::result fake_run(const study::job& j) {
    if (j.model == "fail") throw std::runtime_error("the model \"fail\" fails");
    const std::uint64_t h = job_hash(j);
    std::this_thread::sleep_for(j.model == "slow" ? std::chrono::microseconds(20000)
                                                  : std::chrono::microseconds(h % 300));
    study::result r;
    r.m = 500;
    r.cuts = static_cast<std::int64_t>(h % 1000);
    r.boxes = 2 * r.cuts + 1;
    r.retained = j.q_position >= 70 ? static_cast<std::int64_t>(h % 50) : 0;
    r.area = static_cast<double>(r.retained) / 3.0;
    return r;
}

}  // namespace study_test

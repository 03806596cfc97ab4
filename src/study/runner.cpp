#include "study/runner.h"

#include <stdexcept>

namespace study {

job_runner estimation_runner(const definition&) {
    return [](const job&) -> result {
        throw std::runtime_error("this build cannot estimate study jobs yet");
    };
}

}  // namespace study

// The command-line parser on arbitrary argument lists (the input split at zero bytes). A line
// is either accepted, with every setting inside its range, or refused with a usage_error whose
// message is one non-empty line; any other exception is a fault. Nothing touches the files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "batch/cli.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::fail;
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) args.clear();
    try {
        const batch::options o = batch::parse_arguments(args);
        for (int p : {o.q_position, o.a_position, o.b_position})
            if (p < 0 || p > 100) fail("position out of range");
        if (o.a_position + o.b_position > 100) fail("probability positions above 100");
        if (o.outliers && (*o.outliers < 0 || *o.outliers > 10'000'000))
            fail("outlier count out of range");
        if (o.threads < 0 || o.threads > 1024) fail("threads out of range");
        if (o.actions.empty()) fail("no action");
        for (batch::action a : o.actions)
            if (std::string(batch::action_name(a)) == "?") fail("unnamed action");
    } catch (const batch::usage_error& e) {
        const std::string message = e.what();
        if (message.empty()) fail("empty message");
        if (message.find('\n') != std::string::npos || message.find('\r') != std::string::npos)
            fail("message of more than one line", message);
    } catch (const std::exception& e) {
        fail("unexpected exception", e.what());
    }
    return 0;
}

#include "batch/cli.h"

#include <unistd.h>

#include <system_error>

namespace batch {
namespace {

// A whole number from lo to hi (0 <= lo <= hi <= 9999) in decimal digits, with an optional
// sign and leading zeros of any length, so that a huge value is reported as out of range, not
// as garbage.
int parse_whole(const std::string& option, const std::string& text, int lo, int hi) {
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
    const std::string accepted =
        option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (text.empty()) throw usage_error(option + ": empty value; " + accepted);
    const bool signed_text = text[0] == '-' || text[0] == '+';
    const std::size_t start = signed_text ? 1 : 0;
    bool digits_only = start < text.size();
    for (std::size_t i = start; i < text.size(); ++i)
        digits_only &= text[i] >= '0' && text[i] <= '9';
    if (!digits_only)
        throw usage_error(option + ": \"" + text + "\" is not a whole number; " + accepted);
    const std::size_t first = text.find_first_not_of('0', start);
    const std::string digits = first == std::string::npos ? "0" : text.substr(first);
    const int value = digits.size() > 4 ? -1 : std::stoi(digits);
    if ((text[0] == '-' && value != 0) || value < lo || value > hi)
        throw usage_error(option + ": " + text + " is outside " + range + "; " + accepted);
    return value;
}

int parse_position(const std::string& option, const std::string& text) {
    return parse_whole(option, text, 0, 100);
}

action parse_action(const std::string& word) {
    if (word == "generate") return action::generate;
    if (word == "estimate-a") return action::estimate_a;
    if (word == "estimate-b") return action::estimate_b;
    if (word == "report") return action::report;
    throw usage_error("unknown action \"" + word +
                      "\"; the actions are generate, estimate-a, estimate-b and report");
}

}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

const char* action_name(action a) {
    switch (a) {
        case action::generate:
            return "generate";
        case action::estimate_a:
            return "estimate-a";
        case action::estimate_b:
            return "estimate-b";
        case action::report:
            return "report";
    }
    return "?";
}

options parse_arguments(const std::vector<std::string>& args) {
    options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            o.actions.push_back(parse_action(arg));
            continue;
        }
        std::string name = arg;
        std::string value;
        bool has_value = false;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        const bool takes_value = name == "--q" || name == "--prob-a" || name == "--prob-b" ||
                                 name == "--method" || name == "--dir" || name == "--threads";
        if (takes_value && !has_value) {
            if (i + 1 >= args.size()) throw usage_error(name + ": missing value");
            value = args[++i];
        } else if (!takes_value && has_value) {
            throw usage_error(name + " takes no value");
        }
        if (name == "--q") {
            o.q_position = parse_position(name, value);
        } else if (name == "--prob-a") {
            o.a_position = parse_position(name, value);
        } else if (name == "--prob-b") {
            o.b_position = parse_position(name, value);
        } else if (name == "--method") {
            if (value == "sivia") {
                o.estimator = method::sivia;
            } else if (value == "monte-carlo") {
                o.estimator = method::monte_carlo;
            } else {
                throw usage_error("--method: \"" + value +
                                  "\" is not a method; the methods are sivia and monte-carlo");
            }
        } else if (name == "--dir") {
            if (value.empty()) throw usage_error("--dir: empty value; --dir takes a folder");
            o.dir = value;
        } else if (name == "--threads") {
            o.threads = parse_whole(name, value, 1, 1024);
        } else if (name == "--json") {
            o.json = true;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--help") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else {
            throw usage_error("unknown option \"" + name + "\"; see --help");
        }
    }
    if (o.a_position + o.b_position > 100) {
        throw usage_error("--prob-a plus --prob-b is " +
                          std::to_string(o.a_position + o.b_position) +
                          "; the two positions may sum to at most 100");
    }
    if (o.actions.empty()) o.actions.push_back(action::estimate_a);
    return o;
}

void check_output_dir(const std::filesystem::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    const auto status = std::filesystem::status(dir, ec);
    if (!std::filesystem::exists(status)) return;  // created later
    if (!std::filesystem::is_directory(status))
        throw usage_error("--dir: \"" + dir.string() + "\" exists but is not a folder");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        throw usage_error("--dir: \"" + dir.string() + "\" is not a writable folder");
}

std::string usage_text() {
    return R"(Usage: morvelle-batch [options] [ACTION...]
Runs the window's actions without a display, writing the same files.

Actions (run in order, like clicks in one run of the window; default: estimate-a):
  generate      "Generate Data": data.txt and R_data_0.bmp
  estimate-a    "Estimation model A": info.txt, Rsivia.bmp, R_data_a.bmp
  estimate-b    "Estimation model B": info.txt, Rsivia.bmp, R_data_b.bmp
  report        print the feasibility report for the current sliders

Options:
  --q N         outlier slider position, 0..100 (default 70: q = 350)
  --prob-a N    model A slider position, 0..100 (default 20)
  --prob-b N    model B slider position, 0..100 (default 20)
  --method M    sivia | monte-carlo (default sivia)
  --dir DIR     folder for the output files (default: current folder; created if missing)
  --threads N   worker threads (default: all cores; 1 runs serially; same files either way)
  --json        one JSON object per estimation on stdout instead of the text summary
  --quiet       no progress display
  --help        this text
  --version     the version

Exit status: 0 done, 1 a file could not be written, 2 bad command line, 130 interrupted.
)";
}

}  // namespace batch

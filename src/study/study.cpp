/*
 * Turns the JSON text of a study into a definition, and a definition back into a canonical text, a
 * hash and numbered jobs. load_study reads the file and hands its text to parse_study, which
 * builds the document through checked_builder and then reads it key by key into the definition. A
 * refusal at any of these steps is a study_error, usually led by the path of the offending value,
 * such as "data.files[2]". study_hash is taken over canonical_json, and job_at decodes a job
 * number into one choice on each axis, so both depend on the order of the lists kept in the
 * definition.
 */
#include "study/study.h"

#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "domain/domain.h"
#include "platform/file_error.h"
#include "platform/input_file.h"

namespace study {

// Messages quote keys, tokens and paths from the input, so all of them go through
// platform::printable at this one place.
study_error::study_error(const std::string& message)
    : std::runtime_error(platform::printable(message)) {}

namespace {

using json = nlohmann::json;

// An empty path stands for the document as a whole and gives a message without a prefix. Being
// noreturn, it lets whole() end in a refusal without a return value.
[[noreturn]] void refuse(const std::string& path, const std::string& what) {
    throw study_error(path.empty() ? what : path + ": " + what);
}

std::string member(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

std::string element(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// The wording completes "... expected, not". The default covers the signed, unsigned and floating
// number types, which a user need not tell apart.
const char* type_name(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "true or false";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "an object";
        default:
            return "a number";
    }
}

// Checks the kind of value and refuses keys outside the list, so a misspelt optional key is an
// error and not silently a default. Whether required keys are present is left to the caller.
void expect_object(const json& v, const std::string& path,
                   std::initializer_list<const char*> keys) {
    if (!v.is_object()) refuse(path.empty() ? "study" : path, "an object expected");
    for (const auto& [key, value] : v.items()) {
        bool known = false;
        for (const char* k : keys) known = known || key == k;
        if (!known) refuse(member(path, key), "unknown key");
    }
}

const json& expect_list(const json& v, const std::string& path) {
    if (!v.is_array()) refuse(path, std::string("a list expected, not ") + type_name(v));
    if (v.empty()) refuse(path, "an empty list; at least one entry expected");
    return v;
}

// A JSON integer in [lo, hi]; 20.0 is not a whole number here.
std::int64_t whole(const json& v, const std::string& path, std::int64_t lo, std::int64_t hi,
                   const std::string& expected) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // The parser stores integers without a minus sign as unsigned. The upper bound is compared
        // as unsigned first, because 18446744073709551615 cast to a signed value would be -1. This
        // relies on hi not being negative.
        if (u <= static_cast<std::uint64_t>(hi) && static_cast<std::int64_t>(u) >= lo) {
            return static_cast<std::int64_t>(u);
        }
    } else if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i >= lo && i <= hi) return i;
    }
    refuse(path, expected + " expected");
}

int slider(const json& v, const std::string& path) {
    return static_cast<int>(whole(v, path, 0, 100, "a whole number from 0 to 100"));
}

double finite(const json& v, const std::string& path) {
    if (!v.is_number()) refuse(path, std::string("a number expected, not ") + type_name(v));
    const double d = v.get<double>();
    if (!std::isfinite(d)) refuse(path, "a finite number expected");
    return d;
}

bool flag(const json& v, const std::string& path) {
    if (!v.is_boolean()) refuse(path, std::string("true or false expected, not ") + type_name(v));
    return v.get<bool>();
}

std::string text(const json& v, const std::string& path) {
    if (!v.is_string()) refuse(path, std::string("a string expected, not ") + type_name(v));
    std::string s = v.get<std::string>();
    if (s.empty()) refuse(path, "an empty string");
    return s;
}

void read_data(const json& v, definition& d) {
    expect_object(v, "data", {"generated", "files"});
    // Equal answers mean both keys or neither, so one comparison refuses the two cases.
    if (v.contains("generated") == v.contains("files")) {
        refuse("data", "exactly one of \"generated\" and \"files\" expected");
    }
    if (v.contains("generated")) {
        const json& g = v["generated"];
        const std::string path = "data.generated";
        expect_object(g, path, {"prob_a", "prob_b", "replicates"});
        for (const char* key : {"prob_a", "prob_b", "replicates"}) {
            if (!g.contains(key)) refuse(member(path, key), "missing");
        }
        generated_data gen;
        gen.prob_a = slider(g["prob_a"], member(path, "prob_a"));
        gen.prob_b = slider(g["prob_b"], member(path, "prob_b"));
        // Each slider is within 0 to 100 by itself, so only their sum is left to check; 60 and 40
        // pass, 60 and 41 are refused at prob_b.
        if (gen.prob_a + gen.prob_b > 100) {
            refuse(member(path, "prob_b"), "prob_a + prob_b at most 100 expected");
        }
        gen.replicates = static_cast<std::uint64_t>(
            whole(g["replicates"], member(path, "replicates"), 1,
                  static_cast<std::int64_t>(max_jobs), "a whole number from 1 to 10000000"));
        d.generated = gen;
    } else {
        const json& files = expect_list(v["files"], "data.files");
        for (std::size_t i = 0; i < files.size(); ++i) {
            d.files.push_back(text(files[i], element("data.files", i)));
        }
    }
}

// The q axis: "q" of slider positions 0..100, or "outliers" of counts 0..most.
void read_q(const json& v, definition& d, const std::string& key, int most) {
    const std::string range = "a whole number from 0 to " + std::to_string(most);
    const auto value = [&](const json& x, const std::string& path) {
        return static_cast<int>(whole(x, path, 0, most, range));
    };
    if (v.is_object()) {
        expect_object(v, key, {"from", "to", "step"});
        for (const char* k : {"from", "to"}) {
            if (!v.contains(k)) refuse(member(key, k), "missing");
        }
        const int from = value(v["from"], key + ".from");
        const int to = value(v["to"], key + ".to");
        // A step of 0 would never end the loop below, hence the lower bound of 1.
        const int step =
            v.contains("step")
                ? static_cast<int>(whole(v["step"], key + ".step", 1, most,
                                         "a whole number from 1 to " + std::to_string(most)))
                : 1;
        if (to < from) refuse(key + ".to", "at least " + key + ".from expected (an empty range)");
        // The end is included only when a step lands on it: from 10 to 50 by 15 gives 10, 25, 40.
        // Bounds and step are at most 10000000 here, so p cannot overflow an int. The range is
        // stored expanded, and the rest of the program sees a plain list.
        for (int p = from; p <= to; p += step) d.q.push_back(p);
        return;
    }
    if (!v.is_array())
        refuse(key,
               std::string("a list or {\"from\", \"to\", \"step\"} expected, not ") + type_name(v));
    expect_list(v, key);
    // The order given is kept and repeated values are not merged; each entry becomes a position of
    // its own on the q axis and so has its own jobs.
    for (std::size_t i = 0; i < v.size(); ++i) d.q.push_back(value(v[i], element(key, i)));
}

void read_domain(const json& v, definition& d) {
    expect_object(v, "domain", {"p1", "p2", "p3", "p4", "p5", "p6"});
    search_domain box;
    for (int i = 1; i <= max_parameters; ++i) {
        const std::string name = parameter_name(i);
        const char* key = name.c_str();
        const std::string path = member("domain", key);
        if (!v.contains(key)) {
            // Giving a domain at all means giving both p1 and p2; neither falls back to its
            // default range on its own.
            if (i <= 2) refuse(path, "missing");
            continue;  // p3 .. p6 are for typed models that name them
        }
        const json& range = v[key];
        if (!range.is_array() || range.size() != 2) refuse(path, "a list [low, high] expected");
        const double lo = finite(range[0], element(path, 0));
        const double hi = finite(range[1], element(path, 1));
        // The command line's rule for --p1 and --p2, in its words.
        const std::string error = range_error(key, lo, hi);
        if (!error.empty()) refuse(path, error);
        box.set_range(i, lo, hi);
    }
    d.domain = box;
}

// Builds the document as nlohmann's own builder does, following the path of each value, so
// that a key given twice and a number beyond the doubles are refused with their path, and a
// syntax error is described in this program's words.
class checked_builder {
  public:
    // The source is kept as a view for describing syntax errors, so the text must outlive the
    // builder. The false asks the inner builder not to throw; refusals are reported by returning
    // false with refusal_ set.
    checked_builder(json& root, std::string_view source) : dom_(root, false), source_(source) {}

    const std::string& refusal() const { return refusal_; }

    bool null() { return value(dom_.null()); }
    bool boolean(bool b) { return value(dom_.boolean(b)); }
    bool number_integer(json::number_integer_t n) { return value(dom_.number_integer(n)); }
    bool number_unsigned(json::number_unsigned_t n) { return value(dom_.number_unsigned(n)); }
    bool number_float(json::number_float_t x, const json::string_t& text) {
        // A number that is not 0 but rounds to it: closer to 0 than the doubles reach.
        if (x == 0 && text.find_first_of("123456789") < text.find_first_of("eE")) {
            const std::string path = value_path();
            refusal_ = (path.empty() ? std::string("study") : path) + ": " + shown(text) +
                       " is closer to 0 than double precision numbers reach; write 0";
            return false;
        }
        return value(dom_.number_float(x, text));
    }
    bool string(json::string_t& text) { return value(dom_.string(text)); }
    bool binary(json::binary_t& b) { return value(dom_.binary(b)); }
    bool start_object(std::size_t n) {
        // value_path() is evaluated before the new level is pushed, so it still names this
        // object's place in its parent. The path is stored once and the paths of the members are
        // built on it.
        levels_.push_back({false, 0, {}, {}, value_path()});
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        level& l = levels_.back();
        // The inner builder alone would let the later value replace the earlier one without a
        // word. Returning false ends the parse, and refusal_ then holds the message.
        if (!l.keys.insert(k).second) {
            refusal_ = member(l.path, k) + ": given twice; each key once expected";
            return false;
        }
        l.key = k;
        return dom_.key(k);
    }
    bool end_object() {
        // The level is popped first so that value() advances the index of the enclosing array, not
        // of the one just closed. In [[1, 2], 3] the end of the inner list moves the outer index
        // from 0 to 1, the place of the 3.
        levels_.pop_back();
        return value(dom_.end_object());
    }
    bool start_array(std::size_t n) {
        levels_.push_back({true, 0, {}, {}, value_path()});
        return dom_.start_array(n);
    }
    bool end_array() {
        // As for objects, the level goes before value() counts the finished list in its parent.
        levels_.pop_back();
        return value(dom_.end_array());
    }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) {
        // 406 is nlohmann's id for a number that overflows. The value has not been counted yet, so
        // value_path() still points at it.
        if (e.id == 406) {
            const std::string path = value_path();
            refusal_ = (path.empty() ? std::string("study") : path) + ": " + shown(token) +
                       " is beyond the range of double precision numbers";
            return false;
        }
        // position counts the bytes read, the offending one included.
        const std::size_t at = position > 0 ? position - 1 : 0;
        refusal_ = "not valid JSON: " + where(std::min(at, source_.size())) +
                   (at >= source_.size() ? std::string("the text ends too early")
                                         : "unexpected " + shown(std::string(1, source_[at])));
        return false;
    }

  private:
    // One entry per object or list still open, innermost last. The start functions fill it by
    // position, so the order of the members matters.
    struct level {
        bool array;
        std::size_t next;  // arrays: the index of the next element
        std::string key;   // objects: the key of the value being read
        std::set<std::string> keys;
        std::string path;
    };

    // The path of the value about to be read.
    std::string value_path() const {
        if (levels_.empty()) return {};
        const level& l = levels_.back();
        return l.array ? element(l.path, l.next) : member(l.path, l.key);
    }
    bool value(bool ok) {
        // Runs after a complete value of any kind and moves the index on only inside a list; in an
        // object the next key() call sets the place.
        if (!levels_.empty() && levels_.back().array) ++levels_.back().next;
        return ok;
    }
    // "line 3, column 7: " of the byte at index (lines and columns counted from 1).
    std::string where(std::size_t index) const {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < index; ++i) {
            if (source_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    }
    static std::string shown(const std::string& token) {
        constexpr std::size_t limit = 40;
        return "\"" + (token.size() > limit ? token.substr(0, limit) + "..." : token) + "\"";
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string_view source_;
    std::vector<level> levels_;
    std::string refusal_;
};

// "outliers" as counts replaces "q"; true or false it is the older name of "explained". True
// when it holds counts; refuses what is neither, and counts given with "q" or neither.
bool outliers_are_counts(const json& v) {
    const bool counts =
        v.contains("outliers") && (v["outliers"].is_array() || v["outliers"].is_object());
    if (v.contains("outliers") && !counts && !v["outliers"].is_boolean()) {
        refuse("outliers", std::string("a list of counts, {\"from\", \"to\", \"step\"}, or true or "
                                       "false expected, not ") +
                               type_name(v["outliers"]));
    }
    if (counts && v.contains("q"))
        refuse("outliers",
               "given with \"q\": give one (\"q\": slider positions, "
               "\"outliers\": counts of measurements)");
    if (!counts && !v.contains("q"))
        refuse("q", "missing (or \"outliers\", counts of measurements that may be outliers)");
    return counts;
}

std::uint64_t read_seed(const json& s) {
    // whole() works with signed bounds and could not accept the upper half of the seed range, so
    // unsigned values are taken directly. What is left, negative numbers and values that are not
    // integers, is refused by the call below.
    if (s.is_number_unsigned()) return s.get<std::uint64_t>();
    return static_cast<std::uint64_t>(whole(s, "seed", 0, std::numeric_limits<std::int64_t>::max(),
                                            "a whole number from 0 to 18446744073709551615"));
}

// "models" and "methods" (default: SIVIA alone).
void read_models(const json& v, definition& d) {
    // Only the form is checked here: any non-empty string is accepted. Whether a name is a model
    // or compiles is found by check_models or estimation_runner.
    const json& models = expect_list(v["models"], "models");
    for (std::size_t i = 0; i < models.size(); ++i) {
        d.models.push_back(text(models[i], element("models", i)));
    }
    if (v.contains("methods")) {
        const json& methods = expect_list(v["methods"], "methods");
        for (std::size_t i = 0; i < methods.size(); ++i) {
            std::string m = text(methods[i], element("methods", i));
            if (m != "sivia" && m != "monte-carlo") {
                refuse(element("methods", i), "\"sivia\" or \"monte-carlo\" expected");
            }
            d.methods.push_back(std::move(m));
        }
    } else {
        d.methods = {"sivia"};
    }
}

// The product, checked factor by factor so that it cannot overflow.
void check_job_count(const definition& d) {
    std::uint64_t jobs = 1;
    for (const std::uint64_t n : {d.data_sets(), static_cast<std::uint64_t>(d.q.size()),
                                  static_cast<std::uint64_t>(d.models.size()),
                                  static_cast<std::uint64_t>(d.methods.size())}) {
        // jobs is at most max_jobs before each multiplication, which leaves ample room in 64 bits.
        // For example, 1000 replicates x 101 positions x 2 models x 2 methods passes through
        // 101000 and 202000 to 404000.
        jobs *= n;
        if (jobs > max_jobs) {
            refuse("", "more than 10000000 jobs (data sets x q x models x methods)");
        }
    }
}

}  // namespace

definition parse_study(std::string_view source) {
    json v;
    checked_builder builder(v, source);
    // The builder sets refusal_ whenever it returns false, whether the text is not JSON or a value
    // was turned down, so there is a message to throw here.
    if (!json::sax_parse(source.begin(), source.end(), &builder))
        throw study_error(builder.refusal());
    expect_object(v, "",
                  {"seed", "data", "models", "methods", "q", "outliers", "domain", "epsilon",
                   "max_boxes", "inner", "explained"});
    for (const char* key : {"data", "models"}) {
        if (!v.contains(key)) refuse(key, "missing");
    }
    // Settled before the axes are read, since it decides which key fills d.q and whether
    // "outliers" is a flag.
    const bool counts = outliers_are_counts(v);
    definition d;
    if (v.contains("seed")) d.seed = read_seed(v["seed"]);
    // The data must be read before the outlier counts, whose upper limit depends on d.generated.
    read_data(v["data"], d);
    read_models(v, d);
    if (counts) {
        d.q_counts = true;
        // A generated data set has 500 measurements; a file's count is checked at its first job.
        read_q(v["outliers"], d, "outliers", d.generated ? 500 : static_cast<int>(max_jobs));
    } else {
        read_q(v["q"], d, "q", 100);
    }
    if (v.contains("domain")) read_domain(v["domain"], d);
    if (v.contains("epsilon")) d.epsilon = finite(v["epsilon"], "epsilon");
    if (d.domain || d.epsilon) {
        // The command line's rule for --epsilon against the box, in its words.
        search_domain searched = d.domain.value_or(search_domain{});
        // A study may give only one of the two, so the missing one takes its default and the pair
        // is tested together. An epsilon that suits the default domain can still be refused with
        // another one.
        searched.epsilon = d.epsilon.value_or(default_epsilon);
        const std::string error = domain_error(searched);
        if (!error.empty()) refuse(d.epsilon ? "epsilon" : "domain", error);
    }
    if (v.contains("max_boxes")) {
        d.max_boxes =
            static_cast<std::uint64_t>(whole(v["max_boxes"], "max_boxes", 1, 1'000'000'000'000'000,
                                             "a whole number from 1 to 1000000000000000"));
    }
    if (v.contains("inner")) d.inner = flag(v["inner"], "inner");
    if (v.contains("outliers") && !counts) d.explained = flag(v["outliers"], "outliers");
    // Either name can turn the flag on, and a false under one does not undo a true under the
    // other.
    if (v.contains("explained")) d.explained = d.explained || flag(v["explained"], "explained");
    // Comes last because it needs the lengths of every axis.
    check_job_count(d);
    return d;
}

definition load_study(const std::filesystem::path& path, const std::atomic<bool>* stop) {
    struct stat st {};
    // A folder is caught before opening to give it a clear message. When stat fails, for instance
    // on a missing file, the open below fails as well and gives the system's reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw study_error("\"" + path.string() + "\" is a folder, not a study file");
    platform::input_file in(path, stop);
    if (!in.is_open())
        throw study_error("cannot read \"" + path.string() +
                          "\": " + platform::system_reason(in.error()));
    // Read up to a cap, so that a device or an endless pipe given as the study ends.
    constexpr std::size_t max_study_bytes = std::size_t{64} << 20;
    std::string text;
    char chunk[65536];
    try {
        // The last read usually comes up short and fails but still leaves bytes, which gcount()
        // picks up. A file of 100000 bytes gives 65536, then 34464 with a failed read, then 0,
        // which ends the loop.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            text.append(chunk, static_cast<std::size_t>(in.gcount()));
            // Tested after each chunk, so memory use passes the cap by one chunk at most.
            if (text.size() > max_study_bytes)
                throw study_error("\"" + path.string() +
                                  "\" is larger than 64 MB; not a study file");
        }
    } catch (const std::ios_base::failure&) {
        throw study_error("cannot read \"" + path.string() +
                          "\": " + platform::system_reason(in.error()));
    }
    try {
        return parse_study(text);
    } catch (const study_error& e) {
        // The parser knows only the text, so the name of the file is put in front here.
        throw study_error(path.string() + ": " + e.what());
    }
}

// nlohmann::json keeps object keys sorted, so the order of keys and the spacing in the source do
// not show. Ranges are already expanded and default methods filled in, so {"from": 0, "to": 2} and
// [0, 1, 2] give the same text. An epsilon written out with its default value still differs from
// one left out. Changing this text changes the hash, and existing results could no longer be
// resumed.
std::string canonical_json(const definition& d) {
    json v;
    v["seed"] = d.seed;
    if (d.generated) {
        v["data"]["generated"] = {{"prob_a", d.generated->prob_a},
                                  {"prob_b", d.generated->prob_b},
                                  {"replicates", d.generated->replicates}};
    } else {
        v["data"]["files"] = d.files;
    }
    v["models"] = d.models;
    v["methods"] = d.methods;
    if (d.q_counts) {
        v["outliers"] = d.q;
    } else {
        v["q"] = d.q;
    }
    if (d.domain) {
        // The inner braces hold two numbers and become lists [low, high]; the outer ones are pairs
        // led by a string and become an object.
        v["domain"] = {{"p1", {d.domain->p1_lo, d.domain->p1_hi}},
                       {"p2", {d.domain->p2_lo, d.domain->p2_hi}}};
        for (int i = 3; i <= d.domain->dimension; ++i)
            v["domain"][parameter_name(i)] = {d.domain->lo(i), d.domain->hi(i)};
    }
    if (d.epsilon) v["epsilon"] = *d.epsilon;
    if (d.max_boxes) v["max_boxes"] = *d.max_boxes;
    // Only when set, so that the text (and the hash a resume checks) of a study without them
    // stays what it was before they existed.
    if (d.inner) v["inner"] = true;
    // The flag keeps its older name where it can, so that those texts stay as they were.
    if (d.explained) v[d.q_counts ? "explained" : "outliers"] = true;
    return v.dump();
}

std::string study_hash(const definition& d) {
    // The 64-bit FNV-1a hash, with multiplication wrapping modulo 2^64. The bytes are read as
    // unsigned char, because a negative char would be sign-extended and flip the upper bits of h.
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : canonical_json(d)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    // Zero padding gives 16 digits for small values too; the 17th byte is for the terminating
    // null.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// Reads index as a number with mixed bases: method varies fastest, then model, then q, and the
// data set slowest. With 2 methods, 3 models and 5 q values, index 47 gives method 1 (23 left),
// model 2 (7 left), q entry 2 and data set 1. The index must be below job_count() and no list may
// be empty. Resuming matches lines to jobs by this order, and the study hash would not reveal a
// change to it.
job job_at(const definition& d, std::uint64_t index) {
    job j;
    j.index = index;
    const std::uint64_t methods = d.methods.size();
    const std::uint64_t models = d.models.size();
    const std::uint64_t qs = d.q.size();
    j.method = d.methods[index % methods];
    index /= methods;
    j.model = d.models[index % models];
    index /= models;
    j.q_position = d.q[index % qs];
    j.q_count = d.q_counts;
    j.data_set = index / qs;
    if (d.generated) {
        j.replicate = j.data_set;
    } else {
        j.file = d.files[j.data_set];
    }
    return j;
}

}  // namespace study

/*
 * Checks how a study's JSON text becomes a definition, and what is derived from that definition.
 * Most refused texts come from one small valid study with a single member swapped, and the
 * parser's message is compared with the expected start. Accepted texts are compared by field, by
 * canonical text and by hash, which must agree for two spellings of one study. The last tests turn
 * a job index back into its data set, q, model and method, and check the seeds of the replicates.
 * The tests share only constant text, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "study/seeding.h"
#include "study/study.h"

namespace {

using study::parse_study;
using study::study_error;

// Three jobs: 3 replicates x 1 q x 1 model x the one default method. The helper below relies on
// its layout: no space between a key and its colon, and the closing brace as the last character.
const std::string minimal =
    R"({"data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 3}}, "models": ["a"], "q": [70]})";

// The minimal study with one top-level member replaced or added.
std::string with(const std::string& key, const std::string& value) {
    std::string s = minimal;
    const std::string k = "\"" + key + "\":";
    const std::size_t at = s.find(k);
    // An absent key is added at the end: the closing brace is cut off and put back after the new
    // member, so seed 1 gives ..."q": [70], "seed": 1}.
    if (at == std::string::npos) return s.substr(0, s.size() - 1) + ", " + k + " " + value + "}";
    // Replace the value up to the matching end (values here hold no commas at depth 0 except
    // inside brackets).
    std::size_t end = at + k.size(), depth = 0;
    // Finds the end of the old value. For "q" in the minimal study, [ raises the depth to 1, ]
    // brings it back to 0, and the study's own closing brace then ends the scan.
    for (; end < s.size(); ++end) {
        const char c = s[end];
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the object around the value, as when the key
            // is the last member. The test comes before the decrement because depth is unsigned
            // and would wrap around.
            if (depth == 0) break;
            --depth;
        }
        // Commas inside brackets are passed over. The one that ends the value stays in the rest of
        // the text and still separates the next member.
        if (c == ',' && depth == 0) break;
    }
    // The old value goes together with the space before it, so one space is written in its place.
    return s.substr(0, at + k.size()) + " " + value + s.substr(end);
}

// A text that must be refused and how its message must begin. The message may be cut short where
// the rest does not matter to the case.
struct refusal {
    std::string text;
    std::string message;
};

TEST(StudyFile, RefusesWithThePathOfTheKey) {
    // Several limits depend on other members. A count of 501 outliers is too many for generated
    // data, while the bound for files is 10000000. A p1 range of 0 to 1000000 fails with no
    // epsilon given: a millionth of that side is 1, and the 0.04 in use is below it. Columns count
    // from 1, so in {"data": tru} the brace that breaks off the word is at column 13.
    const refusal cases[] = {
        {"[1, 2]", "study: an object expected"},
        {"{\"data\": ", "not valid JSON: "},
        {with("colour", "1"), "colour: unknown key"},
        {R"({"data": {"files": ["x"]}, "models": ["a"]})", "q: missing"},
        {with("q", "[60, 70, 80, 101]"), "q[3]: a whole number from 0 to 100 expected"},
        {with("q", "[70.5]"), "q[0]: a whole number from 0 to 100 expected"},
        {with("q", "[\"70\"]"), "q[0]: a whole number from 0 to 100 expected"},
        {with("q", "[]"), "q: an empty list; at least one entry expected"},
        {with("q", "7"), "q: a list or {\"from\", \"to\", \"step\"} expected, not a number"},
        {with("q", R"({"from": 80, "to": 60})"), "q.to: at least q.from expected"},
        {with("q", R"({"from": 60, "to": 80, "step": 0})"), "q.step: a whole number from 1"},
        {with("q", R"({"from": 60})"), "q.to: missing"},
        {with("q", R"({"from": 60, "to": 70, "by": 2})"), "q.by: unknown key"},
        {with("models", "[]"), "models: an empty list"},
        {with("models", "\"a\""), "models: a list expected, not a string"},
        {with("models", "[\"a\", 2]"), "models[1]: a string expected, not a number"},
        {with("models", "[\"\"]"), "models[0]: an empty string"},
        {with("methods", "[\"sivia\", \"simplex\"]"),
         "methods[1]: \"sivia\" or \"monte-carlo\" expected"},
        {with("inner", "1"), "inner: true or false expected, not a number"},
        {with("outliers", "\"yes\""),
         "outliers: a list of counts, {\"from\", \"to\", \"step\"}, or true or false expected, "
         "not a string"},
        {with("outliers", "[1]"), "outliers: given with \"q\": give one"},
        {R"({"data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 1}},
            "models": ["a"], "outliers": [10, 501]})",
         "outliers[1]: a whole number from 0 to 500 expected"},
        {R"({"data": {"files": ["x"]}, "models": ["a"], "outliers": {"from": 3, "to": 1}})",
         "outliers.to: at least outliers.from expected"},
        {R"({"data": {"files": ["x"]}, "models": ["a"], "outliers": [-1]})",
         "outliers[0]: a whole number from 0 to 10000000 expected"},
        {R"({"data": {"files": ["x"]}, "models": ["a"], "outliers": []})",
         "outliers: an empty list"},
        {with("explained", "1"), "explained: true or false expected, not a number"},
        {with("seed", "-1"), "seed: a whole number from 0"},
        {with("seed", "true"), "seed: a whole number from 0"},
        {with("data", R"({"generated": {"prob_a": 20, "prob_b": 20}})"),
         "data.generated.replicates: missing"},
        {with("data", R"({"generated": {"prob_a": 70, "prob_b": 40, "replicates": 1}})"),
         "data.generated.prob_b: prob_a + prob_b at most 100 expected"},
        {with("data", R"({"generated": {"prob_a": 20, "prob_b": 20, "replicates": 0}})"),
         "data.generated.replicates: a whole number from 1 to 10000000 expected"},
        {with("data", R"({"generated": {"prob_a": 20, "prob_b": 20, "replicates": 1, "m": 3}})"),
         "data.generated.m: unknown key"},
        {with("data", R"({"files": []})"), "data.files: an empty list"},
        {with("data", R"({"files": ["a.csv"], "generated": {}})"),
         "data: exactly one of \"generated\" and \"files\" expected"},
        {with("data", R"({})"), "data: exactly one of"},
        {with("domain", R"({"p1": [-1, 1]})"), "domain.p2: missing"},
        {with("domain", R"({"p1": [1, -1], "p2": [0, 1]})"),
         "domain.p1: p1 range 1:-1 is reversed (low end above high end)"},
        {with("domain", R"({"p1": [-1, 1, 2], "p2": [0, 1]})"),
         "domain.p1: a list [low, high] expected"},
        {with("domain", R"({"p1": ["x", 1], "p2": [0, 1]})"),
         "domain.p1[0]: a number expected, not a string"},
        {with("epsilon", "0"), "epsilon: epsilon 0 is not a positive number"},
        {with("epsilon", "null"), "epsilon: a number expected, not null"},
        // Numbers beyond the doubles, keys given twice: with their path, in this tool's words.
        {with("epsilon", "1e400"),
         "epsilon: \"1e400\" is beyond the range of double precision numbers"},
        {with("q", "[70, -1e400]"),
         "q[1]: \"-1e400\" is beyond the range of double precision numbers"},
        {with("domain", R"({"p1": [-1, 1], "p2": [0, 1e999]})"),
         "domain.p2[1]: \"1e999\" is beyond the range of double precision numbers"},
        {"1e400", "study: \"1e400\" is beyond the range of double precision numbers"},
        {with("epsilon", "1e-400"),
         "epsilon: \"1e-400\" is closer to 0 than double precision numbers reach; write 0"},
        {minimal.substr(0, minimal.size() - 1) + R"(, "q": [60]})",
         "q: given twice; each key once expected"},
        {with("data", R"({"generated": {"prob_a": 20, "prob_a": 30, "prob_b": 20}})"),
         "data.generated.prob_a: given twice"},
        {with("domain", R"({"p1": [-1, 1], "p2": [0, 1], "p1": [0, 2]})"),
         "domain.p1: given twice"},
        {"{\"data\": ", "not valid JSON: line 1, column 10: the text ends too early"},
        {"{\"data\": tru}", "not valid JSON: line 1, column 13: unexpected \"}\""},
        {"{\n\"q\": [1,,2]}", "not valid JSON: line 2, column 9: unexpected \",\""},
        // The command line's domain and epsilon rules, in its words.
        {with("domain", R"({"p1": [-1.7e308, 1.7e308], "p2": [0, 1]})"),
         "domain.p1: p1 range -1.7e+308:1.7e+308 is wider than 1e6"},
        {with("epsilon", "1e-300"),
         "epsilon: epsilon 1e-300 is below a millionth of the box's larger side (20)"},
        {with("domain", R"({"p1": [0, 1000000], "p2": [0, 1]})"),
         "domain: epsilon 0.04 is below a millionth of the box's larger side (1e+06)"},
        {with("max_boxes", "0"), "max_boxes: a whole number from 1 to 1000000000000000 expected"},
        {with("max_boxes", "1.5"), "max_boxes: a whole number from 1"},
        // 10,000 replicates x 101 q x 10 models = 10,100,000 jobs.
        {R"({"data": {"generated": {"prob_a": 0, "prob_b": 0, "replicates": 10000}},
            "models": ["a","b","a","b","a","b","a","b","a","b"], "q": {"from": 0, "to": 100}})",
         "more than 10000000 jobs"},
    };
    for (const refusal& c : cases) {
        try {
            parse_study(c.text);
            // Reached only when the text was accepted. It records a failure without throwing, so
            // the loop goes on to the remaining cases.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const study_error& e) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix: the result is 0 on a match and npos otherwise.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u)
                << "got \"" << e.what() << "\" for " << c.text;
        }
    }
}

TEST(StudyFile, ReadsEveryAxisAndTheDefaults) {
    // The seed is the largest 64-bit unsigned value. Read by way of a double it would round up to
    // 2^64 and no longer fit. The two probabilities add up to exactly 100, which is still allowed.
    const auto d = parse_study(R"J({
      "seed": 18446744073709551615,
      "data": {"generated": {"prob_a": 30, "prob_b": 70, "replicates": 100}},
      "models": ["a", "b", "p1*exp(-p2*t)"],
      "methods": ["sivia", "monte-carlo"],
      "q": {"from": 60, "to": 80, "step": 7},
      "domain": {"p1": [-10, 10], "p2": [-5, 2.5]},
      "epsilon": 0.04})J");
    EXPECT_EQ(d.seed, 18446744073709551615ull);
    // An assertion that ends the test, since the next lines reach through the optional value.
    ASSERT_TRUE(d.generated);
    EXPECT_EQ(d.generated->prob_a, 30);
    EXPECT_EQ(d.generated->replicates, 100u);
    // The steps start at "from" and do not have to land on "to": 74 + 7 = 81 is past 80, so the
    // list ends at 74.
    EXPECT_EQ(d.q, (std::vector<int>{60, 67, 74}));
    EXPECT_EQ(d.models[2], "p1*exp(-p2*t)");
    ASSERT_TRUE(d.domain);
    EXPECT_EQ(d.domain->p2_hi, 2.5);
    EXPECT_EQ(*d.epsilon, 0.04);
    // 100 replicates x 3 q x 3 models x 2 methods = 1800 jobs.
    EXPECT_EQ(d.job_count(), 100u * 3 * 3 * 2);

    const auto m = parse_study(minimal);
    EXPECT_EQ(m.seed, 0u);
    EXPECT_EQ(m.methods, std::vector<std::string>{"sivia"});
    // Domain and epsilon stay unset when the text leaves them off, whereas the seed becomes 0 and
    // the methods become the one entry "sivia".
    EXPECT_FALSE(m.domain);
    EXPECT_FALSE(m.epsilon);
}

TEST(StudyFile, CanonicalTextIgnoresLayoutAndDefaultsButNotContent) {
    const auto a = parse_study(minimal);
    // The same study with its members in another order, at both levels, and with the default seed
    // and method written out.
    const auto b = parse_study(
        R"({"q": [70], "methods": ["sivia"], "seed": 0, "models": ["a"],
            "data": {"generated": {"replicates": 3, "prob_b": 20, "prob_a": 20}}})");
    // A range from 70 to 70, with no step given, is the list [70]. The hash must not depend on
    // which of the two forms was written.
    const auto range = parse_study(with("q", R"({"from": 70, "to": 70})"));
    EXPECT_EQ(study::canonical_json(a), study::canonical_json(b));
    EXPECT_EQ(study::study_hash(a), study::study_hash(range));
    // One changed number, in q or in the seed, is enough to make it another study. Resuming relies
    // on this to refuse results that belong to different settings.
    EXPECT_NE(study::study_hash(a), study::study_hash(parse_study(with("q", "[71]"))));
    EXPECT_NE(study::study_hash(a), study::study_hash(parse_study(with("seed", "1"))));
    // Results files written before "inner" and "outliers" existed still resume: a study that
    // leaves them off (or false) has the text it had then.
    EXPECT_EQ(
        study::canonical_json(parse_study(with("inner", "false"))),
        R"({"data":{"generated":{"prob_a":20,"prob_b":20,"replicates":3}},"methods":["sivia"],)"
        R"("models":["a"],"q":[70],"seed":0})");
    // Here "outliers" is a flag beside "q", not a list in its place. Set to true it changes the
    // study, so unlike false it has to show in the hash.
    EXPECT_NE(study::study_hash(a), study::study_hash(parse_study(with("outliers", "true"))));
    // The canonical text reads back as the same study.
    EXPECT_EQ(study::canonical_json(parse_study(study::canonical_json(a))),
              study::canonical_json(a));
}

// "outliers" as counts in place of "q": the q axis of the jobs holds the counts; the canonical
// text names them "outliers", and the flag of the explained counts then goes by "explained".
TEST(StudyFile, OutlierCountsInPlaceOfQ) {
    struct test_case {
        const char* text;
        std::vector<int> q;
        // The first tells whether the q axis holds counts, the second whether the flag is set. The
        // cases show that they are independent: a list of counts may come with the flag or without
        // it.
        bool counts, explained;
        const char* canonical_tail;  // the canonical text from "methods" on
    };
    // Ends with a comma, so that a case's members can follow directly. The outer braces are added
    // when the text is parsed.
    const std::string data = R"("data": {"files": ["x.csv"]}, "models": ["a"], )";
    // The range from 0 to 1000 in steps of 500 lands on its end, so 1000 is included. The last two
    // cases set the flag beside "q" under either name and must give one canonical text, since both
    // spellings mean the same study.
    const test_case cases[] = {
        {R"("outliers": [0, 1, 2])",
         {0, 1, 2},
         true,
         false,
         R"("methods":["sivia"],"models":["a"],"outliers":[0,1,2],"seed":0})"},
        {R"("outliers": {"from": 0, "to": 1000, "step": 500})",
         {0, 500, 1000},
         true,
         false,
         R"("methods":["sivia"],"models":["a"],"outliers":[0,500,1000],"seed":0})"},
        {R"("outliers": [4], "explained": true)",
         {4},
         true,
         true,
         R"("explained":true,"methods":["sivia"],"models":["a"],"outliers":[4],"seed":0})"},
        {R"("q": [4], "explained": true)",
         {4},
         false,
         true,
         R"("methods":["sivia"],"models":["a"],"outliers":true,"q":[4],"seed":0})"},
        {R"("q": [4], "outliers": true)",
         {4},
         false,
         true,
         R"("methods":["sivia"],"models":["a"],"outliers":true,"q":[4],"seed":0})"},
    };
    for (const test_case& c : cases) {
        // Adds the case's text to a failure message from the checks below, which otherwise would
        // not tell which case failed.
        SCOPED_TRACE(c.text);
        const auto d = parse_study("{" + data + c.text + "}");
        EXPECT_EQ(d.q, c.q);
        EXPECT_EQ(d.q_counts, c.counts);
        EXPECT_EQ(d.explained, c.explained);
        // A job must carry the same mark as the definition. Its q value alone could not tell a
        // count of 4 from a q of 4.
        EXPECT_EQ(study::job_at(d, 0).q_count, c.counts);
        // Compares the whole text, not just the tail: the data part is the same for these cases
        // and comes first, as the keys here stand in alphabetical order.
        EXPECT_EQ(study::canonical_json(d),
                  std::string(R"({"data":{"files":["x.csv"]},)") + c.canonical_tail);
        // Reading the canonical text and writing it again must change nothing, even where the flag
        // comes back under the other name.
        EXPECT_EQ(study::canonical_json(parse_study(study::canonical_json(d))),
                  study::canonical_json(d));
    }
}

TEST(StudyJobs, DataSetOutermostThenQThenModelThenMethod) {
    const auto d = parse_study(R"({"data": {"files": ["x.csv", "y.csv"]},
        "models": ["a", "b", "c"], "methods": ["sivia", "monte-carlo"], "q": [60, 80]})");
    // 2 files x 2 q x 3 models x 2 methods = 24, so the loops below use the indices 0 to 23.
    ASSERT_EQ(d.job_count(), 24u);
    std::uint64_t index = 0;
    for (const char* file : {"x.csv", "y.csv"}) {
        for (const int q : {60, 80}) {
            for (const char* model : {"a", "b", "c"}) {
                for (const char* method : {"sivia", "monte-carlo"}) {
                    // The index works like a number with mixed digits, the method being the
                    // fastest. For y.csv, q 60, model "b" and monte-carlo it is ((1 x 2 + 0) x 3 +
                    // 1) x 2 + 1 = 15.
                    const study::job j = study::job_at(d, index);
                    EXPECT_EQ(j.index, index);
                    EXPECT_EQ(j.file, file);
                    // A job on a file has no replicate number; the optional stays empty instead of
                    // holding 0, which would be a real replicate.
                    EXPECT_FALSE(j.replicate);
                    EXPECT_EQ(j.q_position, q);
                    EXPECT_EQ(j.model, model);
                    EXPECT_EQ(j.method, method);
                    ++index;
                }
            }
        }
    }
    // The last job of the largest study, without building the list.
    const auto big = parse_study(R"({"data": {"generated": {"prob_a": 0, "prob_b": 0,
        "replicates": 99000}}, "models": ["a"], "q": {"from": 0, "to": 100}})");
    // 99000 replicates x 101 q = 9,999,000, just under the limit of 10000000 jobs that the parser
    // enforces.
    ASSERT_EQ(big.job_count(), 9'999'000u);
    // The last index is 9,998,999 = 98999 x 101 + 100, so it must give replicate 98999 at the last
    // q, 100.
    const study::job last = study::job_at(big, big.job_count() - 1);
    EXPECT_EQ(*last.replicate, 98999u);
    EXPECT_EQ(last.q_position, 100);
}

TEST(ReplicateSeeds, SeedZeroReplicateZeroIsTheStartState) {
    // Both halves of this pair are fixed. Another value would change the data generated for the
    // first replicate of a study that gives no seed.
    EXPECT_EQ(study::replicate_seeds(0, 0), (study::generator_seeds{1, 5489}));
    // Distinct replicates and seeds give distinct states; the values are fixed for good.
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    // 3 seeds x 1000 replicates make 3000 pairs.
    for (std::uint64_t seed : {0ull, 1ull, 42ull}) {
        for (std::uint64_t r = 0; r < 1000; ++r) {
            const auto s = study::replicate_seeds(seed, r);
            // The set keeps a repeated pair once, so a single collision would leave fewer than
            // 3000. Two entries may share one half, as the pair counts as a whole.
            seen.insert({s.rand_state, s.randg_seed});
        }
    }
    EXPECT_EQ(seen.size(), 3000u);
    // The first output of splitmix64 from state 0.
    EXPECT_EQ(study::splitmix64_mix(0x9e3779b97f4a7c15ull), 0xe220a8397b1dcdafull);
}

}  // namespace

#include "study/runner.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <tbb/info.h>

#include "estimation/budget.h"
#include "estimation/collect.h"
#include "estimation/core.h"
#include "estimation/inside.h"
#include "estimation/outliers.h"
#include "experiment/experiment.h"
#include "measurements/measurements.h"
#include "model/model.h"
#include "platform/random.h"
#include "results/record.h"
#include "results/summary.h"
#include "study/schedule.h"
#include "study/seeding.h"

namespace study {

namespace {

using estimation::null_sink;

// Counts come from the cores' stats; the sinks keep what the summary needs: the retained boxes
// of the paver, the accepted points of the sampler.
struct paving_sink : null_sink {
    results::paving boxes;
    void retained(const box& a) { estimation::collect_box(boxes, a); }
    void inside(const box& a) { estimation::collect_box(boxes, a, results::box_status::inside); }
};

struct samples_sink : null_sink {
    results::samples points;
    void sampled(const box& point, bool accepted) {
        if (accepted) estimation::collect_point(points, point);
    }
};

// The summary members of a result line: "hull" ([[p1_lo, p1_hi], [p2_lo, p2_hi], ...] with a
// range per parameter, null for an
// empty set) and "pieces" (their number; null for Monte-Carlo, whose points have no pieces).
// With the study's "explained", the summary members add "explained": how many measurements
// the set explains (estimation/outliers.h), counted on the job's one thread.
void add_explained(nlohmann::ordered_json& members, const std::vector<bool>& explained) {
    members["explained"] = std::count(explained.begin(), explained.end(), true);
}

nlohmann::ordered_json summary_members(const results::run_record& record) {
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
    if (!record.summary_error.empty()) return members;  // a bound that is not a number
    const results::summary& s = record.summary;
    members["hull"] = s.empty ? nlohmann::ordered_json()
                              : nlohmann::ordered_json{{s.hull.p1_lo, s.hull.p1_hi},
                                                       {s.hull.p2_lo, s.hull.p2_hi}};
    for (std::size_t i = 2; !s.empty && i < static_cast<std::size_t>(s.bounds.dimension); ++i)
        members["hull"].push_back({s.bounds.lo[i], s.bounds.hi[i]});
    members["pieces"] =
        s.pieces_computed ? nlohmann::ordered_json(s.pieces.size()) : nlohmann::ordered_json();
    return members;
}

// The models of a study by name (model_named): each expression compiled once here and shared
// by every job (a compiled program is immutable). Throws study_error with the model's path for
// an expression that does not compile.
class model_table {
  public:
    explicit model_table(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (models_.count(names[i]) != 0) continue;
            named_model m = model_named(names[i]);
            if (!m) {
                throw study_error("models[" + std::to_string(i) + "]: \"" + names[i] +
                                  "\": " + m.error.message());
            }
            models_.emplace(names[i], std::move(m.model));
        }
    }

    const model_description& operator[](std::string_view name) const {
        return *models_.find(name)->second;
    }

  private:
    std::map<std::string, std::shared_ptr<const model_description>, std::less<>> models_;
};

// The measurement files of a study, each read at its first use and then shared: the data sets
// never change. A file that cannot be read fails every job on it with the reader's message.
class file_cache {
  public:
    explicit file_cache(const std::vector<std::string>& files) : slots_(files.size()) {}

    const model_constants& constants(const std::vector<std::string>& files, std::size_t i) {
        slot& s = slots_[i];
        std::call_once(s.once, [&] {
            try {
                const measurements::data_set data = measurements::read_file(files[i]);
                s.constants.t.resize(data.size());
                s.constants.y = data.Y;
                s.constants.times = data.T;
                for (std::size_t k = 0; k < data.size(); ++k) s.constants.t[k] = center(data.T[k]);
                prepare_bounds(s.constants);
            } catch (const std::exception& e) {
                s.error = e.what();
            }
        });
        if (!s.error.empty()) throw std::runtime_error(s.error);
        return s.constants;
    }

  private:
    struct slot {
        std::once_flag once;
        model_constants constants;  // t and y; k and model are set per job
        std::string error;
    };
    std::vector<slot> slots_;
};

struct runner_state {
    definition d;
    const std::atomic<bool>* stop = nullptr;
    file_cache files;
    search_domain searched;
    double epsilon = ::epsilon;

    model_table models;

    std::uint64_t max_boxes = 0;

    runner_state(const definition& def, const std::atomic<bool>* s)
        : d(def), stop(s), files(def.files), models(def.models) {
        searched = d.domain.value_or(search_domain{});
        if (d.epsilon) epsilon = *d.epsilon;
        searched.epsilon = epsilon;
        // A range of p3 .. p6 is for the typed models that name the parameter.
        for (int i = 3; i <= searched.dimension; ++i) {
            bool named = false;
            for (const std::string& m : d.models) {
                const expression::program* p = models[m].program.get();
                named = named || (p != nullptr && p->uses(i));
            }
            if (!named)
                throw study_error("domain." + parameter_name(i) + ": no model of the study uses " +
                                  parameter_name(i));
        }
        // Without a budget of its own, the jobs running at once share the default one.
        const auto running =
            static_cast<std::uint64_t>(std::max(1, tbb::info::default_concurrency()));
        max_boxes =
            d.max_boxes.value_or(std::max<std::uint64_t>(1000, default_max_boxes() / running));
        for (std::size_t i = 0; i < d.files.size(); ++i) {
            try {
                files.constants(d.files, i);
            } catch (const std::exception& e) {
                throw study_error("data.files[" + std::to_string(i) + "]: " + e.what());
            }
        }
    }

    result run(const job& j) {
        const model_description& model = models[j.model];
        // The model's parameters: a typed model's p1 .. pn, two for the built-in ones.
        search_domain job_domain = searched;
        const expression::program* program = model.program.get();
        job_domain.dimension = program != nullptr ? program->parameters() : 2;
        const box domain = domain_box(job_domain);
        platform::rand_generator uniform(replicate_seeds(d.seed, 0).rand_state);
        model_constants c;
        if (d.generated) {
            // The data do not depend on q; a count of outliers is q itself (at most 500,
            // checked with the study).
            replicate_data data =
                generate_replicate(d.seed, *j.replicate, j.q_count ? 0 : j.q_position,
                                   d.generated->prob_a, d.generated->prob_b);
            if (j.q_count) data.experiment.q = j.q_position;
            prepare_model(data.experiment, model, c);
            uniform = data.uniform;
        } else {
            c = files.constants(d.files, j.data_set);
            const int m = static_cast<int>(c.t.size());
            if (j.q_count && j.q_position > m) {
                throw std::runtime_error("outliers: " + std::to_string(j.q_position) +
                                         " is more than the " + std::to_string(m) +
                                         " measurements of " + std::string(j.file) +
                                         " (q is at most m)");
            }
            // As the sliders derive q; at most 10,000,000 x 100 / 100, so in range.
            const int q = j.q_count ? j.q_position : static_cast<int>(j.q_position * 0.01 * m);
            c.k = m - q;
            c.model = &model;
            c.program = model.program.get();
            prepare_table(c);
        }
        result r;
        r.m = static_cast<std::int64_t>(c.t.size());
        // The job's record: its set summed up once, as every run's is.
        results::estimation_result set;
        estimation_stats s;
        if (j.method == "sivia") {
            paving_sink sink;
            sink.boxes.dimension = domain.dim();
            estimation::paver_inputs in;
            in.model = &c;
            in.domain = domain;
            in.epsilon = epsilon;
            in.threads = 1;
            in.stop = stop;
            in.max_boxes = max_boxes;
            if (d.inner) in.inside = [&c](const box& X) { return proven_inside(c, X); };
            s = estimation::run_paver(in, sink);
            if (s.over_budget) throw box_budget_exceeded(max_boxes);
            r.cuts = s.cuts;
            r.boxes = s.boxes;
            r.retained = s.retained;
            r.area = s.area;
            set.settings.method = results::method::sivia;
            set.boxes = std::move(sink.boxes);
        } else {
            samples_sink sink;
            sink.points.dimension = domain.dim();
            estimation::sampler_inputs in;
            in.model = &c;
            in.domain = domain;
            in.threads = 1;
            in.stop = stop;
            in.generator = &uniform;
            s = estimation::run_sampler(in, sink);
            r.retained = s.retained;
            r.accepted = s.retained;
            set.settings.method = results::method::monte_carlo;
            set.samples = std::move(sink.points);
        }
        const results::run_record record = results::record_of(std::move(set), 0);
        r.summary = summary_members(record);
        const bool sivia = record.result.settings.method == results::method::sivia;
        if (sivia && d.inner) r.summary["inside_area"] = s.inside_area;
        if (d.explained && !s.stopped) {
            add_explained(r.summary,
                          sivia ? explained_measurements(c, record.result.boxes, 1)
                                : explained_measurements(c, record.result.samples, job_domain, 1));
        }
        if (s.stopped) throw job_stopped();
        return r;
    }
};

}  // namespace

replicate_data generate_replicate(std::uint64_t seed, std::uint64_t replicate, int q_position,
                                  int a_position, int b_position) {
    // "Generate Data" at these sliders, from the replicate's generators.
    const generator_seeds seeds = replicate_seeds(seed, replicate);
    replicate_data data{Experiment{}, platform::rand_generator(seeds.rand_state)};
    data.experiment.refresh_settings(q_position, a_position, b_position);
    platform::normal_generator normal(seeds.randg_seed);
    data.experiment.generate_data(data.uniform, normal);
    return data;
}

void check_models(const definition& d) {
    const model_table models(d.models);
}

job_runner estimation_runner(const definition& d, const std::atomic<bool>* stop) {
    auto state = std::make_shared<runner_state>(d, stop);
    return [state](const job& j) { return state->run(j); };
}

}  // namespace study

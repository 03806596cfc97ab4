// Estimation: the model contractor, the SIVIA paver with its report file "info.txt", and the
// Monte-Carlo estimator.
//
// The forms here take the experiment and the frames explicitly (the window's no-argument forms
// in window/Unit1.h read them through Form1 and call these). They draw and write through the
// estimation cores of estimation/core.h, which take their inputs explicitly and report a run's
// events to a sink. The plain, literal forms of the contractor, the paver and the sampler, one
// box at a time, are kept beside these fast ones in tests/support/reference_model.h: the
// tests hold the two to the same bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "box/box.h"
#include "domain/domain.h"
#include "estimation/contract_model.h"
#include "experiment/experiment.h"
#include "platform/replace_file.h"
#include "plot/Repere.h"
#include "results/result.h"

extern const double epsilon;       // the default resolution of the paver: default_epsilon
extern int N_bissect;              // cuts of the current SIVIA run
extern std::ofstream info_stream;  // "info.txt", opened and closed by each run
// The fill of the boxes proven inside: dark green (0, 100, 0).
inline constexpr platform::TColor inside_colour = 0x006400;

// Counts of one run, for progress displays and summaries.
struct estimation_stats {
    std::int64_t boxes = 0;         // boxes taken from the queue (SIVIA)
    std::int64_t queue = 0;         // boxes waiting in the queue (SIVIA)
    std::int64_t retained = 0;      // boxes filled (SIVIA) or samples accepted (Monte-Carlo)
    std::int64_t cuts = 0;          // bisections (SIVIA)
    std::int64_t samples = 0;       // samples tested (Monte-Carlo)
    double area = 0;                // summed area of the retained boxes (SIVIA)
    double inside_area = 0;         // the part of it proven inside (SIVIA, when asked for)
    std::int64_t contractions = 0;  // calls of the model contractor
    bool stopped = false;           // the run ended early on options.stop (or over_budget)
    bool over_budget = false;       // SIVIA: the run ended at options.max_boxes boxes
};

struct estimation_options {
    std::filesystem::path dir;   // folder of "info.txt"; the current folder when empty
    int threads = 0;             // 0: all cores
    double epsilon = ::epsilon;  // the paver's resolution on the domain's larger side
    // Called now and then during a run (from the thread that runs it).
    std::function<void(const estimation_stats&)> progress;
    // When set and true, the run stops at its next step.
    const std::atomic<bool>* stop = nullptr;
    // When set, receives the run's counts before "info.txt" is closed, so that they are known
    // also when closing it fails.
    estimation_stats* result = nullptr;
    // SIVIA: boxes proven inside are retained at once and filled dark green (estimation/inside.h).
    bool prove_inside = false;
    // When set, receives the retained boxes (SIVIA, with their status) or the accepted samples
    // (Monte-Carlo) of the run, in the order of the events; its settings and counts are left
    // to the caller.
    results::estimation_result* collect = nullptr;
    // SIVIA: queued and retained boxes held at most; 0: default_max_boxes() (estimation/budget.h).
    std::uint64_t max_boxes = 0;
    // When set, a completed run's "info.txt" is written but not put in place: it is handed over
    // here, for the caller to commit with its plots (platform::commit_together).
    std::unique_ptr<platform::file_replacement>* report = nullptr;
    // Called once the last point (Monte-Carlo) or box (SIVIA) is drawn on the parameter plot,
    // before the last model curves are drawn (nothing draws on that plot after it; the run
    // completes), so that the caller may write the plot's file meanwhile. Not called for a
    // stopped run or one over its budget.
    std::function<void()> parameter_plot_done;
    // SIVIA: called at the same point, once the boxes in collect are final, so that the caller
    // may sum them up meanwhile.
    std::function<void()> result_done;
};

// A SIVIA run that needed more than its box budget; its files are not replaced.
class box_budget_exceeded : public std::runtime_error {
  public:
    explicit box_budget_exceeded(std::uint64_t max_boxes);
    std::uint64_t max_boxes() const { return max_boxes_; }

  private:
    std::uint64_t max_boxes_;
};

// The model contractor on the experiment's current data (m, q, model, T, Y read at every call).
void contract_model(const Experiment& e, box& X);

// Both write "info.txt" in options.dir, draw on the two frames and return the run's counts.
// When "info.txt" cannot be written the run still completes, then throws platform::file_error.
// A SIVIA run past its box budget leaves "info.txt" as it was and throws box_budget_exceeded.
// The Monte-Carlo estimator draws its points from the shared generator (platform::rand).
estimation_stats estim_sivia(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                             const estimation_options& options = {});
estimation_stats estim_montecarlo(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                                  const estimation_options& options = {});

// The paver itself: paves `initial` (dimension 2, unchanged), drawing on both frames, writing a
// "P = " entry to info_stream per cut and counting the cuts in N_bissect; adds the run's counts
// to stats. estim_sivia opens and closes the report around it.
void sivia(const Experiment& e, Repere& parameter_frame, Repere& data_frame, const box& initial,
           const estimation_options& options, estimation_stats& stats);

#include "run/run_estimate.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "output/write_data.hpp"
#include "records/crown_constituents.hpp"
#include "run/combination.hpp"
#include "run/progress.hpp"

namespace tarven {

namespace {

// Writing, on one thread in sweep order: bytes per second of the fixed-format files and their
// digests, and the seconds of handing one combination's lines of one file to the system.
constexpr double writing_bytes_per_second = 300.0e6;
constexpr double seconds_per_file_write = 4.0e-6;
// Creating, closing and renaming one output file, and the log and manifest beside them.
constexpr double seconds_per_file = 0.5e-3;

// How often the stage behind switch `f` computes over the sweep: with `remembered`, once per
// distinct value of the loop levels it depends on; else whenever one of them changed since the
// combination before, that is, once per value of every level from the innermost it depends on
// outwards. Once when it depends on none.
long long computes_of(int f, const Records& first, const SweepPlan& plan, bool remembered) {
    std::vector<bool> depends(plan.levels.size(), false);
    for (std::size_t l = 0; l < plan.levels.size(); ++l) {
        for (const SweepPlan::Quantity& q : plan.levels[l].quantities) {
            if (switches_of_variable(first.config, q.variable)(f)) depends[l] = true;
        }
    }
    const auto innermost = std::find(depends.begin(), depends.end(), true);
    long long n = 1;
    for (std::size_t l = 0; l < plan.levels.size(); ++l) {
        const bool counts =
            remembered ? depends[l] : l >= static_cast<std::size_t>(innermost - depends.begin());
        if (counts && innermost != depends.end()) n *= plan.levels[l].values;
    }
    return n;
}

// The switches of every stage the stand has, as on the first combination.
FArray<bool, 175> every_stage_switches(const Records& records) {
    SweepState sweep = records.sweep;
    recompute_every_stage(records.config, sweep);
    return sweep.l_flags;
}

// One evaluation of the stages whose switches are set, on a copy of `first`, its times added to
// `seconds` and the time of forming its lines to `*lines`.
void time_pass(const Records& first, const CycleSwitches& cycle, const FArray<bool, 175>& switches,
               ScatteringWorkers& workers, StageSeconds& seconds, double* lines) {
    auto records = std::make_unique<Records>(first);
    records->sweep.l_flags = switches;
    records->sweep.l_flags(flag::first_cycle_done) = true;
    DiscardingConsole quiet;
    UnconvergedSeries uncounted;
    StageMemo none(0);
    compute_combination(cycle, 1, *records, workers, quiet.console, uncounted, none, &seconds);
    if (lines) {
        FamilyCursor family;
        family.advance(true, *records);
        const auto start = std::chrono::steady_clock::now();
        form_combination(family, *records, 1, FormingChoice{});
        *lines += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

// One evaluation timed; where it is cheap (under `cheap_pass` seconds) the mean of up to
// `warm_passes` more, warm, for a steadier time of the microsecond stages.
constexpr double cheap_pass = 1.0e-3;
constexpr int warm_passes = 20;

StageSeconds time_stages(const Records& first, const CycleSwitches& cycle, const FArray<bool, 175>& switches,
                         ScatteringWorkers& workers, double* lines = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    StageSeconds seconds;
    double lines_seconds = 0;
    time_pass(first, cycle, switches, workers, seconds, lines ? &lines_seconds : nullptr);
    int passes = 1;
    if (elapsed() < cheap_pass) {
        seconds = StageSeconds{};
        lines_seconds = 0;
        for (passes = 0; passes < warm_passes && (passes == 0 || elapsed() < 2 * cheap_pass); ++passes) {
            time_pass(first, cycle, switches, workers, seconds, lines ? &lines_seconds : nullptr);
        }
    }
    for (double StageSeconds::*stage :
         {&StageSeconds::permittivities, &StageSeconds::ground, &StageSeconds::trunks, &StageSeconds::crown,
          &StageSeconds::solution}) {
        seconds.*stage /= passes;
    }
    if (lines) *lines = lines_seconds / passes;
    return seconds;
}

// One evaluation of every stage of the combination whose records are `records`, each stage alone
// where it parts: the trunks' scattering from their layer, each crown constituent from the
// crown layer.
struct SampleSeconds {
    StageSeconds whole, layers;
    double lines = 0;
    std::vector<double> constituents;  // of the crown constituents, in their order
};

SampleSeconds time_sample(const Records& records, const CycleSwitches& cycle, ScatteringWorkers& workers) {
    SampleSeconds t;
    const FArray<bool, 175> all = every_stage_switches(records);
    // Every stage but the crown constituents, which are timed one by one below.
    FArray<bool, 175> but_constituents = all;
    for (const CrownConstituent& c : crown_constituents) but_constituents(c.scattering_flag) = false;
    t.whole = time_stages(records, cycle, but_constituents, workers, &t.lines);
    // The layers alone, with the permittivities (a copy of the records holds none computed), which
    // take microseconds.
    FArray<bool, 175> layers_only = but_constituents;
    layers_only(flag::ground_stage) = false;
    layers_only(flag::trunk_scattering) = false;
    t.layers = time_stages(records, cycle, layers_only, workers);
    for (const CrownConstituent& c : crown_constituents) {
        double seconds = 0;
        if (all(c.scattering_flag) && records.config.l_configure(configure::present(c.k))) {
            FArray<bool, 175> alone = layers_only;
            alone(c.scattering_flag) = true;
            seconds = time_stages(records, cycle, alone, workers).crown - t.layers.crown;
        }
        t.constituents.push_back(seconds);
    }
    return t;
}

}  // namespace

RunEstimate estimate_run(const std::vector<const Records*>& samples, const CycleSwitches& cycle,
                         const SweepPlan& plan, int threads, bool memo, int files) {
    // The run reads and checks the deck as this process has so far.
    const double startup_seconds = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    RunEstimate estimate;
    estimate.threads = threads;
    estimate.side_by_side = combinations_side_by_side(threads, plan.combinations);
    ScatteringWorkers workers(estimate.side_by_side ? 1 : threads);
    const Records& first = *samples.front();

    std::vector<SampleSeconds> timed;
    for (const Records* sample : samples) timed.push_back(time_sample(*sample, cycle, workers));
    const auto mean = [&](const auto& of) {
        double sum = 0;
        for (const SampleSeconds& t : timed) sum += of(t);
        return std::max(sum / static_cast<double>(timed.size()), 0.0);
    };
    const auto add = [&](const std::string& name, int f, bool remembered, double seconds) {
        estimate.stages.push_back({name, computes_of(f, first, plan, remembered), seconds});
    };
    const FArray<bool, 175> all = every_stage_switches(first);
    add("permittivities", flag::permittivity_stage, false,
        mean([](const SampleSeconds& t) { return t.whole.permittivities; }));
    add("ground", flag::ground_stage, memo, mean([](const SampleSeconds& t) { return t.whole.ground; }));
    if (all(flag::trunk_scattering)) {
        add("trunk scattering", flag::trunk_scattering, memo,
            mean([](const SampleSeconds& t) { return t.whole.trunks - t.layers.trunks; }));
    }
    add("trunk layer", flag::trunk_stage, false,
        mean([](const SampleSeconds& t) { return t.layers.trunks; }));
    for (std::size_t n = 0; n < crown_constituents.size(); ++n) {
        const CrownConstituent& c = crown_constituents[n];
        if (!all(c.scattering_flag) || !first.config.l_configure(configure::present(c.k))) continue;
        add(c.name, c.scattering_flag, memo, mean([n](const SampleSeconds& t) { return t.constituents[n]; }));
    }
    add("crown layer", flag::crown_stage, false, mean([](const SampleSeconds& t) { return t.layers.crown; }));
    estimate.stages.push_back({"solution and records", plan.combinations,
                               mean([](const SampleSeconds& t) { return t.whole.solution + t.lines; })});

    // Side by side, a stage's evaluations spread over the threads, and the writing of the lines in
    // sweep order goes on meanwhile; else one after the other, each timed on all the threads.
    double work = 0;
    for (const StageEstimate& s : estimate.stages) {
        const long long rounds = estimate.side_by_side ? (s.computes + threads - 1) / threads : s.computes;
        work += static_cast<double>(rounds) * s.seconds;
    }
    const double writing = static_cast<double>(plan.combinations) * files * seconds_per_file_write +
                           static_cast<double>(plan.output_bytes) / writing_bytes_per_second;
    estimate.seconds = startup_seconds + files * seconds_per_file +
                       (estimate.side_by_side ? std::max(work, writing) : work + writing);
    return estimate;
}

namespace {

// Stage evaluations in milliseconds (to microseconds below one); a second and more as a run's
// duration is written.
std::string seconds_text(double seconds) {
    if (seconds >= 1.0) return duration_text(seconds);
    char text[32];
    std::snprintf(text, sizeof text, seconds < 1.0e-3 ? "%.3f ms" : "%.1f ms", seconds * 1.0e3);
    return text;
}

}  // namespace

void print_estimate(const RunEstimate& estimate, std::ostream& out) {
    out << "Stages (times computed x one evaluation" << (estimate.side_by_side ? " on one thread" : "")
        << "):\n";
    for (const StageEstimate& s : estimate.stages) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-22s %12lld x %s\n", s.name.c_str(), s.computes,
                      seconds_text(s.seconds).c_str());
        out << line;
    }
    out << "Run time: about " << seconds_text(estimate.seconds) << " on " << estimate.threads
        << (estimate.threads == 1 ? " thread" : " threads")
        << (estimate.side_by_side ? " (combinations side by side)" : "") << '\n';
}

}  // namespace tarven

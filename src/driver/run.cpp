#include "driver/run.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "common/stop.hpp"
#include "dielectric/dielectric.hpp"
#include "driver/error_log.hpp"
#include "driver/output_lock.hpp"
#include "driver/progress.hpp"
#include "driver/sweep_plan.hpp"
#include "output/banner.hpp"
#include "ground/ground_layer.hpp"
#include "input/deck_lint.hpp"
#include "input/readers.hpp"
#include "input/swept_values.hpp"
#include "input/value_ranges.hpp"
#include "layers/crown_layer.hpp"
#include "layers/trunk_layer.hpp"
#include "output/result_records.hpp"
#include "output/tidy_results.hpp"
#include "output/write_data.hpp"
#include "solution/solve_canopy.hpp"

namespace tarven {

void initialize(CycleSwitches& cycle, SweepState& sweep) {
    sweep.l_flags(flag::first_cycle_done) = false;
    cycle.more_combinations = true;
    for (int j = 1; j <= variable_count; ++j) {
        sweep.i_count(j, 2) = 1;
        sweep.l_flags(flag::varies(j)) = false;
        sweep.l_flags(flag::advanced(j)) = false;
    }
}

namespace {

// Refuses the values of a deck that no physics allows, all of them at once, before any output
// file is opened; for a deck that runs, warns of values outside a model's fitted range. A code
// or value that a stage would stop on stops the run here, as that stage would, with its error
// code or console line.
void check_deck_values(const Records& records, std::ostream& diagnostics) {
    const DeckValueProblems problems = deck_value_problems(records.config, records.registry);
    print_value_problems(problems, problems.errors.empty() && problems.stops.empty(), diagnostics);
    if (!problems.errors.empty()) throw Stop{};  // its lines are printed
    if (!problems.stops.empty()) throw problems.stops.front().stop;
}

// Reads the deck and refuses what a run cannot compute; a deck with fields that may not say
// what was meant gets one line, and --check lists them.
void read_checked_input(const RunPaths& paths, Records& records, std::ostream& diagnostics) {
    DeckDirectory deck(paths.deck_dir);
    read_input(deck, records);
    if (const std::size_t findings = deck_findings(deck, records).size(); findings > 0) {
        diagnostics << "tarven: warning: " << findings_summary(findings) << '\n';
    }
    check_deck_values(records, diagnostics);
}

// The stages of one combination, in their fixed order, and its records.
void run_combination(const CycleSwitches& cycle, int combination_count, Records& records, OutputWriter& writer,
                     ScatteringWorkers& workers, Console& console) {
    const auto& l_flags = records.sweep.l_flags;
    auto& first_cycle_done = records.sweep.l_flags(flag::first_cycle_done);
    if (!first_cycle_done) logo(console);
    if (l_flags(flag::permittivity_stage)) {
        dielectric(records.registry, records.config, l_flags, records.dielectric.c_dielectric);
    }
    if (l_flags(flag::ground_stage)) {
        ground_layer(records.registry, records.config, records.dielectric.c_dielectric, records.sweep,
                     records.ground, console);
    }
    console.line(" ");
    console.line("I = " + std::to_string(combination_count));
    if (l_flags(flag::trunk_stage)) {
        trunk_layer(records.config, records.registry, records.dielectric.c_dielectric, records.sweep,
                    records.trunk, workers, console);
    }
    if (l_flags(flag::crown_stage)) {
        console.line("calling crown_layer");
        crown_layer(cycle.crown_present, records.config, records.registry, records.dielectric.c_dielectric,
                    records.sweep, records.crown, workers, console);
    }
    console.line("calling solve_canopy");
    solve_canopy(cycle.crown_present, records.config, records.registry, records.sweep, records.ground,
                 records.crown, records.trunk, records.solution);
    format_output(records.sweep, records.solution, records.output);
    writer.write_data(cycle.new_family, records, combination_count);
    first_cycle_done = true;
}

// A stop inside a combination whose only report is a console line (a series that does not
// converge) says on standard error too which combination stopped, by its varying inputs.
void name_the_combination(Stop& stop, int combination, const Records& records) {
    if (!stop.diagnostic.empty() || stop.console_line.empty()) return;
    std::string inputs;
    for (const int j : varying_variables(records.sweep)) {
        const int index = records.sweep.i_count(j, 2);
        const std::string value =
            table_permittivity(j, records.config.l_configure) != nullptr
                ? "row " + std::to_string(index)
                : swept_value_text(j, index, current_value(records.registry, j), records.config.l_configure,
                                   records.registry);
        inputs += (inputs.empty() ? " (" : ", ") + std::string(swept_variable(j).name) + " " + value;
    }
    if (!inputs.empty()) inputs += ")";
    const std::size_t text = stop.console_line.find_first_not_of(' ');
    stop.diagnostic = "tarven: combination " + std::to_string(combination) + inputs + " stopped: " +
                      stop.console_line.substr(text == std::string::npos ? 0 : text);
}

void run_cycles(const RunOptions& options, Records& records, OutputWriter& writer, Console& console,
                std::ostream& diagnostics, Progress& progress) {
    read_checked_input(options.paths, records, diagnostics);
    CycleSwitches cycle;
    initialize(cycle, records.sweep);
    // The threads of the orientation averages, each with its cylinder-series workspace.
    ScatteringWorkers workers(configured_threads(options.threads));
    int combination_count = 0;
    while (cycle.more_combinations) {
        ++combination_count;
        start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, console);
        if (combination_count == 1) {
            const SweepPlan plan = sweep_plan(records);
            progress.start(plan.combinations, plan.families, plan.output_bytes);
        }
        try {
            run_combination(cycle, combination_count, records, writer, workers, console);
        } catch (Stop& stop) {
            name_the_combination(stop, combination_count, records);
            throw;
        }
        progress.done(combination_count);
    }
    progress.clear();
    writer.finish();
}

// Logs, prints and returns the exit status of a stop; output files keep what they hold.
int report_stop(const Stop& stop, const std::filesystem::path& output_dir, Console& console,
                std::ostream& diagnostics) {
    if (!stop.console_line.empty()) console.line(stop.console_line);
    console.flush();
    if (!stop.diagnostic.empty()) diagnostics << stop.diagnostic << '\n';
    if (stop.error_code != 0) {
        try {
            write_error(stop.error_code, output_dir);
            // The error file holds the message; standard error says where it is.
            diagnostics << "tarven: stopped with error " << stop.error_code << ", logged in "
                        << (output_dir / "error_messages.output").string() << '\n';
        } catch (const Stop& failed_log) {
            diagnostics << failed_log.diagnostic << '\n';
        }
    }
    return stop.status;
}

// Runs `body`; returns 0 when it ends, or the exit status of its stop. Anything else that fails
// (memory exhausted, a file-system failure) is the run's normal stop too.
template <class Body, class BeforeReport = void (*)()>
int guarded(const RunPaths& paths, Console& console, std::ostream& diagnostics, const Body& body,
            const BeforeReport& before_report = [] {}) {
    try {
        body();
        console.flush();
        return 0;
    } catch (const Stop& stop) {
        before_report();
        return report_stop(stop, paths.output_dir, console, diagnostics);
    } catch (const std::exception& failure) {
        before_report();
        console.flush();
        diagnostics << "tarven: the run stopped: " << failure.what() << '\n';
        return 1;
    }
}

// After a stop: whether the output files in the directory come from this run or an earlier one.
void say_whose_outputs(const OutputWriter& writer, const std::filesystem::path& dir, std::ostream& diagnostics) {
    if (writer.wrote_files()) {
        diagnostics << "tarven: the output files in " << dir.string()
                    << " were written by this run, up to the combination before the stop\n";
        return;
    }
    std::error_code ignored;
    for (const OutputFile& file : output_files) {
        if (std::filesystem::exists(dir / file.name, ignored)) {
            diagnostics << "tarven: this run wrote no output file; those in " << dir.string()
                        << " are left from an earlier run\n";
            return;
        }
    }
}

}  // namespace

void print_value_problems(const DeckValueProblems& problems, bool warnings, std::ostream& diagnostics) {
    // The warnings first, so that the lines of a stop end the report together.
    if (warnings) {
        for (const std::string& w : problems.warnings) diagnostics << "tarven: warning: " << w << '\n';
    }
    for (const std::string& e : problems.errors) diagnostics << "tarven: " << e << '\n';
    for (const StageStop& s : problems.stops) diagnostics << "tarven: " << s.line << '\n';
}

std::string output_directory_problem(const std::filesystem::path& dir) {
    std::error_code ignored;
    if (std::filesystem::is_directory(dir, ignored)) return {};
    return "tarven: the output directory " + dir.string() +
           (std::filesystem::exists(dir, ignored) ? " is not a directory" : " does not exist; create it before the run");
}

int prepare_first_cycle(const RunOptions& options, Console& console, std::ostream& diagnostics) {
    auto records = std::make_unique<Records>();
    return guarded(options.paths, console, diagnostics, [&] {
        read_checked_input(options.paths, *records, diagnostics);
        CycleSwitches cycle;
        initialize(cycle, records->sweep);
        start_loop(cycle, records->config, records->registry, records->dielectric, records->sweep, console);
        if (records->sweep.l_flags(flag::permittivity_stage)) {
            dielectric(records->registry, records->config, records->sweep.l_flags, records->dielectric.c_dielectric);
        }
    });
}

int run(const RunOptions& options, Console& console, std::ostream& diagnostics) {
    const RunPaths& paths = options.paths;
    // Every output, the error log included, goes to the output directory.
    if (const std::string problem = output_directory_problem(paths.output_dir); !problem.empty()) {
        diagnostics << problem << '\n';
        return 1;
    }
    auto records = std::make_unique<Records>();
    OutputWriter writer(paths.output_dir, options.csv);
    Progress progress(diagnostics, options.live_progress);
    std::unique_ptr<OutputDirectoryLock> lock;
    const int status = guarded(
        paths, console, diagnostics,
        [&] {
            lock = std::make_unique<OutputDirectoryLock>(paths.output_dir);
            run_cycles(options, *records, writer, console, diagnostics, progress);
        },
        [&] { progress.clear(); });
    if (status != 0 && lock) say_whose_outputs(writer, paths.output_dir, diagnostics);
    return status;
}

}  // namespace tarven

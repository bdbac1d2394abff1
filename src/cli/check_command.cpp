#include "cli/check_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/error_log.hpp"
#include "common/stop.hpp"
#include "common/worker_pool.hpp"
#include "deck/field_repair.hpp"
#include "input/deck_lint.hpp"
#include "input/readers.hpp"
#include "input/value_ranges.hpp"
#include "output/write_data.hpp"
#include "plan/sweep_plan.hpp"
#include "run/biomass_bound.hpp"
#include "run/combination.hpp"
#include "run/deck_reading.hpp"
#include "run/progress.hpp"
#include "run/run_estimate.hpp"
#include "safety/output_directory.hpp"
#include "safety/output_lock.hpp"
#include "safety/size_guards.hpp"
#include "safety/stale_outputs.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

namespace {

// "soil moisture (variable 3, cm3/cm3): 0.10 0.15 0.20", a long list shortened in the middle:
// "1 2 3 4 5 ... 96 97 98 99 100 (100 values)".
std::string quantity_line(const SweepPlan::Quantity& q, int values) {
    std::string line = std::string(swept_variable(q.variable).name) + " (variable " +
                       std::to_string(q.variable) + (q.unit.empty() ? "" : ", " + q.unit) + "):";
    for (const std::string& v : q.first_values) line += " " + v;
    if (q.last_values.empty()) return line;
    line += " ...";
    for (const std::string& v : q.last_values) line += " " + v;
    return line + " (" + std::to_string(values) + " values)";
}

void print_plan(const SweepPlan& plan, std::ostream& out) {
    out << "Sweep plan (innermost level first):\n";
    if (plan.levels.empty()) out << "  no quantity varies\n";
    for (const SweepPlan::Level& l : plan.levels) {
        if (l.quantities.size() == 1) {
            out << "  level " << l.level << ": " << quantity_line(l.quantities.front(), l.values) << '\n';
            continue;
        }
        out << "  level " << l.level << ": " << l.values << " values each, stepped together:\n";
        for (const SweepPlan::Quantity& q : l.quantities) out << "    " << quantity_line(q, l.values) << '\n';
    }
    for (const std::string& note : plan.notes) out << "  note: " << note << '\n';
    out << "Combinations: " << count_text(plan.combinations, plan.combinations_beyond) << " in "
        << count_text(plan.families, plan.families_beyond)
        << (plan.families == 1 && !plan.families_beyond ? " family" : " families") << '\n';
    const std::string about = plan.output_beyond ? "more than " : "about ";
    if (plan.formats.fixed)
        out << "Output: " << about << byte_text(plan.output_bytes) << " of fixed-format files\n";
    if (plan.formats.csv)
        out << "Output: " << about << byte_text(plan.csv_bytes)
            << " of CSV files (results.csv, layers.csv)\n";
    if (plan.formats.netcdf) {
        out << "Output: " << (plan.output_beyond ? "more than " : "at most ") << byte_text(plan.netcdf_bytes)
            << " of netCDF (results.nc, before compression)\n";
    }
}

// The records of the sweep's last combination, walked to from the first's (records and switches)
// without computing; none for a single combination or a sweep too long to walk at once.
std::unique_ptr<Records> last_combination(const Records& first, const CycleSwitches& first_cycle,
                                          const SweepPlan& plan) {
    constexpr long long walked = 100000;
    if (plan.combinations < 2 || plan.combinations > walked || plan.combinations_beyond) return nullptr;
    auto records = std::make_unique<Records>(first);
    CycleSwitches cycle = first_cycle;
    DiscardingConsole quiet;
    while (cycle.more_combinations) next_combination(cycle, *records, quiet.console);
    return records;
}

// The first combination as the run computes it, formed for the run's formats: its CSV rows
// measure the output's size, and a stop the run would make in it is found here.
FormedCombination first_combination(const Records& first, const CycleSwitches& cycle,
                                    const RunOptions& options) {
    auto records = std::make_unique<Records>(first);
    OutputWriter writer(options.paths.output_dir, options.formats);
    writer.prepare_cube(*records, {});
    ScatteringWorkers workers(configured_threads(options.threads));
    DiscardingConsole quiet;
    UnconvergedSeries uncounted;
    StageMemo none(0);
    compute_combination(cycle, 1, *records, workers, quiet.console, uncounted, none);
    FamilyCursor at;
    at.advance(cycle.new_family, *records);
    return form_combination(at, *records, 1, writer.forming());
}

// Whether the output directory exists; what would keep a run from using it goes to `diagnostics`
// and clears `runnable`.
bool report_output_directory(const std::filesystem::path& dir, bool& runnable, std::ostream& diagnostics) {
    if (const std::string problem = output_directory_problem(dir); !problem.empty()) {
        diagnostics << problem << '\n';
        runnable = false;
        return false;
    }
    for (const std::string& refusal : output_directory_use_problems(dir)) {
        diagnostics << refusal << '\n';
        runnable = false;
    }
    return true;
}

// The files of an earlier run that the run would remove.
void print_stale_outputs(const RunOptions& options, const Configuration& config, std::ostream& out) {
    std::string names;
    for (const std::string& name : stale_outputs(options.paths.output_dir, config, options.formats))
        names += (names.empty() ? "" : ", ") + name;
    if (!names.empty())
        out << "Removes, left from an earlier run and not written by this one: " << names << '\n';
}

// How long the run would take. The stages' cost varies over the sweep: the last combination is
// timed too where the sweep is short enough to walk.
void print_run_estimate(const Records& records, const CycleSwitches& cycle, const SweepPlan& plan,
                        const RunOptions& options, std::ostream& out) {
    const auto files = static_cast<int>(OutputWriter::file_names(records.config, options.formats).size());
    std::vector<const Records*> samples{&records};
    const std::unique_ptr<Records> last = last_combination(records, cycle, plan);
    if (last) samples.push_back(last.get());
    print_estimate(
        estimate_run(samples, cycle, plan, configured_threads(options.threads), options.cache_mb > 0, files),
        out);
}

// What a run would print or log for `stop`, on standard error here; nothing is written.
void report_stop_as_a_run_would(const Stop& stop, std::ostream& diagnostics) {
    if (!stop.console_line.empty()) diagnostics << "tarven: console:" << stop.console_line << '\n';
    if (!stop.diagnostic.empty()) diagnostics << stop.diagnostic << '\n';
    if (stop.error_code != 0)
        diagnostics << "tarven: error " << stop.error_code << ": " << error_message(stop.error_code) << '\n';
}

}  // namespace

int check_deck(const RunOptions& options, std::ostream& out, std::ostream& diagnostics) {
    // Every console line of the check is dropped: it reports on `out` and `diagnostics` alone.
    std::ostringstream console_text;
    Console console(console_text);
    auto records = std::make_unique<Records>();
    bool runnable = true;
    bool needs_force = false;  // only the size guards refuse it
    const bool output_dir_exists = report_output_directory(options.paths.output_dir, runnable, diagnostics);
    std::unique_ptr<DeckDirectory> deck;
    bool reading_complete = false;
    try {
        if (!read_reporting_fields(options.paths.deck_dir, *records, diagnostics, deck)) {
            out << "The deck would not run.\n";
            return 1;
        }
        reading_complete = true;
        for (const std::string& finding : deck_findings(*deck, *records)) {
            diagnostics << "tarven: warning: " << finding << '\n';
        }
        if (output_dir_exists) {
            const auto names = OutputWriter::file_names(records->config, options.formats);
            for (const std::string& problem : output_file_problems(options.paths.output_dir, names)) {
                diagnostics << problem << '\n';
                runnable = false;
            }
        }
        const DeckValueProblems problems =
            deck_value_problems(records->config, records->registry, records->sweep.i_nest);
        print_value_problems(problems, true, diagnostics);
        if (!problems.errors.empty()) {
            out << "The deck would not run.\n";
            return 1;
        }
        // The stop a run would make on the first of them, reported below.
        if (!problems.stops.empty()) throw problems.stops.front().stop;
        CycleSwitches cycle = start_sweep(*records, console);
        std::optional<FormedCombination> first;
        try {
            if (forms_biomass(options.formats)) refuse_biomass_beyond_precision(*records, cycle);
            first = first_combination(*records, cycle, options);
        } catch (const Stop&) {
            print_plan(sweep_plan(*records, options.formats), out);
            throw;
        }
        const SweepPlan plan = sweep_plan(*records, options.formats, &*first);
        first.reset();
        print_plan(plan, out);
        if (output_dir_exists && !options.resume) print_stale_outputs(options, records->config, out);
        if (!plan.combinations_beyond) print_run_estimate(*records, cycle, plan, options, out);
        // The size guards of a run with the same options.
        const SizeGuardLines guards =
            size_guards(plan, options.paths.output_dir, free_bytes(options.paths.output_dir), options.force);
        for (const std::string& line : guards.warnings) diagnostics << line << '\n';
        for (const std::string& line : guards.refusals) diagnostics << line << '\n';
        if (!guards.refusals.empty()) {
            needs_force = runnable && guards.forceable;
            runnable = false;
        }
    } catch (const Stop& stop) {
        // The fields read before a stop of the readers may explain it (a step of "5" read as
        // 0.05 that does not reach STOP).
        if (deck && !reading_complete) {
            for (const std::string& finding : deck_field_findings(*deck, *records)) {
                diagnostics << "tarven: warning: " << finding << '\n';
            }
        }
        report_stop_as_a_run_would(stop, diagnostics);
        out << "The deck would not run.\n";
        return 1;
    } catch (const std::exception& failure) {
        diagnostics << "tarven: the check stopped: " << failure.what() << '\n';
        out << "The deck would not run.\n";
        return 1;
    }
    out << (runnable      ? "The deck would run.\n"
            : needs_force ? "The deck would run only with --force.\n"
                          : "The deck would not run.\n");
    return runnable ? 0 : 1;
}

}  // namespace tarven

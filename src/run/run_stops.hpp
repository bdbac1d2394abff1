#pragma once
// How a run ends early: a stop named by its combination, an interruption, and the report and
// exit status of either.
#include <exception>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "output/write_data.hpp"
#include "records/records.hpp"
#include "run/run.hpp"
#include "run/run_ledger.hpp"

namespace tarven {

// A stop inside a combination whose only report is a console line (a series that does not
// converge) says on standard error too which combination stopped, by its varying inputs.
void name_the_combination(Stop& stop, int combination, const Records& records);

// A signal asked the run to end: after the combination in hand, with every file whole up to it.
// Before the run has written anything (its first combination, its log, the removal of an earlier
// run's files), it leaves the output directory as it found it.
[[noreturn]] void stop_interrupted(int signal, int combination, const RunOptions& options, RunLedger& ledger,
                                   const OutputWriter& writer);

// The reason of a stop in a line, for the manifest.
std::string stop_reason(const Stop& stop);

// Logs, prints and returns the exit status of a stop; output files keep what they hold.
int report_stop(const Stop& stop, const std::filesystem::path& output_dir, Console& console,
                std::ostream& diagnostics);

// Runs `body`; returns 0 when it ends, or the exit status of its stop. Anything else that fails
// (memory exhausted, a file-system failure) is the run's normal stop too.
template <class Body, class BeforeReport = void (*)(const std::string&)>
int guarded(
    const RunPaths& paths, Console& console, std::ostream& diagnostics, const Body& body,
    const BeforeReport& before_report = [](const std::string&) {}) {
    try {
        body();
        console.flush();
        return 0;
    } catch (const Stop& stop) {
        before_report(stop_reason(stop));
        return report_stop(stop, paths.output_dir, console, diagnostics);
    } catch (const std::bad_alloc&) {
        before_report("out of memory");
        console.flush();
        diagnostics << "tarven: the run stopped: out of memory\n";
        return 1;
    } catch (const std::exception& failure) {
        before_report(failure.what());
        console.flush();
        diagnostics << "tarven: the run stopped: " << failure.what() << '\n';
        return 1;
    }
}

}  // namespace tarven

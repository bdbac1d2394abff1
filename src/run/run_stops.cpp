/*
 * Shapes the early end of a run, with the Stop object as the carrier. A stop raised in a
 * combination may first gain a diagnostic from name_the_combination, and a signal becomes a Stop
 * in stop_interrupted. The handler in guarded then takes a one-line reason from stop_reason for
 * the manifest and passes the same object to report_stop, which prints it and yields the exit
 * status.
 */
#include "run/run_stops.hpp"

#include <filesystem>
#include <ostream>
#include <string>

#include "common/error_log.hpp"
#include "common/joined.hpp"
#include "common/output_file.hpp"
#include "common/stop.hpp"
#include "input/swept_values.hpp"
#include "output/tidy_results.hpp"
#include "output/write_data.hpp"
#include "safety/interrupts.hpp"

namespace tarven {

void name_the_combination(Stop& stop, int combination, const Records& records) {
    // A diagnostic already there is kept, and a stop without a console line has nothing to quote.
    if (!stop.diagnostic.empty() || stop.console_line.empty()) return;
    std::string inputs;
    for (const int j : varying_variables(records.sweep)) {
        const int index = records.sweep.i_count(j, 2);
        // A variable read from a permittivity table is named by its row, as "row 3"; others by
        // their value.
        const std::string value = table_permittivity(j, records.config.l_configure) != nullptr
                                      ? "row " + std::to_string(index)
                                      : swept_value_text(j, index, current_value(records.registry, j),
                                                         records.config.l_configure, records.registry);
        inputs += (inputs.empty() ? " (" : ", ") + std::string(swept_variable(j).name) + " " + value;
    }
    if (!inputs.empty()) inputs += ")";
    // The test for npos matters for a line of blanks only: substr(npos) would throw, so such a
    // line is quoted as it is.
    const std::size_t text = stop.console_line.find_first_not_of(' ');
    stop.diagnostic = "tarven: combination " + std::to_string(combination) + inputs +
                      " stopped: " + stop.console_line.substr(text == std::string::npos ? 0 : text);
}

[[noreturn]] void stop_interrupted(int signal, int combination, const RunOptions& options, RunLedger& ledger,
                                   const OutputWriter& writer) {
    // Set before the throw, so that run_manifest can name the signal in the status.
    ledger.interrupted_by = signal;
    const std::string by = std::string("tarven: interrupted by ") + signal_name(signal);
    // The error code 0 keeps report_stop from writing an error file. The exit status follows the
    // shell's custom: SIGINT, which is 2, gives 130.
    throw Stop{0,
               {},
               !writer.wrote_files()
                   ? by + " before the first combination; nothing was written"
                   : by + " after combination " + std::to_string(combination) + " of " +
                         std::to_string(ledger.planned) + "; the output files are kept in " +
                         options.paths.output_dir.string() +
                         " as *.partial, whole up to it; tarven --resume continues the run",
               128 + signal};
}

std::string stop_reason(const Stop& stop) {
    const auto trimmed = [](std::string text) {
        // The program's prefix of 8 characters and leading blanks go, so "tarven:  disk full"
        // becomes "disk full".
        if (text.rfind("tarven: ", 0) == 0) text.erase(0, 8);
        const std::size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    };
    // The most specific text wins: the diagnostic, then the console line, then the message of the
    // error code.
    if (!stop.diagnostic.empty()) return trimmed(stop.diagnostic);
    if (!stop.console_line.empty()) return trimmed(stop.console_line);
    if (stop.error_code != 0)
        return "error " + std::to_string(stop.error_code) + ": " +
               trimmed(std::string(error_message(stop.error_code)));
    return "values of the deck refused";
}

int report_stop(const Stop& stop, const std::filesystem::path& output_dir, Console& console,
                std::ostream& diagnostics) {
    // The console is flushed before the diagnostics are written, so that the run's own text comes
    // out ahead of the reason it stopped.
    if (!stop.console_line.empty()) console.line(stop.console_line);
    console.flush();
    if (!stop.diagnostic.empty()) diagnostics << stop.diagnostic << '\n';
    if (stop.error_code != 0) {
        // write_error may itself stop. This runs inside the handler of guarded, where a second
        // Stop would escape, so it is caught and its text printed; the exit status stays that of
        // the first stop.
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

}  // namespace tarven

#pragma once
// The run ends by throwing a Stop; only the driver catches it and ends the process.
// Deep code never calls exit(): output files keep what was written before the stop.
#include <string>
#include <utility>

namespace tarven {

// Where a deck field that could not be read sits (line 0: the stop is about no field).
struct FieldSpot {
    std::string file;
    int line = 0, first = 0, last = 0;
};

struct Stop {
    int error_code = 0;        // logged to the error file when non-zero
    std::string console_line;  // printed on the console when non-empty
    std::string diagnostic;    // printed on standard error when non-empty
    int status = 1;            // process exit status
    FieldSpot field = {};      // a field that is not a number
};

// A detected input or configuration error with a code of the error log.
inline Stop error_stop(int code) { return Stop{code, {}, {}, 1}; }
[[noreturn]] inline void stop_with_error(int code) { throw error_stop(code); }

// A stopping condition whose only report is one console line.
inline Stop console_line_stop(std::string line) { return Stop{0, std::move(line), {}, 1}; }
[[noreturn]] inline void stop_with_console_line(std::string line) {
    throw console_line_stop(std::move(line));
}

// A fault in the deck or the run directory that has no error code: one clear line
// naming the file (and line and columns where they apply).
[[noreturn]] inline void stop_with_diagnostic(std::string text) {
    throw Stop{0, {}, "tarven: " + std::move(text), 1};
}

// A state that no input can produce, reported like any other stop rather than by terminating
// the process.
[[noreturn]] inline void stop_with_internal_error(const std::string& what) {
    throw Stop{0, {}, "tarven: internal error: " + what, 1};
}

}  // namespace tarven

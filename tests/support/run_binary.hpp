#pragma once
// Runs the built tarven binary in a deck directory, as a user would.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarven::testing {

struct BinaryRun {
    int status = -1;
    std::string out;  // console
    std::string err;  // diagnostics
};

// Runs the binary in `deck_dir`; `environment` is prefixed to the command, e.g.
// "TARVEN_THREADS=2", and `arguments` follow it (shell words).
BinaryRun run_tarven(const std::filesystem::path& deck_dir, const std::string& environment = "",
                     const std::string& arguments = "");

// The diagnostics without the warning lines ("tarven: warning: ..."), the line that opens every
// run ("tarven: run of ...") and the progress lines of a long run ("tarven: combination n of N
// (...), ... elapsed, about ... left"), for tests of other lines.
inline std::string without_notices(const std::string& err) {
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = err.find('\n', at);
        const std::size_t next = end == std::string::npos ? err.size() : end + 1;
        const std::string_view line(err.data() + at, next - at);
        const bool progress =
            line.rfind("tarven: combination ", 0) == 0 && line.find(" elapsed, about ") != line.npos;
        if (!line.starts_with("tarven: warning: ") && !line.starts_with("tarven: run of ") && !progress) {
            kept.append(line);
        }
        at = next;
    }
    return kept;
}

}  // namespace tarven::testing

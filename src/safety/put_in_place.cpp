#include "safety/put_in_place.hpp"

#include <cerrno>
#include <optional>

#include "common/joined.hpp"
#include "common/output_file.hpp"
#include "common/sha256.hpp"
#include "common/stop.hpp"
#include "output/partial_file.hpp"

namespace tarven {

bool every_combination_written(const RunManifest& m) {
    // A shard counts its combinations by their numbers in the whole sweep.
    const long long last = m.shard.empty() ? m.combinations_planned : m.last_combination;
    return last > 0 && m.combinations_completed == last;
}

std::string how_to_finish(const std::filesystem::path& dir, const std::vector<OutputFileState>& outputs) {
    std::vector<std::string> waiting;
    for (const OutputFileState& o : outputs) {
        if (o.file != o.name) waiting.push_back(o.name);
    }
    const bool one = waiting.size() == 1;
    return "tarven: every combination is written, and the files are in place in " + dir.string() +
           " but for " + joined(waiting) + ", complete as " +
           (one ? waiting.front() + partial_suffix : "*.partial") + ": remove what is at " +
           (one ? (dir / waiting.front()).string() : "their names") + ", then tarven --resume puts " +
           (one ? "it" : "them") + " in place; manifest.json lists each file under the name it has";
}

std::vector<std::string> put_in_place(const std::filesystem::path& dir, RunManifest m) {
    for (const OutputFileState& o : m.outputs) {
        const std::filesystem::path path = dir / o.file;
        const std::optional<FileDigest> read = digest_of_file(path.string());
        if (!read) stop_with_diagnostic("cannot resume: " + path.string() + " cannot be read");
        if (read->size != o.size || read->digest.hex() != o.sha256) {
            stop_with_diagnostic("cannot resume: " + path.string() + " is not what the run left (" +
                                 std::to_string(read->size) + " bytes, " + std::to_string(o.size) +
                                 " in the manifest)");
        }
    }
    std::vector<std::string> placed;
    std::string failures;
    for (OutputFileState& o : m.outputs) {
        if (o.file == o.name) continue;
        std::error_code failed;
        std::filesystem::rename(dir / o.file, dir / o.name, failed);
        if (failed) {
            if (failures.empty()) m.status = "failed writing " + o.name + ": " + failed.message();
            failures += "tarven: failed writing " + (dir / o.name).string() + ": " + failed.message() + "\n";
            continue;
        }
        o.file = o.name;
        placed.push_back(o.name);
    }
    if (failures.empty()) m.status = "complete";
    std::filesystem::path failed_file;
    if (!write_manifest(dir, m, &failed_file)) {
        stop_with_diagnostic("cannot write " + failed_file.string() + ": " + write_failure_text(errno));
    }
    if (!failures.empty()) throw Stop{0, {}, failures + how_to_finish(dir, m.outputs), 1};
    return placed;
}

}  // namespace tarven

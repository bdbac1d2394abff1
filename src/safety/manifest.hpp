#pragma once
// manifest.json: what a run that wrote output files left in the output directory and how it
// ended, so that a reader (or --resume) can tell a complete set of files from a partial one.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/write_data.hpp"

namespace tarven {

inline constexpr const char* manifest_file = "manifest.json";
// The last member of a manifest: the SHA-256 of its other members as this program writes them, so
// that a manifest changed by hand (or by anything but a run) is known for what it is.
inline constexpr const char* manifest_digest_key = "content_sha256";

struct DeckFileDigest {
    std::string name;
    std::string sha256;
};

struct RunManifest {
    std::string version;
    // "complete", "stopped: REASON", "interrupted by SIGINT", "failed writing FILE: REASON".
    std::string status;
    std::string deck_directory;
    std::vector<DeckFileDigest> deck_files;  // the files the readers read, in reading order
    bool csv = true;
    bool fixed = true;
    bool netcdf = false;
    int threads = 0;
    long long combinations_planned = 0;
    int combinations_completed = 0;  // whole combinations in every output file
    int families_completed = 0;
    // A shard of a sweep ("K/N", empty for a whole run): its combinations and families, numbered
    // as in the whole sweep; combinations_completed and families_completed are then the numbers
    // of the last whole combination and the last family begun.
    std::string shard;
    long long families_planned = 0;
    long long first_combination = 0, last_combination = 0, first_family = 0, last_family = 0;
    int merged_shards = 0;  // the manifest of tarven merge: the number of shards joined
    std::vector<OutputFileState> outputs;
    // The warnings of the whole run (series that did not converge, sigma0 beyond first-order
    // transfer), as printed on standard error.
    std::vector<std::string> warnings;
    // Output files of an earlier run that this run does not write, removed at its start.
    std::vector<std::string> removed;
};

// The manifest as JSON text, one item per line.
std::string manifest_json(const RunManifest& m);

// Writes dir/manifest.json (through a temporary name, renamed into place); false when it fails,
// with errno and, where given, `failed_file` (the temporary or the final name) saying why.
bool write_manifest(const std::filesystem::path& dir, const RunManifest& m,
                    std::filesystem::path* failed_file = nullptr);

// Reads dir/manifest.json as JSON, whatever its layout (re-indented, on one line, with CRLF line
// ends); nothing (with the reason in `why`) when it is missing, empty, too large, not JSON, not
// one of ours, or changed since it was written (its members not those its digest is of).
std::optional<RunManifest> read_manifest(const std::filesystem::path& dir, std::string& why);

}  // namespace tarven

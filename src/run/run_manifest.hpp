#pragma once
// The manifest of a run: as it goes (so that a run killed outright continues from it) and at its
// end, however it ends.
#include <filesystem>
#include <ostream>

#include "output/write_data.hpp"
#include "run/run.hpp"
#include "run/run_ledger.hpp"
#include "safety/manifest.hpp"

namespace tarven {

// The manifest of a run that wrote output files; `status` is the run's exit status so far.
RunManifest run_manifest(const RunOptions& options, const OutputWriter& writer, const RunLedger& ledger,
                         int status, bool running = false);

// The manifest of a run in progress, at its last whole combination: written once its files hold
// the first and brought up to date at every family and every few seconds, so that a run killed
// outright (SIGKILL, a second signal, a power cut) continues from it. A manifest that cannot be
// written now is written again at the end, where its failure counts.
inline constexpr double running_manifest_seconds = 2.0;

void write_running_manifest(const RunOptions& options, const OutputWriter& writer, const RunLedger& ledger);

// Writes the manifest; on a full disk the console log, a copy of what the run printed, gives up
// the tail of its text to make room for it, since a continued run needs the manifest.
bool write_manifest_making_room(const std::filesystem::path& dir, const RunManifest& manifest,
                                std::ostream& diagnostics, std::filesystem::path& failed_file);

}  // namespace tarven

/*
 * Gathers what the options, the output writer and the ledger know of a run into one manifest
 * record, and gets that record onto the disk. The manifest of a run in progress is the same record
 * with another status. When a write fails for lack of space, the errno that write_manifest leaves
 * behind leads to one more try, after the console log is cut.
 */
#include "run/run_manifest.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "common/joined.hpp"
#include "common/output_file.hpp"
#include "common/version.hpp"
#include "input/swept_values.hpp"
#include "output/write_data.hpp"
#include "run/run_account.hpp"
#include "safety/interrupts.hpp"
#include "safety/manifest.hpp"

namespace tarven {

RunManifest run_manifest(const RunOptions& options, const OutputWriter& writer, const RunLedger& ledger,
                         int status, bool running) {
    RunManifest m;
    m.version = program_version;
    // The order of the tests decides which reason is named: a run that met both a failed write and
    // a signal reads "failed writing ...".
    if (running) {
        m.status = "running";
    } else if (status == 0) {
        m.status = "complete";
    } else if (!writer.failed_write().empty()) {
        m.status = "failed writing " + writer.failed_write();
    } else if (ledger.interrupted_by != 0) {
        m.status = std::string("interrupted by ") + signal_name(ledger.interrupted_by);
    } else {
        m.status = "stopped: " + ledger.stop_reason;
    }
    // An error here leaves the path empty and does not stop the manifest; "." and ".." are folded
    // by text alone, without resolving links.
    std::error_code ignored;
    const std::filesystem::path deck = std::filesystem::absolute(options.paths.deck_dir, ignored);
    m.deck_directory = deck.lexically_normal().string();
    m.deck_files = ledger.deck_files;
    m.csv = options.formats.csv;
    m.fixed = options.formats.fixed;
    m.netcdf = options.formats.netcdf;
    m.threads = ledger.threads;
    m.combinations_planned = ledger.planned;
    m.combinations_completed = writer.combinations_written();
    m.families_completed = writer.families_written();
    m.outputs = writer.file_states();
    m.removed = ledger.removed;
    if (ledger.shard.shard.chosen()) {
        m.shard = shard_text(ledger.shard.shard);
        m.families_planned = ledger.shard.families;
        m.first_combination = ledger.shard.first_combination;
        m.last_combination = ledger.shard.last_combination;
        m.first_family = ledger.shard.first_family;
        m.last_family = ledger.shard.last_family;
    }
    return m;
}

void write_running_manifest(const RunOptions& options, const OutputWriter& writer, const RunLedger& ledger) {
    // The status 0 has no effect, since run_manifest tests `running` first.
    write_manifest(options.paths.output_dir, run_manifest(options, writer, ledger, 0, true));
}

bool write_manifest_making_room(const std::filesystem::path& dir, const RunManifest& manifest,
                                std::ostream& diagnostics, std::filesystem::path& failed_file) {
    if (write_manifest(dir, manifest, &failed_file)) return true;
    if (errno != ENOSPC) return false;
    const std::filesystem::path log = dir / console_log_name;
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(log, failed);
    // The manifest's bytes and the file system's blocks around them.
    const std::uintmax_t room = manifest_json(manifest).size() + 65536;
    if (failed || size == 0) return false;
    // For a log of 100000 bytes and a manifest of 2000, room is 67536 and keep 32464; a log no
    // larger than room is given up whole.
    std::uintmax_t keep = size > room ? size - room : 0;
    {
        std::ifstream in(log, std::ios::binary);
        std::string head(static_cast<std::size_t>(keep), '\0');
        in.read(head.data(), static_cast<std::streamsize>(keep));
        // The cut moves back to the last line end in the kept part, or to the start when there is
        // none, so that the note added below begins a line.
        const std::size_t line_end = head.rfind('\n');
        keep = line_end == std::string::npos ? 0 : line_end + 1;
    }
    std::filesystem::resize_file(log, keep, failed);
    if (failed || !write_manifest(dir, manifest, &failed_file)) return false;
    diagnostics << "tarven: warning: the disk is full: " << log.string() << " lost its last " << size - keep
                << " bytes to make room for " << (dir / manifest_file).string() << '\n';
    // Written after the manifest is in place, so that this line cannot take the space the manifest
    // needs.
    OutputFileStream(log, WriteMode::append)
        << "[the console text from here on was cut: the disk was full]\n";
    return true;
}

}  // namespace tarven

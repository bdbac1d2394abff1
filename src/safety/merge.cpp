/*
 * Joins the files of the shards of one sweep into the set that a whole run would leave, and
 * refuses with one reason rather than write a doubtful result. The checks run in a fixed order,
 * since each relies on the ones before: manifests are read, compared with the first shard's and
 * held against the files' digests, then the shards are sorted by number and their ranges verified.
 * Only after that is the output directory locked and written. Helpers returning a string use an
 * empty one for success. The maps hold pointers into the vector of shards, which must not change
 * once they are filled.
 */
#include "safety/merge.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "common/sha256.hpp"
#include "common/stop.hpp"
#include "common/version.hpp"
#include "output/output_files.hpp"
#include "output/partial_file.hpp"
#include "plan/shard.hpp"
#include "safety/manifest.hpp"
#include "safety/output_directory.hpp"
#include "safety/output_lock.hpp"

namespace tarven {

namespace {

namespace fs = std::filesystem;

struct Shard {
    // `choice` is the parsed form of the manifest's `shard` text: its index is the K and its count
    // the N of "K/N".
    fs::path dir;
    RunManifest manifest;
    ShardChoice choice;
};

// The bytes of a shard's file that precede its first family: the header block of a
// fixed-format file, the header row of a CSV file. Every shard has the same.
std::optional<std::string> header_of(const fs::path& path, bool csv) {
    std::ifstream in(path, std::ios::binary);
    // Only the first MiB is searched, so a header that does not end within it counts as not found.
    std::string head(1 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // For a CSV file "a,b\r\n..." the end is at 3 and the header is 5 bytes, line end included.
    // For a fixed-format file only the first of the two newlines is kept: the blank line before "
    // Family Number " belongs to the family and is copied with it, so that every shard's first
    // family stays separated from what precedes it.
    const std::size_t end = csv ? head.find("\r\n") : head.find("\n\n Family Number ");
    if (end == std::string::npos) return std::nullopt;
    return head.substr(0, end + (csv ? 2 : 1));
}

// A name that is nothing but ".csv" does not count, as something must precede the ending.
bool is_csv(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0;
}

// Appends `path` from byte `from` on to `to`; false when it cannot be read or written.
bool append_file(const fs::path& path, std::uint64_t from, PartialFile& to) {
    std::ifstream in(path, std::ios::binary);
    // A file that did not open is still in a failed state after the seek, so the one test below
    // covers both.
    in.seekg(static_cast<std::streamoff>(from));
    if (!in) return false;
    std::string buffer(1 << 20, '\0');
    // The last block is normally shorter than the buffer, which makes read() fail although bytes
    // arrived; gcount() keeps them from being lost. The read after it yields 0 bytes and ends the
    // loop. Nothing after `from` is no error.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        to.write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
        if (!to.flush_pending()) return false;
    }
    // Reached only when every block was flushed without failure.
    to.commit();
    return true;
}

// The --array list of the shards `k`: "3,5".
std::string array_list(const std::vector<int>& k) {
    std::string list;
    for (const int n : k) list += (list.empty() ? "" : ",") + std::to_string(n);
    return list;
}

// The directories given, each a shard by its manifest; a directory whose manifest cannot be
// read goes to `without_manifest` with the reason. Empty, or why the merge is refused.
std::string read_shards(const std::vector<fs::path>& dirs, const fs::path& output, std::vector<Shard>& shards,
                        std::vector<std::pair<fs::path, std::string>>& without_manifest) {
    std::error_code ignored;
    for (const fs::path& dir : dirs) {
        // Compares the directories themselves, not their spelling, so a link or a relative path to
        // the output is caught too. A path that does not exist compares as different and gets its
        // reason from read_manifest below.
        if (fs::equivalent(dir, output, ignored))
            return dir.string() + " is the output directory of the merge";
        std::string why;
        std::optional<RunManifest> m = read_manifest(dir, why);
        if (!m) {
            // An unreadable manifest does not refuse the merge here: the shard may be one without
            // a family, which is not needed. report_shards_to_run_again decides.
            without_manifest.emplace_back(dir, why);
            continue;
        }
        Shard s{dir, *m, {}};
        // The manifest of a whole run or of an earlier merge has an empty `shard`, so merged
        // output cannot be merged again. parse_shard fills `choice` and returns an empty text when
        // it succeeds.
        if (m->shard.empty() || !parse_shard(m->shard, s.choice).empty())
            return dir.string() + " holds no shard of a sweep (its manifest names no shard)";
        shards.push_back(std::move(s));
    }
    // The callers use shards.front(), which needs at least one shard.
    if (shards.empty()) return "no shard of a sweep in the directories given (none holds a manifest.json)";
    return {};
}

// Every shard must be of one sweep, the first one's: this version, the same deck files, sweep and
// formats.
std::string foreign_shard(const std::vector<Shard>& shards) {
    // The reference is the first directory given that has a manifest, not the shard with the
    // lowest number. Compared with itself it can fail only on the version.
    const Shard& first = shards.front();
    for (const Shard& s : shards) {
        const RunManifest& m = s.manifest;
        if (m.version != program_version) {
            return s.dir.string() + " is foreign: it was made by version " + m.version + ", this is " +
                   program_version;
        }
        bool same_deck = m.deck_files.size() == first.manifest.deck_files.size();
        // Lists of different length never enter the loop, so the index is valid in both. The order
        // counts: the same files read in another order make another deck.
        for (std::size_t n = 0; same_deck && n < m.deck_files.size(); ++n) {
            same_deck = m.deck_files[n].name == first.manifest.deck_files[n].name &&
                        m.deck_files[n].sha256 == first.manifest.deck_files[n].sha256;
        }
        if (!same_deck || m.combinations_planned != first.manifest.combinations_planned ||
            m.families_planned != first.manifest.families_planned || m.csv != first.manifest.csv ||
            m.fixed != first.manifest.fixed || s.choice.count != first.choice.count) {
            return s.dir.string() + " is foreign: it is a shard of another deck or sweep than " +
                   first.dir.string() + " (" + m.shard + " of " + std::to_string(m.combinations_planned) +
                   " combinations)";
        }
    }
    return {};
}

// Every file of a shard must be as its manifest says.
std::string damaged_file(const std::vector<Shard>& shards) {
    // Runs over the shards that did not complete as well, so a damaged file in one of those
    // refuses the merge before its status is looked at.
    for (const Shard& s : shards) {
        for (const OutputFileState& f : s.manifest.outputs) {
            const std::optional<FileDigest> read = digest_of_file((s.dir / f.file).string());
            const std::string difference =
                read ? difference_from_record(*read, f.size, f.sha256) : std::string(std::strerror(errno));
            if (!difference.empty())
                return s.dir.string() + " is damaged: " + f.file + " is not what its manifest says (" +
                       difference + ")";
        }
    }
    return {};
}

// The shards that completed, each once, by their number; those that did not go to `failed`,
// each said on `diagnostics`. Empty, or why the merge is refused.
std::string complete_shards(const std::vector<Shard>& shards, std::map<int, const Shard*>& complete,
                            std::vector<int>& failed, std::ostream& diagnostics) {
    // `shards` must stay as it is from here on, because the map keeps the addresses of its
    // elements.
    for (const Shard& s : shards) {
        if (s.manifest.status != "complete") {
            failed.push_back(s.choice.index);
            diagnostics << "tarven: merge: shard " << s.manifest.shard << " in " << s.dir.string()
                        << " did not complete: " << s.manifest.status << '\n';
            continue;
        }
        // emplace leaves an existing entry alone, so `at` still points to the directory seen first
        // and the message can name both.
        if (const auto [at, added] = complete.emplace(s.choice.index, &s); !added) {
            return "shard " + s.manifest.shard + " appears twice: in " + at->second->dir.string() + " and " +
                   s.dir.string();
        }
    }
    return {};
}

// The range a shard should hold, worked out from the sweep's totals and not taken from the shard's
// own manifest, so that misplaced_shard has something independent to compare with. Shards are
// numbered from 1.
ShardRange range_of(int k, int count, const Shard& first) {
    return shard_range({k, count}, first.manifest.combinations_planned, first.manifest.families_planned);
}

// The shards with a family that are missing or failed, said on `diagnostics` with the command
// that runs them again; false when there are none.
bool report_shards_to_run_again(const std::map<int, const Shard*>& complete, const std::vector<int>& failed,
                                const std::vector<std::pair<fs::path, std::string>>& without_manifest,
                                const Shard& first, std::ostream& diagnostics) {
    const int count = first.choice.count;
    std::vector<int> missing;
    for (int k = 1; k <= count; ++k) {
        // With more shards than families some ranges are empty; such shards need not be there.
        if (range_of(k, count, first).empty() || complete.count(k) > 0) continue;
        // Failed shards were already reported by complete_shards, so they are kept out of the list
        // of missing ones.
        if (std::find(failed.begin(), failed.end(), k) == failed.end()) missing.push_back(k);
    }
    // A single failed directory is enough to stop the merge. When nothing is missing or failed,
    // directories without a manifest pass unmentioned, since no family depends on them.
    if (missing.empty() && failed.empty()) return false;
    if (!missing.empty())
        diagnostics << "tarven: merge: missing shards of " << count << ": " << array_list(missing) << '\n';
    std::vector<int> again = missing;
    // Two failed directories can carry the same number, and unique() drops only neighbours, hence
    // the sort: missing {5} and failed {3,3} become "3,5".
    again.insert(again.end(), failed.begin(), failed.end());
    std::sort(again.begin(), again.end());
    again.erase(std::unique(again.begin(), again.end()), again.end());
    std::error_code ignored;
    for (const auto& [dir, why] : without_manifest) {
        // A manifest that is there but cannot be read is named with the reason, not taken for none.
        if (fs::exists(fs::symlink_status(dir / manifest_file, ignored))) {
            diagnostics << "tarven: merge: " << why << '\n';
        } else {
            diagnostics << "tarven: merge: " << dir.string()
                        << " holds no manifest.json (a shard with no family, or one that never started)\n";
        }
    }
    diagnostics << "tarven: merge: run shards " << array_list(again) << " of " << count
                << " again and merge then (a Slurm job array: --array=" << array_list(again)
                << ", each task --shard $SLURM_ARRAY_TASK_ID/" << count << ")\n";
    return true;
}

// Each shard must hold exactly its families and combinations, and the files the first holds.
std::string misplaced_shard(const std::map<int, const Shard*>& complete, const Shard& first) {
    for (const auto& [k, s] : complete) {
        const ShardRange r = range_of(k, first.choice.count, first);
        const RunManifest& m = s->manifest;
        // The numbers are those of the whole sweep, so combinations_completed is compared with the
        // last combination and not with a count: a shard of combinations 11 to 20 must say 20, not
        // 10. Equal numbers of outputs make the indexing below valid.
        if (m.first_combination != r.first_combination || m.last_combination != r.last_combination ||
            m.first_family != r.first_family || m.last_family != r.last_family ||
            m.combinations_completed != r.last_combination ||
            m.outputs.size() != first.manifest.outputs.size()) {
            return s->dir.string() + " is damaged: shard " + m.shard + " does not hold combinations " +
                   std::to_string(r.first_combination) + " to " + std::to_string(r.last_combination);
        }
        for (std::size_t n = 0; n < m.outputs.size(); ++n) {
            // Outputs are compared by position, so the same names in another order are refused as
            // well.
            if (m.outputs[n].name != first.manifest.outputs[n].name) {
                return s->dir.string() + " is foreign: it wrote " + m.outputs[n].name + " where " +
                       first.dir.string() + " wrote " + first.manifest.outputs[n].name;
            }
        }
    }
    return {};
}

// Every file as .partial in `output`: the first shard's whole, then every other shard's after
// its header. Empty, or why the merge is refused.
std::string join_files(const std::map<int, const Shard*>& complete, const Shard& first,
                       const fs::path& output, std::vector<std::unique_ptr<PartialFile>>& files) {
    for (const OutputFileState& state : first.manifest.outputs) {
        // The file joins the list before it is created, so that the caller can clean up after any
        // failure from here on.
        files.push_back(std::make_unique<PartialFile>());
        PartialFile& file = *files.back();
        file.create(output, state.name);
        if (!file.is_open()) return "cannot write " + file.partial_path().string();
        std::optional<std::string> header;
        // The map runs in order of shard number, which puts the families in sweep order whatever
        // the order of the directories on the command line.
        for (const auto& [k, s] : complete) {
            const fs::path path = s->dir / state.name;
            const std::optional<std::string> own = header_of(path, is_csv(state.name));
            if (!own || (header && *own != *header)) {
                return s->dir.string() + " is foreign: the header of " + state.name + " differs from " +
                       complete.begin()->second->dir.string() + "'s";
            }
            // `header` is still unset for the first shard, which is therefore copied from byte 0.
            // With a header of 120 bytes the later ones are copied from byte 120, so the header
            // appears once.
            if (!append_file(path, header ? own->size() : 0, file))
                return "cannot copy " + path.string() + " into " + file.partial_path().string();
            header = own;
        }
    }
    return {};
}

// The manifest of the merged files: a complete run of the whole sweep, with the shards'
// warnings.
RunManifest merged_manifest(const std::map<int, const Shard*>& complete, const Shard& first) {
    // `shard` stays empty and the first and last numbers stay 0, as for a whole run. merge() adds
    // the outputs once they are in place.
    RunManifest m;
    m.version = program_version;
    m.status = "complete";
    m.deck_directory = first.manifest.deck_directory;
    m.deck_files = first.manifest.deck_files;
    m.csv = first.manifest.csv;
    m.fixed = first.manifest.fixed;
    m.threads = first.manifest.threads;
    m.combinations_planned = first.manifest.combinations_planned;
    m.combinations_completed = static_cast<int>(first.manifest.combinations_planned);
    m.families_completed = static_cast<int>(first.manifest.families_planned);
    // This is the N of "K/N", which also counts shards without a family, so it can exceed the
    // number of directories joined.
    m.merged_shards = first.choice.count;
    for (const auto& [k, s] : complete) {
        // Each warning keeps its origin, as in "shard 3/8: ...", in order of shard number.
        for (const std::string& w : s->manifest.warnings)
            m.warnings.push_back("shard " + s->manifest.shard + ": " + w);
    }
    return m;
}

int merge(const std::vector<fs::path>& dirs, const fs::path& output, std::ostream& out,
          std::ostream& diagnostics) {
    const auto refuse = [&](const std::string& why) {
        diagnostics << "tarven: merge: " << why << '\n';
        return 1;
    };
    if (const std::string problem = output_directory_problem(output); !problem.empty()) {
        // This text already begins with "tarven:", so it does not go through refuse(), which would
        // add a second prefix.
        diagnostics << problem << '\n';
        return 1;
    }
    std::vector<Shard> shards;
    std::vector<std::pair<fs::path, std::string>> without_manifest;
    if (const std::string why = read_shards(dirs, output, shards, without_manifest); !why.empty())
        return refuse(why);
    // Comparing manifests is cheap; reading every file for its digest is not, so foreign shards
    // are turned away first.
    if (const std::string why = foreign_shard(shards); !why.empty()) return refuse(why);
    if (const std::string why = damaged_file(shards); !why.empty()) return refuse(why);
    const Shard& first = shards.front();
    std::map<int, const Shard*> complete;
    std::vector<int> failed;
    if (const std::string why = complete_shards(shards, complete, failed, diagnostics); !why.empty())
        return refuse(why);
    // The reasons have been printed by then, so no further text is added.
    if (report_shards_to_run_again(complete, failed, without_manifest, first, diagnostics)) return 1;
    if (const std::string why = misplaced_shard(complete, first); !why.empty()) return refuse(why);
    // Held until merge() returns, so the joining, the renames and the manifest all happen under
    // one lock.
    std::unique_ptr<OutputDirectoryLock> lock;
    try {
        lock = std::make_unique<OutputDirectoryLock>(output);
    } catch (const Stop& stop) {
        diagnostics << stop.diagnostic << '\n';
        return 1;
    }
    // Declared after the lock and so destroyed before it: the files are let go while the directory
    // is still held.
    std::vector<std::unique_ptr<PartialFile>> files;
    // A merge that fails leaves no .partial file behind.
    const auto abandon = [&](const std::string& why) {
        std::error_code ignored;
        for (auto& file : files) {
            file->close();
            // A file already renamed has nothing left under its partial name, and removing a name
            // that does not exist is no error.
            fs::remove(file->partial_path(), ignored);
        }
        return refuse(why);
    };
    if (const std::string why = join_files(complete, first, output, files); !why.empty()) return abandon(why);
    RunManifest m = merged_manifest(complete, first);
    for (auto& file : files) {
        // Name, size and digest are taken before publish(), while the file still has its partial
        // name, and recorded only if the rename succeeds.
        const std::string name = file->name();
        const std::uint64_t size = file->size();
        const std::string digest = file->digest();
        if (!file->publish())
            return abandon("cannot rename " + file->partial_path().string() + " into place");
        m.outputs.push_back({name, name, size, digest});
    }
    // Written last, so that this merge's manifest appears only when all the files it lists are in
    // place.
    if (!write_manifest(output, m)) return refuse("cannot write " + (output / manifest_file).string());
    out << "Merged " << complete.size() << " shards of " << first.choice.count << ": "
        << m.combinations_planned << " combinations in " << m.families_completed << " families, in "
        << output.string() << '\n';
    return 0;
}

}  // namespace

// An exception, such as one for lack of memory, becomes the refusal status 1 with its text instead
// of ending the program.
int merge_shards(const std::vector<fs::path>& dirs, const fs::path& output, std::ostream& out,
                 std::ostream& diagnostics) {
    try {
        return merge(dirs, output, out, diagnostics);
    } catch (const std::exception& failure) {
        diagnostics << "tarven: merge: " << failure.what() << '\n';
        return 1;
    }
}

}  // namespace tarven

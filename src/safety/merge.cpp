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
    fs::path dir;
    RunManifest manifest;
    ShardChoice choice;
};

// The bytes of a shard's file that precede its first family: the header block of a
// fixed-format file, the header row of a CSV file. Every shard has the same.
std::optional<std::string> header_of(const fs::path& path, bool csv) {
    std::ifstream in(path, std::ios::binary);
    std::string head(1 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = csv ? head.find("\r\n") : head.find("\n\n Family Number ");
    if (end == std::string::npos) return std::nullopt;
    return head.substr(0, end + (csv ? 2 : 1));
}

bool is_csv(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0;
}

// Appends `path` from byte `from` on to `to`; false when it cannot be read or written.
bool append_file(const fs::path& path, std::uint64_t from, PartialFile& to) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    if (!in) return false;
    std::string buffer(1 << 20, '\0');
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        to.write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
        if (!to.flush_pending()) return false;
    }
    to.commit();
    return true;
}

// The --array list of the shards `k`: "3,5".
std::string array_list(const std::vector<int>& k) {
    std::string list;
    for (const int n : k) list += (list.empty() ? "" : ",") + std::to_string(n);
    return list;
}

int merge(const std::vector<fs::path>& dirs, const fs::path& output, std::ostream& out,
          std::ostream& diagnostics) {
    const auto refuse = [&](const std::string& why) {
        diagnostics << "tarven: merge: " << why << '\n';
        return 1;
    };
    if (const std::string problem = output_directory_problem(output); !problem.empty()) {
        diagnostics << problem << '\n';
        return 1;
    }
    std::vector<Shard> shards;
    std::vector<std::pair<fs::path, std::string>> without_manifest;  // and why it was not read
    std::error_code ignored;
    for (const fs::path& dir : dirs) {
        if (fs::equivalent(dir, output, ignored))
            return refuse(dir.string() + " is the output directory of the merge");
        std::string why;
        std::optional<RunManifest> m = read_manifest(dir, why);
        if (!m) {
            without_manifest.emplace_back(dir, why);
            continue;
        }
        Shard s{dir, *m, {}};
        if (m->shard.empty() || !parse_shard(m->shard, s.choice).empty()) {
            return refuse(dir.string() + " holds no shard of a sweep (its manifest names no shard)");
        }
        shards.push_back(std::move(s));
    }
    if (shards.empty())
        return refuse("no shard of a sweep in the directories given (none holds a manifest.json)");
    // Every shard must be of one sweep: the first one's.
    const Shard& first = shards.front();
    for (const Shard& s : shards) {
        const RunManifest& m = s.manifest;
        if (m.version != program_version) {
            return refuse(s.dir.string() + " is foreign: it was made by version " + m.version + ", this is " +
                          program_version);
        }
        bool same_deck = m.deck_files.size() == first.manifest.deck_files.size();
        for (std::size_t n = 0; same_deck && n < m.deck_files.size(); ++n) {
            same_deck = m.deck_files[n].name == first.manifest.deck_files[n].name &&
                        m.deck_files[n].sha256 == first.manifest.deck_files[n].sha256;
        }
        if (!same_deck || m.combinations_planned != first.manifest.combinations_planned ||
            m.families_planned != first.manifest.families_planned || m.csv != first.manifest.csv ||
            m.fixed != first.manifest.fixed || s.choice.count != first.choice.count) {
            return refuse(s.dir.string() + " is foreign: it is a shard of another deck or sweep than " +
                          first.dir.string() + " (" + m.shard + " of " +
                          std::to_string(m.combinations_planned) + " combinations)");
        }
    }
    // Every file of a shard must be as its manifest says.
    for (const Shard& s : shards) {
        for (const OutputFileState& f : s.manifest.outputs) {
            const std::optional<FileDigest> read = digest_of_file((s.dir / f.file).string());
            const std::string difference =
                read ? difference_from_record(*read, f.size, f.sha256) : std::string(std::strerror(errno));
            if (!difference.empty()) {
                return refuse(s.dir.string() + " is damaged: " + f.file + " is not what its manifest says (" +
                              difference + ")");
            }
        }
    }
    // Each shard once, complete; a shard with no family has nothing to merge.
    const int count = first.choice.count;
    std::map<int, const Shard*> complete;
    std::vector<int> failed;
    for (const Shard& s : shards) {
        if (s.manifest.status != "complete") {
            failed.push_back(s.choice.index);
            diagnostics << "tarven: merge: shard " << s.manifest.shard << " in " << s.dir.string()
                        << " did not complete: " << s.manifest.status << '\n';
            continue;
        }
        if (const auto [at, added] = complete.emplace(s.choice.index, &s); !added) {
            return refuse("shard " + s.manifest.shard + " appears twice: in " + at->second->dir.string() +
                          " and " + s.dir.string());
        }
    }
    std::vector<int> missing;
    for (int k = 1; k <= count; ++k) {
        const ShardRange r =
            shard_range({k, count}, first.manifest.combinations_planned, first.manifest.families_planned);
        if (r.empty() || complete.count(k) > 0) continue;
        if (std::find(failed.begin(), failed.end(), k) == failed.end()) missing.push_back(k);
    }
    if (!missing.empty() || !failed.empty()) {
        if (!missing.empty()) {
            diagnostics << "tarven: merge: missing shards of " << count << ": " << array_list(missing)
                        << '\n';
        }
        std::vector<int> again = missing;
        again.insert(again.end(), failed.begin(), failed.end());
        std::sort(again.begin(), again.end());
        again.erase(std::unique(again.begin(), again.end()), again.end());
        for (const auto& [dir, why] : without_manifest) {
            // A manifest that is there but cannot be read is named with the reason, not taken for none.
            if (fs::exists(fs::symlink_status(dir / manifest_file, ignored))) {
                diagnostics << "tarven: merge: " << why << '\n';
            } else {
                diagnostics
                    << "tarven: merge: " << dir.string()
                    << " holds no manifest.json (a shard with no family, or one that never started)\n";
            }
        }
        diagnostics << "tarven: merge: run shards " << array_list(again) << " of " << count
                    << " again and merge then (a Slurm job array: --array=" << array_list(again)
                    << ", each task --shard $SLURM_ARRAY_TASK_ID/" << count << ")\n";
        return 1;
    }
    // Each shard must hold exactly its families and combinations.
    for (const auto& [k, s] : complete) {
        const ShardRange r =
            shard_range({k, count}, first.manifest.combinations_planned, first.manifest.families_planned);
        const RunManifest& m = s->manifest;
        if (m.first_combination != r.first_combination || m.last_combination != r.last_combination ||
            m.first_family != r.first_family || m.last_family != r.last_family ||
            m.combinations_completed != r.last_combination ||
            m.outputs.size() != first.manifest.outputs.size()) {
            return refuse(s->dir.string() + " is damaged: shard " + m.shard + " does not hold combinations " +
                          std::to_string(r.first_combination) + " to " + std::to_string(r.last_combination));
        }
        for (std::size_t n = 0; n < m.outputs.size(); ++n) {
            if (m.outputs[n].name != first.manifest.outputs[n].name) {
                return refuse(s->dir.string() + " is foreign: it wrote " + m.outputs[n].name + " where " +
                              first.dir.string() + " wrote " + first.manifest.outputs[n].name);
            }
        }
    }
    std::unique_ptr<OutputDirectoryLock> lock;
    try {
        lock = std::make_unique<OutputDirectoryLock>(output);
    } catch (const Stop& stop) {
        diagnostics << stop.diagnostic << '\n';
        return 1;
    }
    // Every file: the first shard's whole, then every other shard's after its header.
    std::vector<std::unique_ptr<PartialFile>> files;
    // A merge that fails leaves no .partial file behind.
    const auto abandon = [&](const std::string& why) {
        for (auto& file : files) {
            file->close();
            fs::remove(file->partial_path(), ignored);
        }
        return refuse(why);
    };
    for (const OutputFileState& state : first.manifest.outputs) {
        files.push_back(std::make_unique<PartialFile>());
        PartialFile& file = *files.back();
        file.create(output, state.name);
        if (!file.is_open()) return abandon("cannot write " + file.partial_path().string());
        std::optional<std::string> header;
        for (const auto& [k, s] : complete) {
            const fs::path path = s->dir / state.name;
            const std::optional<std::string> own = header_of(path, is_csv(state.name));
            if (!own || (header && *own != *header)) {
                return abandon(s->dir.string() + " is foreign: the header of " + state.name +
                               " differs from " + complete.begin()->second->dir.string() + "'s");
            }
            if (!append_file(path, header ? own->size() : 0, file)) {
                return abandon("cannot copy " + path.string() + " into " + file.partial_path().string());
            }
            header = own;
        }
    }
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
    m.merged_shards = count;
    for (const auto& [k, s] : complete) {
        for (const std::string& w : s->manifest.warnings)
            m.warnings.push_back("shard " + s->manifest.shard + ": " + w);
    }
    for (auto& file : files) {
        const std::string name = file->name();
        const std::uint64_t size = file->size();
        const std::string digest = file->digest();
        if (!file->publish())
            return abandon("cannot rename " + file->partial_path().string() + " into place");
        m.outputs.push_back({name, name, size, digest});
    }
    if (!write_manifest(output, m)) return refuse("cannot write " + (output / manifest_file).string());
    out << "Merged " << complete.size() << " shards of " << count << ": " << m.combinations_planned
        << " combinations in " << m.families_completed << " families, in " << output.string() << '\n';
    return 0;
}

}  // namespace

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

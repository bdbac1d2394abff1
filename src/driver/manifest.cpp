#include "driver/manifest.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/input_file.hpp"
#include "common/output_file.hpp"
#include "common/sha256.hpp"

namespace tarven {

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// The JSON string that opens at line[at] (a '"'), unescaped as json_string escapes; none when
// the line ends before it closes.
std::optional<std::string> json_string_at(const std::string& line, std::size_t at) {
    std::string text;
    for (std::size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return text;
        if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            if (e == 'n')
                text += '\n';
            else if (e == 't')
                text += '\t';
            else if (e == 'r')
                text += '\r';
            else if (e == 'u' && i + 4 < line.size()) {
                text += static_cast<char>(std::strtol(line.substr(i + 1, 4).c_str(), nullptr, 16));
                i += 4;
            } else
                text += e;
            continue;
        }
        text += c;
    }
    return std::nullopt;
}

// The value of "key" on a line written by manifest_json: a string or a number, as its text.
std::optional<std::string> value_of(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    std::size_t at = line.find(marker);
    if (at == std::string::npos) return std::nullopt;
    at += marker.size();
    if (at < line.size() && line[at] == '"') return json_string_at(line, at);
    std::size_t end = at;
    while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    return line.substr(at, end - at);
}

bool whole_number(const std::optional<std::string>& text, long long& value) {
    if (!text || text->empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text->c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= 0;
}

}  // namespace

std::string manifest_json(const RunManifest& m) {
    std::ostringstream out;
    out << "{\n";
    out << "  \"program\": \"tarven\",\n";
    out << "  \"version\": " << json_string(m.version) << ",\n";
    out << "  \"status\": " << json_string(m.status) << ",\n";
    out << "  \"deck_directory\": " << json_string(m.deck_directory) << ",\n";
    out << "  \"deck_files\": [\n";
    for (std::size_t n = 0; n < m.deck_files.size(); ++n) {
        out << "    {\"name\": " << json_string(m.deck_files[n].name)
            << ", \"sha256\": " << json_string(m.deck_files[n].sha256) << "}"
            << (n + 1 < m.deck_files.size() ? "," : "") << "\n";
    }
    out << "  ],\n";
    out << "  \"options\": {\"csv\": " << (m.csv ? "true" : "false")
        << ", \"fixed\": " << (m.fixed ? "true" : "false")
        << ", \"netcdf\": " << (m.netcdf ? "true" : "false") << ", \"threads\": " << m.threads << "},\n";
    out << "  \"combinations_planned\": " << m.combinations_planned << ",\n";
    out << "  \"combinations_completed\": " << m.combinations_completed << ",\n";
    out << "  \"families_completed\": " << m.families_completed << ",\n";
    if (!m.shard.empty()) {
        out << "  \"shard\": " << json_string(m.shard) << ",\n";
        out << "  \"families_planned\": " << m.families_planned << ",\n";
        out << "  \"first_combination\": " << m.first_combination << ",\n";
        out << "  \"last_combination\": " << m.last_combination << ",\n";
        out << "  \"first_family\": " << m.first_family << ",\n";
        out << "  \"last_family\": " << m.last_family << ",\n";
    }
    if (m.merged_shards > 0) out << "  \"merged_shards\": " << m.merged_shards << ",\n";
    if (!m.removed.empty()) {
        out << "  \"removed\": [";
        for (std::size_t n = 0; n < m.removed.size(); ++n)
            out << (n > 0 ? ", " : "") << json_string(m.removed[n]);
        out << "],\n";
    }
    out << "  \"outputs\": [\n";
    for (std::size_t n = 0; n < m.outputs.size(); ++n) {
        const OutputFileState& f = m.outputs[n];
        out << "    {\"name\": " << json_string(f.name) << ", \"file\": " << json_string(f.file)
            << ", \"size\": " << f.size << ", \"sha256\": " << json_string(f.sha256) << "}"
            << (n + 1 < m.outputs.size() ? "," : "") << "\n";
    }
    out << "  ],\n";
    out << "  \"warnings\": [\n";
    for (std::size_t n = 0; n < m.warnings.size(); ++n) {
        out << "    " << json_string(m.warnings[n]) << (n + 1 < m.warnings.size() ? "," : "") << "\n";
    }
    out << "  ]\n";
    out << "}\n";
    return out.str();
}

bool write_manifest(const std::filesystem::path& dir, const RunManifest& m,
                    std::filesystem::path* failed_file) {
    const std::filesystem::path partial = dir / (std::string(manifest_file) + ".partial");
    const auto fail = [&](const std::filesystem::path& file, int error) {
        if (failed_file != nullptr) *failed_file = file;
        errno = error;
        return false;
    };
    {
        OutputFileStream out(partial, WriteMode::truncate);
        if (!out.is_open()) return fail(partial, out.error());  // nothing of this run's to remove
        out << manifest_json(m);
        out.close();
        if (!out) {
            const int error = out.error();
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return fail(partial, error);
        }
    }
    std::error_code failed;
    std::filesystem::rename(partial, dir / manifest_file, failed);
    return failed ? fail(dir / manifest_file, failed.value()) : true;
}

std::optional<RunManifest> read_manifest(const std::filesystem::path& dir, std::string& why) {
    // A manifest lists a run's files: a few kilobytes even for a sharded sweep.
    constexpr std::uintmax_t max_manifest_bytes = 16 * 1024 * 1024;
    if (const auto refusal = input_file_refusal(dir / manifest_file, max_manifest_bytes, "a manifest")) {
        why = (dir / manifest_file).string() + ": " + *refusal;
        return std::nullopt;
    }
    std::ifstream in(dir / manifest_file);
    if (!in) {
        why = "there is no " + (dir / manifest_file).string() + " of an earlier run";
        return std::nullopt;
    }
    if (in.peek() == std::ifstream::traits_type::eof()) {
        why = (dir / manifest_file).string() + " is empty";
        return std::nullopt;
    }
    RunManifest m;
    enum class Part { top, deck_files, outputs, warnings } part = Part::top;
    bool ours = false;
    long long number = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"deck_files\": [") != std::string::npos) {
            part = Part::deck_files;
            continue;
        }
        if (line.find("\"outputs\": [") != std::string::npos) {
            part = Part::outputs;
            continue;
        }
        if (line.find("\"warnings\": [") != std::string::npos) {
            part = Part::warnings;
            continue;
        }
        if (part == Part::warnings) {
            if (line == "  ]") {
                part = Part::top;
            } else if (const std::size_t at = line.find('"'); at != std::string::npos) {
                if (const auto warning = json_string_at(line, at)) m.warnings.push_back(*warning);
            }
            continue;
        }
        if (line.find(']') != std::string::npos && line.find('{') == std::string::npos) {
            part = Part::top;
            continue;
        }
        if (part == Part::deck_files) {
            const auto name = value_of(line, "name");
            const auto digest = value_of(line, "sha256");
            if (!name || !digest) break;
            m.deck_files.push_back({*name, *digest});
            continue;
        }
        if (part == Part::outputs) {
            const auto name = value_of(line, "name");
            const auto file = value_of(line, "file");
            const auto digest = value_of(line, "sha256");
            if (!name || !file || !digest || !whole_number(value_of(line, "size"), number)) break;
            m.outputs.push_back({*name, *file, static_cast<std::uint64_t>(number), *digest});
            continue;
        }
        if (const auto v = value_of(line, "program")) ours = *v == "tarven";
        if (const auto v = value_of(line, "version")) m.version = *v;
        if (const auto v = value_of(line, "status")) m.status = *v;
        if (const auto v = value_of(line, "deck_directory")) m.deck_directory = *v;
        if (const auto v = value_of(line, "csv")) m.csv = *v == "true";
        if (const auto v = value_of(line, "fixed")) m.fixed = *v == "true";
        if (const auto v = value_of(line, "netcdf")) m.netcdf = *v == "true";
        if (whole_number(value_of(line, "threads"), number)) m.threads = static_cast<int>(number);
        if (whole_number(value_of(line, "combinations_planned"), number)) m.combinations_planned = number;
        if (whole_number(value_of(line, "combinations_completed"), number)) {
            m.combinations_completed = static_cast<int>(number);
        }
        if (whole_number(value_of(line, "families_completed"), number))
            m.families_completed = static_cast<int>(number);
        if (const auto v = value_of(line, "shard")) m.shard = *v;
        if (whole_number(value_of(line, "families_planned"), number)) m.families_planned = number;
        if (whole_number(value_of(line, "first_combination"), number)) m.first_combination = number;
        if (whole_number(value_of(line, "last_combination"), number)) m.last_combination = number;
        if (whole_number(value_of(line, "first_family"), number)) m.first_family = number;
        if (whole_number(value_of(line, "last_family"), number)) m.last_family = number;
        if (whole_number(value_of(line, "merged_shards"), number)) m.merged_shards = static_cast<int>(number);
    }
    if (!ours || m.version.empty() || m.status.empty()) {
        why = (dir / manifest_file).string() + " is not a manifest this program wrote";
        return std::nullopt;
    }
    return m;
}

}  // namespace tarven

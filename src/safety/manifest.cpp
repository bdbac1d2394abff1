/*
 * Writes a run's manifest as JSON with a SHA-256 digest of its own content, and reads it back with
 * checks. Writing forms the members' text, appends the digest and puts the file in place by a
 * rename. Reading parses the JSON, fills a RunManifest through ManifestFields, then forms the
 * members' text again from that record and compares digests. Writer and reader therefore depend on
 * each other: a member written but not read back, or a changed layout or order in
 * manifest_members, makes the digests of existing manifests disagree.
 */
#include "safety/manifest.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "common/input_file.hpp"
#include "common/json_reader.hpp"
#include "common/output_file.hpp"
#include "common/sha256.hpp"

namespace tarven {

namespace {

// Returns the text with its quotes. Quotes, backslashes and control characters are escaped, as
// JSON requires; other bytes are copied.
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
                // The cast keeps bytes from 0x80 up, as in UTF-8 names, out of this branch: as a
                // signed char they would be negative and so below 0x20.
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

// Reads the members of manifest object `m` into `out`: the program's own keys with their types;
// keys it does not know are passed over. Empty when they read, else what is wrong.
class ManifestFields {
public:
    // Holds a reference, so the JSON value must outlive this object.
    explicit ManifestFields(const JsonValue& m) : m_(m) {}

    void text(const char* key, std::string& out) {
        if (const JsonValue* v = present(key, JsonValue::Kind::string, "a string")) out = v->text;
    }
    // Takes the object as a parameter because the flags sit in the nested "options". An absent key
    // leaves `out` as it was and is no problem.
    void flag(const JsonValue& object, const char* key, bool& out) {
        const JsonValue* v = object.member(key);
        if (v == nullptr) return;
        if (v->kind != JsonValue::Kind::boolean) return wrong(key, "true or false");
        out = v->boolean;
    }
    template <class Whole>
    void whole(const JsonValue& object, const char* key, Whole& out) {
        const JsonValue* v = object.member(key);
        if (v == nullptr) return;
        const std::optional<long long> n = json_whole_number(*v);
        // The limit is that of the receiving type, so for a 32-bit int 2147483648 is refused
        // instead of being cut to a wrong value by the cast below.
        if (!n || *n > static_cast<long long>(std::numeric_limits<Whole>::max()))
            return wrong(key, "a whole number");
        out = static_cast<Whole>(*n);
    }
    template <class Whole>
    void whole(const char* key, Whole& out) {
        whole(m_, key, out);
    }
    // The array `key`, each of its items read by `item` (which returns false for one it refuses).
    template <class Item>
    void array(const char* key, const char* what, const Item& item) {
        const JsonValue* v = present(key, JsonValue::Kind::array, "an array");
        if (v == nullptr) return;
        for (const JsonValue& i : v->items) {
            // Items accepted before the refused one stay in the caller's list; that does no harm
            // because read_manifest discards the whole record once a problem is noted.
            if (!item(i)) return wrong(key, what);
        }
    }
    const std::string& problem() const { return problem_; }

private:
    // Null means absent or of the wrong kind, but only the wrong kind is noted as a problem.
    const JsonValue* present(const char* key, JsonValue::Kind kind, const char* what) {
        const JsonValue* v = m_.member(key);
        if (v == nullptr) return nullptr;
        if (v->kind != kind) {
            wrong(key, what);
            return nullptr;
        }
        return v;
    }
    void wrong(const char* key, const char* what) {
        // The first problem is kept, so reading can run on through the remaining keys and be
        // judged once at the end.
        if (problem_.empty()) problem_ = std::string("\"") + key + "\" is not " + what;
    }

    const JsonValue& m_;
    std::string problem_;
};

// A string member of an item of an array.
std::optional<std::string> string_member(const JsonValue& item, const char* key) {
    const JsonValue* v = item.member(key);
    if (v == nullptr || v->kind != JsonValue::Kind::string) return std::nullopt;
    return v->text;
}

// The manifest's members as JSON text, without its own digest: the text that digest is of. A
// manifest read back holds every member the writer writes, so the text is formed again from it
// whatever layout the file was given since.
std::string manifest_members(const RunManifest& m) {
    // The digest is taken of exactly these bytes, so spaces, line ends and the order of members
    // count as much as the values.
    std::ostringstream out;
    out << "{\n";
    out << "  \"program\": \"tarven\",\n";
    out << "  \"version\": " << json_string(m.version) << ",\n";
    out << "  \"status\": " << json_string(m.status) << ",\n";
    out << "  \"deck_directory\": " << json_string(m.deck_directory) << ",\n";
    out << "  \"deck_files\": [\n";
    for (std::size_t n = 0; n < m.deck_files.size(); ++n) {
        // The comma depends on the position, as JSON allows none after the last item; an empty
        // list writes just its brackets.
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
    // Members left out here keep their defaults when read back, so the text formed from the record
    // leaves them out again and the digest still agrees.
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
    // Ends without a comma or line end, because manifest_json goes on from here with the digest.
    out << "  ]";
    return out.str();
}

// The digest of the members' text.
std::string content_digest(const std::string& members) {
    Sha256 digest;
    digest.update(members);
    return digest.hex();
}

}  // namespace

std::string manifest_json(const RunManifest& m) {
    // The digest cannot cover itself, so it is taken before its own member is added.
    const std::string members = manifest_members(m);
    return members + ",\n  \"" + manifest_digest_key + "\": " + json_string(content_digest(members)) +
           "\n}\n";
}

bool write_manifest(const std::filesystem::path& dir, const RunManifest& m,
                    std::filesystem::path* failed_file) {
    // The text goes to a second name first. A run killed while writing leaves the previous
    // manifest.json as it was.
    const std::filesystem::path partial = dir / (std::string(manifest_file) + ".partial");
    const auto fail = [&](const std::filesystem::path& file, int error) {
        if (failed_file != nullptr) *failed_file = file;
        // Set last, since copying the path may change errno. write_manifest_making_room reads it
        // to tell a full disk from other failures.
        errno = error;
        return false;
    };
    {
        OutputFileStream out(partial, WriteMode::truncate);
        if (!out.is_open()) return fail(partial, out.error());  // nothing of this run's to remove
        out << manifest_json(m);
        // Closed before the test, because buffered bytes may reach the disk only now and a full
        // disk would show here.
        out.close();
        if (!out) {
            // The error is kept before the partial file is removed, which also frees the space it
            // took.
            const int error = out.error();
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return fail(partial, error);
        }
    }
    std::error_code failed;
    // On POSIX systems a rename replaces the old file in one step, so a reader finds either the
    // old manifest or the new one, never half of one.
    std::filesystem::rename(partial, dir / manifest_file, failed);
    return failed ? fail(dir / manifest_file, failed.value()) : true;
}

// Returns the manifest or, with `why` set to a message for the user, nothing. The checks go from
// the file to its JSON, then to its members and last to its digest, so the message names the
// earliest cause.
std::optional<RunManifest> read_manifest(const std::filesystem::path& dir, std::string& why) {
    // A manifest lists a run's files: a few kilobytes even for a sharded sweep.
    constexpr std::uintmax_t max_manifest_bytes = 16 * 1024 * 1024;
    const std::filesystem::path path = dir / manifest_file;
    // Asked before the file is opened, with a limit of 16777216 bytes, so that a huge file is not
    // read into memory.
    if (const auto refusal = input_file_refusal(path, max_manifest_bytes, "a manifest")) {
        why = path.string() + ": " + *refusal;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "there is no " + path.string() + " of an earlier run";
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) {
        why = path.string() + " is empty";
        return std::nullopt;
    }
    const auto not_ours = [&](const std::string& because) {
        why = path.string() + " is not a manifest this program wrote (" + because + ")";
        return std::nullopt;
    };
    JsonError error;
    const std::optional<JsonValue> json = read_json(text, error);
    if (!json) return not_ours("not JSON: " + error.text());
    if (json->kind != JsonValue::Kind::object) return not_ours("not a JSON object");
    // Tested before the other members, so that JSON from another program is named as such and not
    // by some missing key.
    const JsonValue* program = json->member("program");
    if (program == nullptr || program->kind != JsonValue::Kind::string || program->text != "tarven")
        return not_ours("its \"program\" is not \"tarven\"");

    RunManifest m;
    ManifestFields f(*json);
    f.text("version", m.version);
    f.text("status", m.status);
    f.text("deck_directory", m.deck_directory);
    f.array("deck_files", "a list of names with their sha256", [&](const JsonValue& item) {
        const auto name = string_member(item, "name");
        const auto digest = string_member(item, "sha256");
        if (!name || !digest) return false;
        m.deck_files.push_back({*name, *digest});
        return true;
    });
    // Without "options" the formats and the thread count keep the defaults of RunManifest.
    if (const JsonValue* options = json->member("options")) {
        if (options->kind != JsonValue::Kind::object) return not_ours("\"options\" is not an object");
        f.flag(*options, "csv", m.csv);
        f.flag(*options, "fixed", m.fixed);
        f.flag(*options, "netcdf", m.netcdf);
        f.whole(*options, "threads", m.threads);
    }
    f.whole("combinations_planned", m.combinations_planned);
    f.whole("combinations_completed", m.combinations_completed);
    f.whole("families_completed", m.families_completed);
    // An unsharded run has none of the shard's members, and absent keys are passed over, so the
    // same calls serve both kinds of manifest.
    f.text("shard", m.shard);
    f.whole("families_planned", m.families_planned);
    f.whole("first_combination", m.first_combination);
    f.whole("last_combination", m.last_combination);
    f.whole("first_family", m.first_family);
    f.whole("last_family", m.last_family);
    f.whole("merged_shards", m.merged_shards);
    f.array("removed", "a list of names", [&](const JsonValue& item) {
        if (item.kind != JsonValue::Kind::string) return false;
        m.removed.push_back(item.text);
        return true;
    });
    f.array("outputs", "a list of files with their name, size and sha256", [&](const JsonValue& item) {
        const auto name = string_member(item, "name");
        const auto file = string_member(item, "file");
        const auto digest = string_member(item, "sha256");
        const JsonValue* size = item.member("size");
        const std::optional<long long> bytes = size ? json_whole_number(*size) : std::nullopt;
        // An output needs all four members with their types; one without a size or a digest makes
        // the whole manifest refused.
        if (!name || !file || !digest || !bytes) return false;
        m.outputs.push_back({*name, *file, static_cast<std::uint64_t>(*bytes), *digest});
        return true;
    });
    f.array("warnings", "a list of strings", [&](const JsonValue& item) {
        if (item.kind != JsonValue::Kind::string) return false;
        m.warnings.push_back(item.text);
        return true;
    });
    std::string recorded_digest;
    f.text(manifest_digest_key, recorded_digest);
    // Judged before the digest, because a member of the wrong kind was not stored and would
    // otherwise show up as a mismatch.
    if (!f.problem().empty()) return not_ours(f.problem());
    if (m.version.empty()) return not_ours("it names no \"version\"");
    if (m.status.empty()) return not_ours("it names no \"status\"");
    // Manifests of versions before the digest have none; theirs is not checked.
    if (json->member(manifest_digest_key) != nullptr) {
        // Formed from the values read, not from the file's bytes: new indentation still agrees,
        // while combinations_completed changed from 12 to 13 does not.
        const std::string digest = content_digest(manifest_members(m));
        if (digest != recorded_digest) {
            // Worded apart from not_ours: the file has the form of a manifest, but its content no
            // longer matches what was recorded.
            why = dir.string() + " is damaged: " + manifest_file +
                  " was changed after the run wrote it (its content has SHA-256 " + digest + ", its \"" +
                  manifest_digest_key + "\" says " + recorded_digest + ")";
            return std::nullopt;
        }
    }
    return m;
}

}  // namespace tarven

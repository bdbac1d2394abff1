#pragma once
// An output file written under a temporary name, `<name>.partial` in the output directory, in
// whole combinations: what a combination writes is buffered and written at its end, and a file
// that fails to take it is cut back, with every other file, to the end of the previous
// combination. Only a run that ends normally renames its files into place, so that an earlier
// run's files are never truncated and a finished file is mixed with a partial one only where a
// rename fails at the end (a directory in the place of a final name).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/sha256.hpp"

namespace tarven {

inline constexpr const char* partial_suffix = ".partial";

class PartialFile {
public:
    PartialFile() = default;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile();

    // Creates (or empties) dir/name.partial.
    void create(const std::filesystem::path& dir, const std::string& name);
    // Opens dir/name.partial to continue it: the file must hold exactly `size` bytes whose
    // SHA-256 is `digest` (an empty text when it does not, naming why).
    std::string reopen(const std::filesystem::path& dir, const std::string& name, std::uint64_t size,
                       const std::string& digest);
    bool is_open() const { return fd_ >= 0; }

    void write(std::string_view text) { pending_ += text; }
    // Writes what the combination buffered; false (with the error number) when the file system
    // refuses, the file then holding an unknown part of it.
    bool flush_pending();
    int error() const { return error_; }
    // The end of a whole combination: what is on disk now is kept.
    void commit();
    // Cuts the file back to the end of the last whole combination and forgets what was buffered.
    void roll_back();
    // Closes the file, kept under its temporary name.
    void close();
    // Closes the file and renames it into place; false (with the error number) when it fails,
    // the file then closed and complete under its temporary name.
    bool publish();
    // Whether publish() put it in place.
    bool published() const { return published_; }

    const std::string& name() const { return name_; }
    std::filesystem::path partial_path() const { return dir_ / (name_ + partial_suffix); }
    std::filesystem::path final_path() const { return dir_ / name_; }
    // The committed bytes: their number and SHA-256.
    std::uint64_t size() const { return committed_size_; }
    std::string digest() const { return committed_digest_.hex(); }

private:
    std::filesystem::path dir_;
    std::string name_;
    int fd_ = -1;
    std::string pending_;
    std::uint64_t written_size_ = 0, committed_size_ = 0;
    Sha256 written_digest_, committed_digest_;
    int error_ = 0;
    bool published_ = false;
};

}  // namespace tarven

#pragma once
// SHA-256 of a byte stream, fed in pieces. A copy of the object is a snapshot of the digest so
// far: the output writer keeps one at the end of every whole combination.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tarven {

class Sha256 {
public:
    // `hardware`: the processor's SHA instructions where it has them (the same digest, faster).
    explicit Sha256(bool hardware = true);
    void update(std::string_view bytes);
    // The digest of everything fed so far, as 64 lower-case hex digits; the object is unchanged.
    std::string hex() const;

private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                        0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::array<unsigned char, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t length_ = 0;  // bytes fed
    bool hardware_ = false;
};

// A whole file's bytes, read once: their number and their digest (to go on from).
struct FileDigest {
    std::uint64_t size = 0;
    Sha256 digest;
};
// Of its first `limit` bytes (all of them by default); nothing when the file cannot be opened.
std::optional<FileDigest> digest_of_file(const std::string& path,
                                         std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// How a file read differs from the size and SHA-256 recorded for it: its size and the recorded
// one when they differ, else its content's SHA-256 and the recorded one; empty when it does not.
std::string difference_from_record(const FileDigest& read, std::uint64_t size, const std::string& sha256);

}  // namespace tarven

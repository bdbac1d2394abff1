#include "output/partial_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/output_file.hpp"

namespace tarven {

PartialFile::~PartialFile() { close(); }

void PartialFile::create(const std::filesystem::path& dir, const std::string& name) {
    close();
    dir_ = dir;
    name_ = name;
    fd_ = open_for_writing(partial_path(), WriteMode::truncate);
    error_ = fd_ < 0 ? errno : 0;
    published_ = false;
    pending_.clear();
    written_size_ = committed_size_ = 0;
    written_digest_ = committed_digest_ = Sha256{};
}

std::string PartialFile::reopen(const std::filesystem::path& dir, const std::string& name, std::uint64_t size,
                                const std::string& digest) {
    close();
    dir_ = dir;
    name_ = name;
    const std::string path = partial_path().string();
    // A run killed between two updates of its manifest wrote on beyond the whole combinations the
    // manifest records: those bytes are cut back, the ones before must be as recorded.
    const std::optional<FileDigest> read = digest_of_file(path, size);
    if (!read) return path + " cannot be read: " + std::strerror(errno);
    if (const std::string difference = difference_from_record(*read, size, digest); !difference.empty())
        return path + " is not what the interrupted run left (" + difference + ")";
    published_ = false;
    fd_ = open_for_writing(path, WriteMode::append);
    if (fd_ < 0) return path + " cannot be written: " + write_failure_text(errno);
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        close();
        return path + " cannot be cut back to the manifest's " + std::to_string(size) +
               " bytes: " + std::strerror(error);
    }
    error_ = 0;
    pending_.clear();
    written_size_ = committed_size_ = size;
    written_digest_ = committed_digest_ = read->digest;
    return {};
}

bool PartialFile::flush_pending() {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        written_digest_.update(std::string_view(pending_.data() + done, static_cast<std::size_t>(n)));
        done += static_cast<std::size_t>(n);
        written_size_ += static_cast<std::uint64_t>(n);
    }
    pending_.clear();
    return true;
}

void PartialFile::commit() {
    committed_size_ = written_size_;
    committed_digest_ = written_digest_;
}

void PartialFile::roll_back() {
    pending_.clear();
    if (fd_ >= 0 && written_size_ != committed_size_) {
        // A file that cannot be cut back keeps more than its last whole combination; its size in
        // the manifest still says where that ends.
        if (::ftruncate(fd_, static_cast<off_t>(committed_size_)) == 0) written_size_ = committed_size_;
    }
    written_digest_ = committed_digest_;
}

void PartialFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool PartialFile::publish() {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error_ = errno;
        return false;
    }
    std::error_code failed;
    std::filesystem::rename(partial_path(), final_path(), failed);
    if (failed) {
        error_ = failed.value();
        return false;
    }
    published_ = true;
    return true;
}

}  // namespace tarven

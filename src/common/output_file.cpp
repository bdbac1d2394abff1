#include "common/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarven {

int open_for_writing(const std::filesystem::path& path, WriteMode mode) {
    const int how = mode == WriteMode::append ? O_APPEND : O_TRUNC;
    // Without blocking: a FIFO that no process reads fails at once (ENXIO) instead of waiting
    // for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | how, 0666);
    if (fd < 0) {
        if (errno == ENXIO) errno = not_a_regular_file;
        return -1;
    }
    struct stat s {};
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        const int error = S_ISREG(s.st_mode) ? errno : not_a_regular_file;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string write_failure_text(int error) {
    if (error == ELOOP) return "it is a symbolic link, and the run writes through none";
    if (error == not_a_regular_file) return "it is not a regular file (a FIFO, a device or a socket)";
    return std::strerror(error);
}

OutputFileStream::OutputFileStream() : std::ostream(&buffer_) {}

OutputFileStream::OutputFileStream(const std::filesystem::path& path, WriteMode mode) : OutputFileStream() {
    open(path, mode);
}

OutputFileStream::~OutputFileStream() { close(); }

bool OutputFileStream::open(const std::filesystem::path& path, WriteMode mode) {
    close();
    clear();
    buffer_.error = 0;
    buffer_.fd = open_for_writing(path, mode);
    if (buffer_.fd < 0) {
        buffer_.error = errno;
        setstate(std::ios::failbit);
        return false;
    }
    const off_t end = ::lseek(buffer_.fd, 0, SEEK_END);
    buffer_.offset = end < 0 ? 0 : end;
    return true;
}

void OutputFileStream::close() {
    if (buffer_.fd < 0) return;
    const bool drained = buffer_.drain();
    const bool closed = ::close(buffer_.fd) == 0;
    if (!closed && buffer_.error == 0) buffer_.error = errno;
    buffer_.fd = -1;
    if (!drained || !closed) setstate(std::ios::badbit);
}

bool OutputFileStream::Buffer::drain() {
    if (fd < 0 || error != 0) {
        setp(space.data(), space.data() + space.size());
        return false;
    }
    const char* at = pbase();
    while (at < pptr()) {
        const ssize_t n = ::write(fd, at, static_cast<std::size_t>(pptr() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            setp(space.data(), space.data() + space.size());
            return false;
        }
        at += n;
        offset += n;
    }
    setp(space.data(), space.data() + space.size());
    return true;
}

OutputFileStream::Buffer::int_type OutputFileStream::Buffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

OutputFileStream::Buffer::pos_type OutputFileStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                     std::ios_base::openmode which) {
    // Only where the stream stands: the bytes written so far (tellp).
    if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::out) || fd < 0) return pos_type(-1);
    return pos_type(offset + (pptr() - pbase()));
}

}  // namespace tarven

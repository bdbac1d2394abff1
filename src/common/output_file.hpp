#pragma once
// The files the program writes are opened so that none is ever written through a symbolic link:
// a link in the place of an output file (to a file outside the output directory, say) is refused
// by its name, and the file it points to is left as it is. Links to directories on the way (an
// output directory that is itself a link) are followed as ever. Only a regular file is written:
// a FIFO, a device or a socket in the place of one is refused at once (a FIFO no process reads
// would block the run for ever).
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tarven {

enum class WriteMode { truncate, append };

// The error of open_for_writing for a file that is not a regular one.
inline constexpr int not_a_regular_file = ESPIPE;

// The descriptor of `path` opened for writing, created when missing (0666 before the umask),
// close-on-exec, never through a symbolic link in its last component and only when it is a
// regular file; -1 with errno set when it cannot be opened (ELOOP for a link,
// not_a_regular_file for a FIFO, a device or a socket).
int open_for_writing(const std::filesystem::path& path, WriteMode mode);

// Why open_for_writing failed with `error`, in words: a link and a file that is not a regular one
// are named as such.
std::string write_failure_text(int error);

// An output stream on a file opened by open_for_writing. It fails, and stays failed, when the
// file cannot be opened or a write fails; error() then says why.
class OutputFileStream : public std::ostream {
public:
    OutputFileStream();
    OutputFileStream(const std::filesystem::path& path, WriteMode mode);
    ~OutputFileStream() override;
    OutputFileStream(const OutputFileStream&) = delete;
    OutputFileStream& operator=(const OutputFileStream&) = delete;

    // Opens `path` (closing what was open); false when it cannot.
    bool open(const std::filesystem::path& path, WriteMode mode);
    bool is_open() const { return buffer_.fd >= 0; }
    // Writes what is buffered and closes the file; the stream fails when that fails.
    void close();
    // The errno of the first failure, 0 for none.
    int error() const { return buffer_.error; }

private:
    struct Buffer : std::streambuf {
        int fd = -1;
        int error = 0;
        long long offset = 0;  // bytes of the file before the buffer
        std::vector<char> space = std::vector<char>(65536);

        Buffer() { setp(space.data(), space.data() + space.size()); }
        bool drain();
        int_type overflow(int_type c) override;
        int sync() override { return drain() ? 0 : -1; }
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    };
    Buffer buffer_;
};

}  // namespace tarven

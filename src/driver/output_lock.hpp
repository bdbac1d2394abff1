#pragma once
// An exclusive lock on the output directory for the whole of a run, so that two runs never
// write into one directory at once. The lock is an advisory flock on the directory itself: no
// file is created, and the lock goes with the process however it ends.
#include <filesystem>

namespace tarven {

class OutputDirectoryLock {
public:
    // Takes the lock, or stops the run with a line naming the directory and the process that
    // holds it.
    explicit OutputDirectoryLock(const std::filesystem::path& dir);
    ~OutputDirectoryLock();
    OutputDirectoryLock(const OutputDirectoryLock&) = delete;
    OutputDirectoryLock& operator=(const OutputDirectoryLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace tarven

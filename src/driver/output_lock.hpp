#pragma once
// An exclusive lock on the output directory for the whole of a run, so that two runs never
// write into one directory at once. The lock is an advisory flock on the directory itself: no
// file is created, and the lock goes with the process however it ends.
#include <filesystem>
#include <string>
#include <vector>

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

// For --check: what would keep a run from using the directory `dir`: another run holding it (the
// lock is taken and released at once; the refusal is the run's), or a file that cannot be
// created in it (one is created and removed, while the lock is held). Each as one line
// "tarven: ...".
std::vector<std::string> output_directory_use_problems(const std::filesystem::path& dir);

}  // namespace tarven

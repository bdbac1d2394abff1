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

// Whether a run can create its files in `dir`: empty, or the line saying why not (a file is
// created and removed: access() says yes to root where creating fails for root too).
std::string unwritable_directory_problem(const std::filesystem::path& dir);

// What would keep a run from replacing its output files `names` in `dir` and its manifest, or
// from logging a deck error there: one of them, manifest.json or error_messages.output exists and is a
// directory or is not writable (a read-only file is taken as one its owner means to keep). Each as one line
// "tarven: ...". A run finds these before its first combination, --check too.
std::vector<std::string> output_file_problems(const std::filesystem::path& dir,
                                              const std::vector<std::string>& names);

}  // namespace tarven

/*
 * Keeps two runs from writing to one output directory, and finds in advance what would stop a run
 * from writing there. The lock is an flock on the directory itself, so it leaves no lock file and
 * ends with the process, even after a crash. The checks return lists of messages, so that the user
 * sees all the problems at once, while the lock's constructor throws at the first.
 */
#include "safety/output_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/output_file.hpp"
#include "common/stop.hpp"

namespace tarven {

namespace {

// The process holding a flock on the file (device, inode), from /proc/locks; 0 when unknown.
long lock_holder(dev_t device, ino_t inode) {
    // Each line reads like "1: FLOCK ADVISORY WRITE 4242 08:11:1234 0 EOF". Device numbers are in
    // hexadecimal and the inode in decimal, so device 8, 17 with inode 1234 is looked for as
    // "08:11:1234".
    std::ifstream locks("/proc/locks");
    char id[32];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(device), minor(device),
                  static_cast<unsigned long>(inode));
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, where;
        words >> number >> kind;
        // The arrow stands before the kind and would shift all the later words by one.
        if (kind == "->") words >> kind;  // a waiter
        words >> mode >> access >> pid >> where;
        if (kind == "FLOCK" && where == id) return std::strtol(pid.c_str(), nullptr, 10);
    }
    return 0;
}

// A process whose name cannot be read, for instance because it has just ended, is given by number
// alone.
std::string process_text(long pid) {
    if (pid <= 0) return "another process";
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

OutputDirectoryLock::OutputDirectoryLock(const std::filesystem::path& dir) {
    // The lock belongs to the open file, which a child process shares; O_CLOEXEC keeps a program
    // started by the run from holding it on.
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        stop_with_diagnostic("cannot open the output directory " + dir.string() + ": " +
                             std::strerror(errno));
    }
    // LOCK_NB fails at once with EWOULDBLOCK when another holds the lock, instead of waiting.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // Saved because the calls below can change errno. The destructor does not run when a
    // constructor throws, so the descriptor is closed here by hand.
    const int error = errno;
    struct stat s {};
    const long holder = (error == EWOULDBLOCK && ::fstat(fd_, &s) == 0) ? lock_holder(s.st_dev, s.st_ino) : 0;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
        stop_with_diagnostic("the output directory " + dir.string() + " is in use by " +
                             process_text(holder) +
                             ", another run; wait for it to end or give this run another --output");
    }
    stop_with_diagnostic("cannot lock the output directory " + dir.string() + ": " + std::strerror(error));
}

OutputDirectoryLock::~OutputDirectoryLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> output_directory_use_problems(const std::filesystem::path& dir) {
    std::vector<std::string> problems;
    // Outside the try block, so that the lock lasts until the function returns.
    std::unique_ptr<OutputDirectoryLock> lock;
    try {
        lock = std::make_unique<OutputDirectoryLock>(dir);
    } catch (const Stop& refused) {
        problems.push_back(refused.diagnostic);
    }
    // The test file is created under the lock, when it was taken.
    if (std::string problem = unwritable_directory_problem(dir); !problem.empty())
        problems.push_back(problem);
    return problems;
}

std::string unwritable_directory_problem(const std::filesystem::path& dir) {
    // mkstemp overwrites the X's in this very string, which afterwards holds the name to unlink.
    std::string name = (dir / ".tarven_check_XXXXXX").string();
    // Creating a file also reveals what permission bits do not show, such as a read-only file
    // system.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int error = errno;
        return "tarven: the output directory " + dir.string() +
               " is not writable: a run cannot create its files there (" + std::strerror(error) + ")";
    }
    ::close(fd);
    ::unlink(name.c_str());
    return {};
}

std::vector<std::string> output_file_problems(const std::filesystem::path& dir,
                                              const std::vector<std::string>& names) {
    std::vector<std::string> problems;
    std::vector<std::string> all = names;
    all.emplace_back("manifest.json");
    all.emplace_back("error_messages.output");
    for (const std::string& name : all) {
        const std::filesystem::path path = dir / name;
        std::error_code ignored;
        // symlink_status does not follow links, so a link to nothing still counts as existing.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) continue;
        const bool error_log = name == "error_messages.output";
        const std::string what = error_log
                                     ? " exists and cannot be written, so a deck error could not be logged"
                                     : " exists and cannot be replaced";
        // The error log is written in place, never through a link and only when it is a regular
        // file; the others are replaced.
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, ignored);
        // Tested before the directory and access checks, since those follow links and would judge
        // the target.
        if (error_log && std::filesystem::is_symlink(status)) {
            problems.push_back("tarven: " + path.string() + what + ": " + write_failure_text(ELOOP));
        } else if (error_log && std::filesystem::is_other(status)) {
            problems.push_back("tarven: " + path.string() + what + ": " +
                               write_failure_text(not_a_regular_file));
        } else if (std::filesystem::is_directory(path, ignored)) {
            problems.push_back("tarven: " + path.string() + what + ": it is a directory");
        } else if (::access(path.c_str(), W_OK) != 0) {
            const int error = errno;
            problems.push_back("tarven: " + path.string() + what + ": " + std::strerror(error) +
                               " (remove it or make it writable)");
        }
    }
    // The files a run opens by name before renaming them into place, and its console log: a
    // directory, a link, a FIFO, a device or a socket there would stop the run at its first
    // combination.
    std::vector<std::string> opened{"console.log", "manifest.json.partial"};
    for (const std::string& name : names) opened.push_back(name + ".partial");
    // A missing name or a regular file, such as a .partial left by an earlier run, is no problem
    // here.
    for (const std::string& name : opened) {
        const std::filesystem::path path = dir / name;
        std::error_code ignored;
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, ignored);
        if (std::filesystem::is_symlink(status)) {
            problems.push_back("tarven: " + path.string() +
                               " exists and cannot be written: " + write_failure_text(ELOOP));
        } else if (std::filesystem::is_directory(status)) {
            problems.push_back("tarven: " + path.string() +
                               " exists and cannot be written: it is a directory");
        } else if (std::filesystem::is_other(status)) {
            problems.push_back("tarven: " + path.string() +
                               " exists and cannot be written: " + write_failure_text(not_a_regular_file));
        }
    }
    return problems;
}

}  // namespace tarven

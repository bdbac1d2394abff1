#include "support/paced_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

namespace tarven::testing {

namespace fs = std::filesystem;

Started start_tarven(const fs::path& deck, const std::vector<std::string>& arguments, rlim_t limit_file_size,
                     int console) {
    Started s{-1, deck.parent_path() / "stdout.txt", deck.parent_path() / "stderr.txt"};
    s.pid = ::fork();
    if (s.pid == 0) {
        if (::chdir(deck.c_str()) != 0) ::_exit(120);
        const int out = console >= 0 ? console : ::open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (limit_file_size != 0) {
            const rlimit limit{limit_file_size, limit_file_size};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>("tarven")};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TARVEN_BINARY, argv.data());
        ::_exit(121);
    }
    return s;
}

int wait_for(const Started& s) {
    int raw = 0;
    ::waitpid(s.pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

PacedRun::PacedRun(PacedRun&& other) noexcept
    : started(std::move(other.started)),
      console(other.console),
      text(std::move(other.text)),
      until(other.until),
      ended(other.ended) {
    other.started.pid = -1;
    other.console = -1;
}

PacedRun::~PacedRun() {
    if (console >= 0) ::close(console);
    if (started.pid > 0 && !ended) {
        ::kill(started.pid, SIGKILL);
        ::waitpid(started.pid, nullptr, 0);
    }
}

PacedRun start_paced(const fs::path& deck, std::vector<std::string> arguments, std::chrono::seconds limit) {
    PacedRun run;
    run.until = std::chrono::steady_clock::now() + limit;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return run;
    }
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    arguments.insert(arguments.begin(), "--verbose");
    run.started = start_tarven(deck, arguments, 0, ends[1]);
    ::close(ends[1]);
    run.console = ends[0];
    return run;
}

bool read_console_until(PacedRun& run, const std::string& wanted) {
    char buffer[4096];
    while (run.text.find(wanted) == std::string::npos) {
        pollfd ready{run.console, POLLIN, 0};
        if (::poll(&ready, 1, 1000) < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() > run.until) {
            ADD_FAILURE() << "no \"" << wanted << "\" on the console in the run's time";
            ::kill(run.started.pid, SIGKILL);
            return false;
        }
        if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
        const ssize_t n = ::read(run.console, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        run.text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

int finish_paced(PacedRun& run) {
    read_console_until(run, std::string(1, '\0'));  // to the end: no console line holds a NUL
    ::close(run.console);
    run.console = -1;
    run.ended = true;
    return wait_for(run.started);
}

namespace {

// Whether bit `signal` is set in the mask of the line of /proc/PID/status that starts with `field`.
bool status_bit(pid_t pid, const std::string& field, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return (std::stoull(line.substr(field.size()), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;  // the process has ended
}

}  // namespace

bool signal_pending(pid_t pid, int signal) { return status_bit(pid, "ShdPnd:", signal); }

bool signal_caught(pid_t pid, int signal) { return status_bit(pid, "SigCgt:", signal); }

bool wait_until_taken(const PacedRun& run, int signal) {
    while (signal_pending(run.started.pid, signal)) {
        if (std::chrono::steady_clock::now() > run.until) return false;
        std::this_thread::yield();
    }
    return true;
}

int interrupt_paced(PacedRun& run, int after, int signal) {
    const bool begun = read_console_until(run, "\nI = " + std::to_string(after + 1) + "\n");
    EXPECT_TRUE(begun) << "the run ended before combination " << after + 1;
    if (begun) {
        ::kill(run.started.pid, signal);
        EXPECT_TRUE(wait_until_taken(run, signal)) << "the run did not take the signal in its time";
    }
    return finish_paced(run);
}

}  // namespace tarven::testing

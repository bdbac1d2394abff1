#pragma once
// What a run says on its standard streams beside the console text, which goes to console.log:
// a short account on standard output, and the count of the warnings on standard error.
#include <chrono>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>

namespace tarven {

// The name of the log of the whole console text, in the output directory.
inline constexpr const char* console_log_name = "console.log";

// The account of a run on standard output: the banner and the size of the run when it starts;
// where its results are, how long it took and how many warnings it gave when it ends. Not shown
// with --verbose, where standard output holds the whole console text instead.
class RunAccount {
public:
    using Clock = std::chrono::steady_clock;

    RunAccount(std::ostream& out, bool shown, Clock::time_point began = Clock::now())
        : out_(out), shown_(shown), began_(began) {}

    // Once the run's size is known, before its first combination.
    void started(long long combinations, long long families, const std::string& output_size);
    // After the last combination, its files closed.
    void finished(const std::filesystem::path& output_dir, int warnings,
                  Clock::time_point now = Clock::now());

private:
    std::ostream& out_;
    bool shown_;
    Clock::time_point began_;
};

// A stream buffer that passes everything on to another and counts the warning lines
// ("tarven: warning: ...") in it: standard error of a run, whoever prints the warnings.
class WarningCount : public std::streambuf {
public:
    explicit WarningCount(std::ostream& out) : out_(out.rdbuf()) {}
    int warnings() const { return warnings_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize n) override;
    int sync() override { return out_->pubsync(); }

private:
    void scan(char c);

    std::streambuf* out_;
    std::size_t matched_ = 0;  // characters of the warning prefix matched so far
    int warnings_ = 0;
};

}  // namespace tarven

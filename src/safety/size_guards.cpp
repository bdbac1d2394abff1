#include "safety/size_guards.hpp"

#include <sys/statvfs.h>

#include "common/amount_text.hpp"
#include "common/stop.hpp"

namespace tarven {

namespace {

std::string output_text(const SweepPlan& plan) {
    return (plan.output_beyond ? "more than " : "about ") + byte_text(plan.all_output_bytes());
}

// The bytes and the margin, rounded up (the largest long long when beyond it).
long long with_margin(long long bytes) {
    const long long margin =
        bytes / 100 * free_space_margin_percent + (bytes % 100 * free_space_margin_percent + 99) / 100;
    long long total = 0;
    return __builtin_add_overflow(bytes, margin, &total) ? std::numeric_limits<long long>::max() : total;
}

}  // namespace

SizeGuardLines size_guards(const SweepPlan& plan, const std::filesystem::path& output_dir,
                           std::optional<long long> free_bytes, bool force) {
    SizeGuardLines lines;
    if (plan.combinations_beyond || plan.combinations > countable_combinations) {
        lines.refusals.push_back("tarven: the sweep has " +
                                 count_text(plan.combinations, plan.combinations_beyond) +
                                 " combinations, more than a run can count (" +
                                 std::to_string(countable_combinations) + "); sweep fewer values");
        lines.forceable = false;
        return lines;
    }
    if (!force && (plan.combinations > forced_combinations || plan.output_beyond ||
                   plan.all_output_bytes() > forced_output_bytes)) {
        lines.refusals.push_back("tarven: the run would make " + std::to_string(plan.combinations) +
                                 " combinations and " + output_size_text(plan) + ", more than " +
                                 std::to_string(forced_combinations) + " combinations or " +
                                 byte_text(forced_output_bytes) + "; give --force to start it anyway");
    }
    const long long needed_bytes = with_margin(plan.all_output_bytes());
    if (free_bytes && (plan.output_beyond || needed_bytes > *free_bytes)) {
        const std::string margin =
            plan.output_beyond ? std::string()
                               : " (" + byte_text(needed_bytes) + " with a margin of " +
                                     std::to_string(free_space_margin_percent) + " % for the estimate)";
        const std::string needed = "the output, " + output_text(plan) + margin + ", would not fit in the " +
                                   byte_text(*free_bytes) + " free on the file system of " +
                                   output_dir.string();
        if (force) {
            lines.warnings.push_back("tarven: warning: " + needed);
        } else {
            lines.refusals.push_back("tarven: " + needed +
                                     "; free some space or give --force to start it anyway");
        }
    }
    return lines;
}

std::optional<long long> free_bytes(const std::filesystem::path& dir) {
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
    const auto blocks = static_cast<unsigned long long>(fs.f_bavail);
    const auto block_size = static_cast<unsigned long long>(fs.f_frsize);
    unsigned long long bytes = 0;
    if (__builtin_mul_overflow(blocks, block_size, &bytes) ||
        bytes > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        return std::numeric_limits<long long>::max();
    }
    return static_cast<long long>(bytes);
}

void refuse_oversized_run(const SweepPlan& plan, const std::filesystem::path& output_dir, bool force,
                          std::ostream& diagnostics) {
    const SizeGuardLines lines = size_guards(plan, output_dir, free_bytes(output_dir), force);
    for (const std::string& w : lines.warnings) diagnostics << w << '\n';
    if (lines.refusals.empty()) return;
    std::string text;
    for (const std::string& r : lines.refusals) text += (text.empty() ? "" : "\n") + r;
    throw Stop{0, {}, text, 1};
}

}  // namespace tarven

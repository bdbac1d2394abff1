#pragma once
// The size of a run against what it can count, what the output directory can hold and what is
// sensible to start by accident: checked from the sweep plan before any output file is opened.
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plan/sweep_plan.hpp"

namespace tarven {

// A run counts its combinations in an int.
inline constexpr long long countable_combinations = std::numeric_limits<int>::max();
// Above either, a run starts only with --force.
inline constexpr long long forced_combinations = 100'000'000;
inline constexpr long long forced_output_bytes = 10'000'000'000;  // 10 GB

// The free space a run needs beyond its estimated output, as a share of it: the CSV rows of later
// combinations may print their numbers longer than the first one's, which measured them.
inline constexpr int free_space_margin_percent = 5;

// What the guards say of a run of a plan, each a whole line ("tarven: ...").
struct SizeGuardLines {
    std::vector<std::string> refusals;  // the run does not start
    std::vector<std::string> warnings;  // "tarven: warning: ..."; the run goes on
    bool forceable = true;              // --force would start it
};

// The guards of a run of `plan` into `output_dir`, whose file system has `free_bytes` free
// (none: unknown), with or without --force. The output fits when it does with the margin.
SizeGuardLines size_guards(const SweepPlan& plan, const std::filesystem::path& output_dir,
                           std::optional<long long> free_bytes, bool force);

// The bytes an unprivileged user may still write on the file system of `dir` (statvfs:
// f_bavail * f_frsize), or none when it cannot be told.
std::optional<long long> free_bytes(const std::filesystem::path& dir);

// The guards of a run with `options`: prints the warnings on `diagnostics` and stops the run
// with the refusals.
void refuse_oversized_run(const SweepPlan& plan, const std::filesystem::path& output_dir, bool force,
                          std::ostream& diagnostics);

}  // namespace tarven

#include "plan/shard.hpp"

#include <charconv>
#include <limits>

namespace tarven {

namespace {

// A whole number of at most nine digits (no sign, no blanks), or nothing.
bool whole(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 9) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && value >= 0;
}

}  // namespace

ShardRange shard_range(ShardChoice shard, long long combinations, long long families) {
    ShardRange r;
    r.shard = shard;
    r.combinations = combinations;
    r.families = families;
    const long long k = shard.index, n = shard.count;
    const long long each = families / n, more = families % n;
    const long long before = (k - 1) * each + std::min(k - 1, more);
    const long long own = each + (k <= more ? 1 : 0);
    const long long per_family = families > 0 ? combinations / families : 0;
    r.first_family = before + 1;
    r.last_family = before + own;
    r.first_combination = before * per_family + 1;
    r.last_combination = (before + own) * per_family;
    return r;
}

std::string shard_text(ShardChoice shard) {
    return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

std::string parse_shard(const std::string& text, ShardChoice& shard) {
    const std::size_t slash = text.find('/');
    long long k = 0, n = 0;
    if (slash == std::string::npos || !whole(text.substr(0, slash), k) || !whole(text.substr(slash + 1), n)) {
        return "--shard " + text + ": give K/N, the K-th of N shards (whole numbers, 1 <= K <= N), or slurm";
    }
    if (n < 1 || k < 1 || k > n) return "--shard " + text + ": K must be from 1 to N, and N at least 1";
    shard = {static_cast<int>(k), static_cast<int>(n)};
    return {};
}

std::string shard_from_slurm(const std::function<const char*(const char*)>& environment, ShardChoice& shard) {
    const char* names[] = {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_STEP",
                           "SLURM_ARRAY_TASK_COUNT"};
    long long v[4] = {};
    for (int i = 0; i < 4; ++i) {
        const char* text = environment(names[i]);
        if (text == nullptr) {
            return std::string("--shard slurm: ") + names[i] +
                   " is not set; run it as a task of a Slurm job array "
                   "(sbatch --array=1-N)";
        }
        if (!whole(text, v[i]))
            return std::string("--shard slurm: ") + names[i] + "=" + text + " is not a whole number";
    }
    const long long id = v[0], min = v[1], step = v[2], count = v[3];
    if (step < 1 || count < 1)
        return "--shard slurm: SLURM_ARRAY_TASK_STEP and SLURM_ARRAY_TASK_COUNT must be at least 1";
    if (id < min || (id - min) % step != 0 || (id - min) / step >= count) {
        return "--shard slurm: task " + std::to_string(id) + " is not one of the " + std::to_string(count) +
               " tasks from " + std::to_string(min) + " by " + std::to_string(step);
    }
    shard = {static_cast<int>((id - min) / step + 1), static_cast<int>(count)};
    return {};
}

}  // namespace tarven

// tarven merge DIR... --output DIR
#include <filesystem>
#include <optional>

#include "cli/arguments.hpp"
#include "cli/subcommands.hpp"
#include "safety/merge.hpp"

namespace tarven {

// Merge_command prints this for --help and passes it to refuse_words for a refusal.
std::string merge_usage() {
    return "usage: tarven merge DIR... --output DIR\n"
           "  DIR...     the output directories of the shards of one sweep (--shard K/N), in any order\n"
           "  --output   the directory the merged files go to, which must exist\n";
}

// Each check runs only while problem is empty, so the first fault found is the one reported, and a
// refusal returns before merge_shards is called.
int merge_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics) {
    constexpr OptionRule rules[] = {{"--output", true}};
    Arguments arguments;
    std::string problem = read_arguments(words, rules, true, arguments);
    if (problem.empty() && arguments.help) {
        out << merge_usage();
        return 0;
    }
    std::optional<std::filesystem::path> output;
    // The last entry sets output, yet an empty value in any entry is refused, even when a later
    // one names a directory.
    for (const GivenOption& o : arguments.options) {
        if (o.value.empty() && problem.empty()) problem = "--output needs a directory";
        output = o.value;
    }
    if (problem.empty() && !output) problem = "--output DIR is needed";
    if (problem.empty() && arguments.operands.empty()) problem = "the directories of the shards are needed";
    if (!problem.empty()) return refuse_words("merge", problem, merge_usage(), diagnostics);
    const std::vector<std::filesystem::path> dirs(arguments.operands.begin(), arguments.operands.end());
    // Dereferencing output holds here because the refusal above has already returned when no
    // --output was given.
    return merge_shards(dirs, *output, out, diagnostics);
}

}  // namespace tarven

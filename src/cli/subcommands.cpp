/*
 * Picks the function that handles the words of the command line by their first word, falling back
 * to the run of a deck, and gives refusals their common form.
 */
#include "cli/subcommands.hpp"

namespace tarven {

namespace {

// The run must stay in the first row, which subcommand_of returns when no name matches.
constexpr Subcommand table[] = {
    {"", run_command, run_usage},
    {"merge", merge_command, merge_usage},
    {"retrieve", retrieve_command, retrieve_usage},
    {"sensitivity", sensitivity_command, sensitivity_usage},
};

}  // namespace

std::span<const Subcommand> subcommands() { return table; }

const Subcommand& subcommand_of(const std::vector<std::string>& words, std::vector<std::string>& own) {
    for (const Subcommand& s : table) {
        // Skipping the empty name keeps an empty first word from matching the run's row and being
        // dropped.
        if (!s.name.empty() && !words.empty() && words.front() == s.name) {
            own.assign(words.begin() + 1, words.end());
            return s;
        }
    }
    own = words;
    return table[0];
}

int refuse_words(std::string_view subcommand, const std::string& problem, const std::string& usage,
                 std::ostream& diagnostics) {
    diagnostics << "tarven: " << (subcommand.empty() ? "" : std::string(subcommand) + ": ") << problem
                << "\n\n"
                << usage;
    return 2;
}

}  // namespace tarven

#pragma once
// The subcommands of tarven, each a function of the words after its name, with its usage text.
// Every one reads its words by the same rule (cli/arguments.hpp), answers -h and --help with its
// usage on standard output and exit 0, and refuses words it does not understand in one form:
// "tarven: [SUBCOMMAND: ]PROBLEM", a blank line and its usage on standard error, exit 2.
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarven {

using SubcommandFunction = int (*)(const std::vector<std::string>& words, std::ostream& out,
                                   std::ostream& diagnostics);

struct Subcommand {
    std::string_view name;  // empty: the run of a deck, tarven without a subcommand
    SubcommandFunction function;
    std::string (*usage)();
};

// Every subcommand, the run of a deck first.
std::span<const Subcommand> subcommands();

// The subcommand `words` begin with (the run of a deck when they name none), and the words
// that are its own.
const Subcommand& subcommand_of(const std::vector<std::string>& words, std::vector<std::string>& own);

int run_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics);
int merge_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics);
int sensitivity_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics);
int retrieve_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics);

std::string run_usage();
std::string merge_usage();
std::string sensitivity_usage();
std::string retrieve_usage();

// Words not understood: the one form above; returns 2.
int refuse_words(std::string_view subcommand, const std::string& problem, const std::string& usage,
                 std::ostream& diagnostics);

}  // namespace tarven

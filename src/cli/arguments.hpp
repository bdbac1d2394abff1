#pragma once
// The words of a subcommand's command line read by one rule for every subcommand: an option that
// takes a value is given as "--name VALUE" or "--name=VALUE", a switch as "--name" alone, "-h" and
// "--help" everywhere; any other word starting with "-" is an unknown option, and the rest are
// operands where the subcommand takes them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarven {

struct OptionRule {
    std::string_view name;  // "--threads"
    bool takes_value = false;
    std::string_view alias = {};  // a short form, "-V"
};

struct GivenOption {
    std::string name;   // as its rule names it
    std::string value;  // empty for a switch
};

struct Arguments {
    bool help = false;
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
};

// Reads `words` by `rules`; the first problem ("unknown option --x", "--deck needs a value",
// "--quiet takes no value", "unexpected argument x"), or empty when they read.
std::string read_arguments(const std::vector<std::string>& words, std::span<const OptionRule> rules,
                           bool takes_operands, Arguments& read);

}  // namespace tarven

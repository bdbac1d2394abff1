/*
 * Sorts the words of a command line into help, options and operands in one pass, looking each
 * option up in the caller's rules and stopping at the first problem. What was read before a
 * problem stays in the result, so it is complete only when the returned text is empty.
 */
#include "cli/arguments.hpp"

namespace tarven {

namespace {

const OptionRule* rule_of(std::span<const OptionRule> rules, std::string_view name) {
    for (const OptionRule& r : rules) {
        if (r.name == name || (!r.alias.empty() && r.alias == name)) return &r;
    }
    return nullptr;
}

}  // namespace

std::string read_arguments(const std::vector<std::string>& words, std::span<const OptionRule> rules,
                           bool takes_operands, Arguments& read) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            read.help = true;
            continue;
        }
        if (word.rfind('-', 0) != 0) {
            if (!takes_operands) return "unexpected argument " + word;
            read.operands.push_back(word);
            continue;
        }
        // Only a word with two dashes is split at "=": "--deck=a=b" gives the value "a=b", while
        // "-V=3" is looked up whole. With npos, substr keeps the whole word.
        const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, equals);
        const OptionRule* rule = rule_of(rules, name);
        if (rule == nullptr) return "unknown option " + word;
        GivenOption& given = read.options.emplace_back();
        given.name = std::string(rule->name);
        if (!rule->takes_value) {
            if (equals != std::string::npos) return name + " takes no value";
            continue;
        }
        if (equals != std::string::npos) {
            given.value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is the value even if it starts with "-".
            given.value = words[++i];
        } else {
            return name + " needs a value";
        }
    }
    return {};
}

}  // namespace tarven

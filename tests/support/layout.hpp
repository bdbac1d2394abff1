#pragma once
// Line layouts written as edit descriptors ("A11", "3X", "F7.2", "E11.4", "'text'"), turned
// into a regular expression, so that tests state a record layout as its documentation does.
#include <regex>
#include <string>

namespace tarven::testing {

// `descriptors` is a blank-separated list; "n*(...)" repeats a parenthesised group n times.
std::regex layout(const std::string& descriptors);

bool matches_layout(const std::string& line, const std::string& descriptors);

}  // namespace tarven::testing

#pragma once
// Items of a message as a reader says them: "a", "a and b", "a, b and c".
#include <string>
#include <vector>

namespace tarven {

inline std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t n = 0; n < items.size(); ++n) {
        text += n == 0 ? "" : n + 1 == items.size() ? " and " : ", ";
        text += items[n];
    }
    return text;
}

}  // namespace tarven

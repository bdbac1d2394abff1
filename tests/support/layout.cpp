#include "support/layout.hpp"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace tarven::testing {

namespace {

std::string expand(const std::string& text) {
    // Innermost "n*( ... )" groups first.
    std::string s = text;
    for (;;) {
        const std::size_t close = s.find(')');
        if (close == std::string::npos) return s;
        const std::size_t open = s.rfind('(', close);
        const std::size_t star = s.rfind('*', open);
        std::size_t start = star;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(s[start - 1]))) --start;
        const int times = std::stoi(s.substr(start, star - start));
        const std::string group = s.substr(open + 1, close - open - 1);
        std::string repeated;
        for (int n = 0; n < times; ++n) repeated += " " + group + " ";
        s = s.substr(0, start) + repeated + s.substr(close + 1);
    }
}

std::string token_regex(const std::string& t) {
    if (t.front() == '\'') {
        std::string literal = t.substr(1, t.size() - 2), escaped;
        for (char c : literal) {
            if (c == '_') c = ' ';  // '_' stands for a blank inside a quoted literal
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
            escaped += c;
        }
        return escaped;
    }
    const char kind = t.back() == 'X' ? 'X' : t.front();
    if (kind == 'X') return " {" + t.substr(0, t.size() - 1) + "}";
    const std::size_t dot = t.find('.');
    const int w = std::stoi(t.substr(1, dot == std::string::npos ? std::string::npos : dot - 1));
    const int d = dot == std::string::npos ? 0 : std::stoi(t.substr(dot + 1));
    switch (kind) {
        case 'A': return ".{" + std::to_string(w) + "}";
        case 'I': return "[ \\-0-9]{" + std::to_string(w) + "}";
        case 'F':
            return "(?:[ \\-0-9]{" + std::to_string(w - d - 1) + "}\\.[0-9]{" + std::to_string(d) + "}|\\*{" +
                   std::to_string(w) + "})";
        case 'E':
            return "(?:[ \\-0]{" + std::to_string(w - d - 5) + "}\\.[0-9]{" + std::to_string(d) +
                   "}E[+\\-][0-9]{2}|\\*{" + std::to_string(w) + "})";
        default: throw std::invalid_argument("unknown descriptor " + t);
    }
}

}  // namespace

std::regex layout(const std::string& descriptors) {
    std::istringstream tokens(expand(descriptors));
    std::string pattern, t;
    while (tokens >> t) pattern += token_regex(t);
    return std::regex(pattern);
}

bool matches_layout(const std::string& line, const std::string& descriptors) {
    return std::regex_match(line, layout(descriptors));
}

}  // namespace tarven::testing

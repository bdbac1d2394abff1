#pragma once
// All console text of a run passes through one sink, so tests can capture it.
#include <charconv>
#include <ostream>
#include <string>
#include <string_view>

namespace tarven {

class Console {
public:
    explicit Console(std::ostream& out) : out_(out) {}
    void line(std::string_view text) { out_ << text << '\n'; }
    // Text that already holds whole lines, such as the console text of another sink.
    void lines(std::string_view text) { out_ << text; }
    void flush() { out_.flush(); }

private:
    std::ostream& out_;
};

// A real as the console prints it among other items: the shortest text that reads back as
// the same single-precision value.
inline std::string list_directed(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// A logical as the console prints it.
inline const char* list_directed(bool value) { return value ? "T" : "F"; }

}  // namespace tarven

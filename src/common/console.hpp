#pragma once
// All console text of a run passes through one sink, so tests can capture it.
#include <ostream>
#include <string_view>

namespace tarven {

class Console {
public:
    explicit Console(std::ostream& out) : out_(out) {}
    void line(std::string_view text) { out_ << text << '\n'; }
    void flush() { out_.flush(); }

private:
    std::ostream& out_;
};

}  // namespace tarven

#pragma once
// All console text of a run passes through one sink, so tests can capture it.
#include <charconv>
#include <ostream>
#include <string>
#include <string_view>

#include "common/unconverged_series.hpp"

namespace tarven {

class Console {
public:
    // `copy`: a second stream that gets every line too (standard output beside a log).
    explicit Console(std::ostream& out, std::ostream* copy = nullptr) : out_(&out), copy_(copy) {}
    void line(std::string_view text) {
        *out_ << text << '\n';
        if (copy_) *copy_ << text << '\n';
    }
    // The line of a series that ran out of terms; counted by kind.
    void series_line(Series kind, std::string_view text) {
        line(text);
        ++series_lines_[kind];
    }
    // Text that already holds whole lines, such as the console text of another sink, with the
    // series lines counted there.
    void lines(std::string_view text, const SeriesTally& series_lines = {}) {
        *out_ << text;
        if (copy_) *copy_ << text;
        series_lines_ += series_lines;
    }
    const SeriesTally& series_lines() const { return series_lines_; }
    // Later text goes to `out` instead, or is copied to `copy` (none: null).
    void write_to(std::ostream& out) { out_ = &out; }
    void copy_to(std::ostream* copy) { copy_ = copy; }
    void flush() {
        out_->flush();
        if (copy_) copy_->flush();
    }

private:
    std::ostream* out_;
    std::ostream* copy_;
    SeriesTally series_lines_;
};

// A console whose text goes nowhere (its series lines are still counted): for stepping through a
// sweep without computing, and for work whose text a run does not show.
struct DiscardingConsole {
    std::ostream nowhere{nullptr};
    Console console{nowhere};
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

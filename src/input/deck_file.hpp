#pragma once
// Fixed-column reading of the deck's text files.
//
// Columns are 1-based and inclusive. A numeric field with a decimal point is read as
// written; one without has an implied decimal point `decimals` digits from the right.
// Blanks inside a field are ignored, and an all-blank field reads as zero. Any other
// text in a numeric field, a missing file or a file that ends early stops the run with
// one line naming the file, the line and (for a field) the columns.
#include <filesystem>
#include <string>
#include <vector>

namespace tarven {

// Where a real field sits on its line and how many implied decimals it has.
struct RealField {
    int first;
    int last;
    int decimals;
};

class DeckLine {
public:
    DeckLine(std::string file, int number, std::string text)
        : file_(std::move(file)), number_(number), text_(std::move(text)) {}

    float real(RealField field) const;
    float real(int first, int last, int decimals) const { return real(RealField{first, last, decimals}); }
    int integer(int first, int last) const;
    // The decimals of a real field's value: the digits after its decimal point, or its implied
    // decimals when it has none.
    int decimals(RealField field) const;
    int number() const { return number_; }
    const std::string& file() const { return file_; }

private:
    std::string columns(int first, int last) const;
    [[noreturn]] void bad_field(int first, int last, const std::string& why) const;

    std::string file_;
    int number_;
    std::string text_;
};

class DeckFile {
public:
    // Reads the whole file `name` from the deck directory `dir`.
    DeckFile(const std::filesystem::path& dir, std::string name);

    void skip(int count);  // reads and discards `count` lines, whatever they hold
    DeckLine next();       // the next line; the file must have one
    // Line `number` (1-based), skipping the lines before it; lines are read in order.
    DeckLine line(int number);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::vector<std::string> lines_;
    int position_ = 0;  // number of lines consumed so far
};

// Parses the text of one numeric field; returns false when it is not a number.
// Exposed for tests of the field rules.
bool parse_real_field(const std::string& text, int decimals, float& value);
bool parse_integer_field(const std::string& text, int& value);

}  // namespace tarven

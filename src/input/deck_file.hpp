#pragma once
// Fixed-column reading of the deck's text files.
//
// Columns are 1-based and inclusive. A numeric field with a decimal point is read as
// written; one without has an implied decimal point `decimals` digits from the right.
// Blanks inside a field are ignored, and an all-blank field reads as zero. Any other
// text in a numeric field, a missing file or a file that ends early stops the run with
// one line naming the file, the line and (for a field) the columns.
//
// Every field read is kept, with its text and the quantity it stands for, so that the deck
// checks can point at fields that probably do not say what was meant.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarven {

// The largest deck file and line the readers take: far beyond any deck (a few hundred lines of
// 81 columns), small enough that no file given by mistake can exhaust the memory.
inline constexpr std::uintmax_t max_deck_file_bytes = 16 * 1024 * 1024;
inline constexpr std::size_t max_deck_line_chars = 4096;

// Where a real field sits on its line and how many implied decimals it has.
struct RealField {
    int first;
    int last;
    int decimals;
};

// What a field stands for: the quantity of its line ("look angle", "surface type"), the part of
// a quantity line ("start", "stop", "step", "table code"; empty for a field of its own) and the
// swept variable it belongs to (0: none).
struct FieldName {
    FieldName() = default;
    FieldName(std::string quantity_, std::string part_ = {}, int variable_ = 0)  // NOLINT: implicit
        : quantity(std::move(quantity_)), part(std::move(part_)), variable(variable_) {}
    FieldName(const char* quantity_) : FieldName(std::string(quantity_)) {}  // NOLINT: implicit

    std::string quantity;
    std::string part;
    int variable = 0;
    std::string text() const { return part.empty() ? quantity : quantity + " " + part; }
};

// One field as read.
struct FieldRead {
    int first = 0, last = 0;
    int decimals = -1;  // implied decimals of a real field; -1 for an integer field
    std::string text;   // its columns as written, blanks included
    float value = 0.0f;
    FieldName name;
};

// What the readers took from one file: its lines and, by line number, the fields read.
struct FileRead {
    std::string name;
    std::string sha256;  // of the bytes the lines were read from
    std::vector<std::string> lines;
    std::map<int, std::vector<FieldRead>> fields;
    // Its data lines stand between comment lines, so a data line that reads only when shifted
    // by one line means that a line is missing or extra.
    bool isolated_data_lines = false;
    // Line `number` (1-based), or an empty text past the end.
    const std::string& text(int number) const;
};

// A quantity that took a block of the parameter value table, in the order they are taken.
struct ValueBlockUse {
    FieldName name;    // the quantity and its table code field
    std::string file;  // the file and line of its quantity line
    int line = 0;
    int code_first = 0, code_last = 0;
    int count_line = 0;  // the line of parameter_value_table.input that holds the block's count
};

// Everything the readers read from a deck directory, in reading order.
struct DeckReading {
    std::deque<FileRead> files;  // a deque: readers keep pointers to its elements
    std::vector<ValueBlockUse> value_blocks;
    const FileRead* file(const std::string& name) const;
};

// The deck directory the readers read, with the record of what they read.
class DeckDirectory {
public:
    explicit DeckDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}
    const std::filesystem::path& path() const { return dir_; }
    DeckReading& reading() { return reading_; }
    const DeckReading& reading() const { return reading_; }

private:
    std::filesystem::path dir_;
    DeckReading reading_;
};

class DeckLine {
public:
    DeckLine(std::string file, int number, std::string text, FileRead* record = nullptr)
        : file_(std::move(file)), number_(number), text_(std::move(text)), record_(record) {}

    float real(RealField field, const FieldName& name = {}) const;
    float real(int first, int last, int decimals, const FieldName& name = {}) const {
        return real(RealField{first, last, decimals}, name);
    }
    int integer(int first, int last, const FieldName& name = {}) const;
    // The decimals of a real field's value: the digits after its decimal point, or its implied
    // decimals when it has none.
    int decimals(RealField field) const;
    int number() const { return number_; }
    const std::string& file() const { return file_; }
    // Columns first..last as written; columns past the end of the line are blanks.
    std::string columns(int first, int last) const;

private:
    [[noreturn]] void bad_field(int first, int last, const FieldName& name, const std::string& why) const;
    // A stop saying that this line seems shifted, when a line next to it holds a number in the
    // columns where this one holds none.
    void stop_if_shifted(int first, int last, int decimals, const FieldName& name) const;
    void keep(int first, int last, int decimals, float value, const FieldName& name) const;

    std::string file_;
    int number_;
    std::string text_;
    FileRead* record_;
};

class DeckFile {
public:
    // Reads the whole file `name` from the deck directory `dir`.
    DeckFile(const std::filesystem::path& dir, std::string name);
    // The same, keeping what is read in the deck's record (see FileRead::isolated_data_lines).
    DeckFile(DeckDirectory& deck, std::string name, bool isolated_data_lines = true);
    DeckFile(const DeckFile&) = delete;
    DeckFile& operator=(const DeckFile&) = delete;

    void skip(int count);  // reads and discards `count` lines, whatever they hold
    DeckLine next();       // the next line; the file must have one
    // Line `number` (1-based), skipping the lines before it; lines are read in order.
    DeckLine line(int number);
    // Whether at least `count` more lines follow.
    bool has_lines(int count) const;
    int lines_read() const { return position_; }
    int line_count() const { return static_cast<int>(record_->lines.size()); }
    const std::vector<std::string>& lines() const { return record_->lines; }
    const std::string& name() const { return record_->name; }

private:
    void load(const std::filesystem::path& dir);

    FileRead own_;  // the record of a file read outside a deck directory
    FileRead* record_;
    int position_ = 0;  // number of lines consumed so far
};

// Parses the text of one numeric field; returns false when it is not a number.
// Exposed for tests of the field rules.
bool parse_real_field(const std::string& text, int decimals, float& value);
bool parse_integer_field(const std::string& text, int& value);

// Columns first..last of a line as written; columns past its end are blanks.
std::string line_columns(const std::string& line, int first, int last);
// A field's text without its blanks, which the field rules ignore.
std::string without_blanks(const std::string& text);

// "file:line:first-last" (or "file:line:column" for a one-column field).
std::string field_place(const std::string& file, int line, int first, int last);

}  // namespace tarven

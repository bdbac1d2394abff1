#pragma once
// Builds small input decks for the tests: fixed-column text files with fields placed at
// their columns, written into a fresh directory with a sibling output_dir/.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarven::testing {

class TextFile {
public:
    explicit TextFile(int line_count = 0) : lines_(static_cast<std::size_t>(line_count)) {}
    // Writes `text` right-aligned into columns first..last (1-based, inclusive) of `line`.
    TextFile& put(int line, int first, int last, const std::string& text);
    // Replaces the whole of `line`.
    TextFile& set_line(int line, const std::string& text);
    void truncate(int line_count) { lines_.resize(static_cast<std::size_t>(line_count)); }
    std::string str() const;

private:
    std::vector<std::string> lines_;
};

// Columns of a quantity line: start, stop, step and table code.
struct QuantityColumns {
    int start_first, start_last, stop_first, stop_last, step_first, step_last, code_first, code_last;
};

class Deck {
public:
    // A bare-soil deck: no trunks or crown, every quantity a single value, no variable swept.
    static Deck bare_soil();

    TextFile& file(const std::string& name) { return files_[name]; }
    bool has(const std::string& name) const { return files_.count(name) != 0; }
    void remove(const std::string& name) { files_.erase(name); }

    // Sets a quantity line of `name`; `line` and columns as in the file's layout.
    Deck& quantity(const std::string& name, int line, const QuantityColumns& columns,
                   const std::string& start, const std::string& stop, const std::string& step, int code);
    // Adds one block to the parameter value table (values written with a decimal point).
    Deck& value_block(const std::vector<std::string>& values);
    // Sets the loop level of variable j in the nesting file.
    Deck& level(int j, int level);
    // Makes constituent present (1 trunks, 2..7 branches, 8 leaves, 9 needles) and adds its file.
    Deck& with_constituent(int k);

    // Writes every file into `root`/deck and creates `root`/output_dir; returns the deck dir.
    std::filesystem::path write(const std::filesystem::path& root) const;

private:
    std::map<std::string, TextFile> files_;
    std::vector<std::vector<std::string>> blocks_;
};

// Standard quantity columns of the deck's files.
namespace columns {
inline constexpr QuantityColumns sensor{17, 21, 43, 47, 67, 71, 80, 80};
inline constexpr QuantityColumns environment{17, 21, 43, 47, 67, 71, 80, 80};
inline constexpr QuantityColumns moisture{18, 23, 43, 48, 68, 73, 81, 81};
inline constexpr QuantityColumns dry_density{17, 22, 42, 47, 67, 72, 81, 81};
inline constexpr QuantityColumns trunk_size{18, 23, 43, 48, 68, 73, 81, 81};
inline constexpr QuantityColumns crown_height{18, 24, 43, 49, 68, 74, 81, 81};
inline constexpr QuantityColumns rms_height{18, 24, 43, 49, 68, 73, 80, 81};
inline constexpr QuantityColumns correlation{18, 25, 43, 50, 68, 75, 80, 81};
inline constexpr QuantityColumns texture{18, 23, 43, 48, 68, 73, 80, 80};
inline constexpr QuantityColumns salinity{18, 22, 43, 47, 68, 72, 80, 80};
inline constexpr QuantityColumns snow{18, 23, 43, 48, 68, 73, 81, 81};
inline constexpr QuantityColumns leaf_thickness{18, 22, 43, 47, 68, 71, 81, 81};
inline constexpr QuantityColumns leaf_density{18, 24, 43, 49, 68, 74, 80, 80};
inline constexpr QuantityColumns needle_length{17, 23, 42, 48, 67, 73, 81, 81};
inline constexpr QuantityColumns needle_diameter{18, 22, 43, 47, 68, 71, 81, 81};
inline constexpr QuantityColumns needle_density{18, 25, 43, 50, 68, 75, 81, 81};
inline constexpr QuantityColumns branch_length{18, 22, 43, 47, 68, 72, 81, 81};
inline constexpr QuantityColumns branch_diameter{18, 23, 43, 48, 68, 73, 81, 81};
inline constexpr QuantityColumns branch_density{18, 25, 43, 50, 68, 75, 81, 81};
}  // namespace columns

// A fresh, empty scratch directory for one test.
std::filesystem::path scratch_dir(const std::string& test_name);

// How many times `part` occurs in `text` (overlapping occurrences count).
int count_of(const std::string& text, const std::string& part);

// Reads a whole text file; empty when it does not exist.
std::string read_text(const std::filesystem::path& file);
std::vector<std::string> read_lines(const std::filesystem::path& file);

}  // namespace tarven::testing

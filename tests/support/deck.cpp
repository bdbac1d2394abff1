/*
 * Builds a set of fixed-column input files in memory and writes them to disk for a test. A deck
 * starts from bare_soil, is changed by with_constituent, quantity, level and value_block, and
 * reaches the disk only through write. The order of changes matters, since with_constituent starts
 * a constituent's file afresh. The remaining helpers provide scratch directories, which are
 * removed when the test program ends, and read or search text.
 */
#include "support/deck.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarven::testing {

// Lines and columns count from 1 and last is inclusive. The text is right-justified: "1" in
// columns 18 to 19 leaves 18 blank and lands in 19. Text wider than the field throws before
// anything is changed, so it cannot spill into a neighbouring field.
TextFile& TextFile::put(int line, int first, int last, const std::string& text) {
    if (static_cast<int>(text.size()) > last - first + 1)
        throw std::invalid_argument("field too wide: " + text);
    if (static_cast<int>(lines_.size()) < line) lines_.resize(static_cast<std::size_t>(line));
    // Taken only after the resize, which may move the strings.
    std::string& row = lines_[static_cast<std::size_t>(line - 1)];
    if (static_cast<int>(row.size()) < last) row.resize(static_cast<std::size_t>(last), ' ');
    const std::size_t begin = static_cast<std::size_t>(last) - text.size();
    // The whole field is blanked first, or a shorter text would leave leading characters of the
    // old one.
    for (int col = first; col <= last; ++col) row[static_cast<std::size_t>(col - 1)] = ' ';
    row.replace(begin, text.size(), text);
    return *this;
}

// Replaces the whole line, including fields already put there.
TextFile& TextFile::set_line(int line, const std::string& text) {
    if (static_cast<int>(lines_.size()) < line) lines_.resize(static_cast<std::size_t>(line));
    lines_[static_cast<std::size_t>(line - 1)] = text;
    return *this;
}

// Each line gets a newline, empty ones too, so line numbers in the written file match those given
// to put.
std::string TextFile::str() const {
    std::string out;
    for (const std::string& line : lines_) out += line + "\n";
    return out;
}

Deck& Deck::quantity(const std::string& name, int line, const QuantityColumns& c, const std::string& start,
                     const std::string& stop, const std::string& step, int code) {
    TextFile& f = file(name);
    f.put(line, c.start_first, c.start_last, start);
    f.put(line, c.stop_first, c.stop_last, stop);
    f.put(line, c.step_first, c.step_last, step);
    f.put(line, c.code_first, c.code_last, std::to_string(code));
    return *this;
}

// Blocks are laid out in the order of these calls, so that order fixes their place in the value
// table.
Deck& Deck::value_block(const std::vector<std::string>& values) {
    blocks_.push_back(values);
    return *this;
}

Deck& Deck::level(int j, int level) {
    file("parameter_nesting.input").put(13 + j, 23, 25, std::to_string(level));
    return *this;
}

namespace {

// A quantity with one value: start equals stop, and step and code are zero.
void single(Deck& deck, const std::string& name, int line, const QuantityColumns& c,
            const std::string& value) {
    deck.quantity(name, line, c, value, value, "0.0", 0);
}

std::string comment(const std::string& text) { return "c " + text; }

}  // namespace

Deck& Deck::with_constituent(int k) {
    static const int presence_columns[7] = {11, 22, 33, 44, 55, 66, 77};
    TextFile& config = file("configuration.input");
    if (k <= 7) {
        config.put(29, presence_columns[k - 1], presence_columns[k - 1], "1");
    } else {
        config.put(32, k == 8 ? 11 : 26, k == 8 ? 11 : 26, "1");
    }
    if (k >= 2 && k <= 7) {
        static const char* names[6] = {"branch_primary.input", "branch_secondary.input", "branch_3rd.input",
                                       "branch_4th.input",     "branch_5th.input",       "branch_6th.input"};
        const std::string name = names[k - 2];
        // A fresh file drops any earlier edits, so a test must change these quantities after this
        // call.
        file(name) = TextFile(54);
        single(*this, name, 15, columns::moisture, "0.5");
        single(*this, name, 22, columns::dry_density, "0.4");
        single(*this, name, 29, columns::branch_length, "1.0");
        single(*this, name, 36, columns::branch_diameter, "2.0");
        single(*this, name, 43, columns::branch_density, "1.0");
        file(name).put(54, 18, 19, "1");
    } else if (k == 8) {
        file("leaf.input") = TextFile(51);
        single(*this, "leaf.input", 14, columns::moisture, "0.6");
        single(*this, "leaf.input", 21, columns::dry_density, "0.3");
        single(*this, "leaf.input", 28, columns::leaf_thickness, "0.02");
        // Only the column positions of moisture are borrowed here; the value is not a fraction.
        single(*this, "leaf.input", 35, columns::moisture, "5.0");
        single(*this, "leaf.input", 42, columns::leaf_density, "500.0");
        file("leaf.input").put(51, 18, 19, "1");
    } else if (k == 9) {
        file("needle.input") = TextFile(53);
        single(*this, "needle.input", 14, columns::moisture, "0.6");
        single(*this, "needle.input", 21, columns::dry_density, "0.3");
        single(*this, "needle.input", 28, columns::needle_length, "2.0");
        single(*this, "needle.input", 35, columns::needle_diameter, "0.1");
        single(*this, "needle.input", 42, columns::needle_density, "10000.0");
        file("needle.input").put(53, 18, 19, "1");
    }
    return *this;
}

// Every flag in the configuration is zero and every quantity has a single value, so a test states
// only what it changes. The trunk file is filled in even so, which lets with_constituent(1) merely
// set a flag.
Deck Deck::bare_soil() {
    Deck deck;
    TextFile& config = deck.file("configuration.input");
    config = TextFile(65);
    config.set_line(1, comment("configuration"));
    for (int col : {13, 26, 39, 53}) config.put(13, col, col, "0");
    // These columns must agree with presence_columns in with_constituent, which overwrites the
    // zeros with ones.
    for (int col : {11, 22, 33, 44, 55, 66, 77}) config.put(29, col, col, "0");
    for (int col : {11, 26}) config.put(32, col, col, "0");
    for (int col : {14, 26, 37, 48, 59, 70, 81}) config.put(45, col, col, "0");
    for (int col : {14, 26, 38}) config.put(49, col, col, "0");
    for (int col : {14, 26, 37, 48, 59, 70, 81}) config.put(61, col, col, "0");
    for (int col : {14, 30}) config.put(65, col, col, "0");

    deck.file("sensor.input") = TextFile(21);
    single(deck, "sensor.input", 14, columns::sensor, "5.00");
    single(deck, "sensor.input", 21, columns::sensor, "30.00");

    deck.file("environment.input") = TextFile(28);
    for (int line : {14, 21, 28}) single(deck, "environment.input", line, columns::environment, "20.0");

    TextFile& ground = deck.file("ground.input");
    ground = TextFile(78);
    ground.put(14, 25, 25, "1").put(14, 48, 48, "0");
    single(deck, "ground.input", 23, columns::moisture, "0.2");
    single(deck, "ground.input", 30, columns::rms_height, "1.0");
    single(deck, "ground.input", 37, columns::correlation, "10.0");
    single(deck, "ground.input", 46, columns::texture, "40.0");
    single(deck, "ground.input", 51, columns::texture, "20.0");
    single(deck, "ground.input", 60, columns::salinity, "0.0");
    single(deck, "ground.input", 69, columns::snow, "0.0");
    // Works on the same object that single filled through the deck, so file must keep returning
    // the same TextFile for a name.
    ground.put(78, 18, 19, "1");

    const std::string trunk = "trunk_and_gross_canopy.input";
    deck.file(trunk) = TextFile(83);
    single(deck, trunk, 15, columns::moisture, "0.5");
    single(deck, trunk, 22, columns::dry_density, "0.4");
    single(deck, trunk, 29, columns::moisture, "0.1");
    single(deck, trunk, 36, columns::crown_height, "8.0");
    single(deck, trunk, 43, columns::trunk_size, "25.0");
    single(deck, trunk, 50, columns::trunk_size, "10.0");
    single(deck, trunk, 57, columns::trunk_size, "0.0");
    single(deck, trunk, 64, columns::trunk_size, "0.0");
    deck.file(trunk).put(76, 18, 19, "1").put(83, 18, 19, "0");

    TextFile& nesting = deck.file("parameter_nesting.input");
    nesting = TextFile(74);
    for (int j = 1; j <= 61; ++j) nesting.put(13 + j, 1, 3, std::to_string(j)).put(13 + j, 23, 25, "0");
    return deck;
}

// Creates output_dir beside the deck directory and returns the deck directory, not root. The value
// table is written only when there are blocks, and after the other files.
std::filesystem::path Deck::write(const std::filesystem::path& root) const {
    const auto deck_dir = root / "deck";
    std::filesystem::create_directories(deck_dir);
    std::filesystem::create_directories(root / "output_dir");
    for (const auto& [name, text] : files_) {
        std::ofstream(deck_dir / name) << text.str();
    }
    if (!blocks_.empty()) {
        TextFile table(4);
        int line = 4;
        for (const auto& block : blocks_) {
            line += 4;
            table.put(++line, 34, 35, std::to_string(block.size()));
            ++line;
            for (const std::string& v : block) table.put(++line, 19, 27, v);
        }
        std::ofstream(deck_dir / "parameter_value_table.input") << table.str();
    }
    return deck_dir;
}

// The process id keeps test programs running at the same time apart. Within one process the name
// must be unique, because a second call with it empties the directory.
std::filesystem::path scratch_dir(const std::string& test_name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tarven_tests_" + std::to_string(::getpid())) / test_name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa". An empty part matches at every position, giving the text's length plus one.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A file that cannot be opened yields an empty string rather than an error.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end of the file adds no empty last line, and a file that cannot be opened gives
// an empty list.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tarven::testing

namespace tarven::testing {

namespace {

// Removes this test process's scratch directories when the tests end.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        // Setting the variable to any value, even an empty one, keeps the directories.
        if (std::getenv("TARVEN_KEEP_SCRATCH")) return;  // kept for a look after a failure
        std::error_code ignored;
        // The path must match the one built in scratch_dir. The error_code overload keeps a failed
        // removal from throwing out of the teardown.
        std::filesystem::remove_all(
            std::filesystem::temp_directory_path() / ("tarven_tests_" + std::to_string(::getpid())), ignored);
    }
};

// Initialising this constant registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so it must not be deleted here.
const auto* const scratch_cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

}  // namespace tarven::testing

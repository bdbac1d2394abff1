#pragma once
// A deck held in memory and edited by quantity: every file of the deck directory kept as its
// bytes, the fields of an edited quantity rewritten in place, and the deck read again by the
// program's own readers after each edit, so that what it holds is always what a run would read.
//
// Values travel as decimal texts ("0.35", "-12.5", "1500000"), the decimal a deck means by a
// field rather than its single-precision value.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/stop.hpp"
#include "deck/deck_error.hpp"
#include "deck/field_text.hpp"
#include "input/deck_file.hpp"
#include "records/records.hpp"

namespace tarven {

// The lines a command-line run prints for a stop, without the program's name, one per line.
std::string stop_text(const Stop& stop);

// --- The deck ---

struct QuantityValue {
    enum class Kind { single, range, table };
    Kind kind = Kind::single;
    std::string start, stop, step;    // single: start only
    std::vector<std::string> values;  // table
};

// The place of a field or a line (first = last = 0: the whole line).
struct DeckPlace {
    std::string file;
    int line = 0, first = 0, last = 0;
};

// One problem of a check: a line of `tarven --check` and the field it points at.
struct DeckProblem {
    std::string severity;  // "warning" or "error"
    std::string file;      // empty when the line names no file
    int line = 0, first = 0, last = 0;
    int variable = 0;                  // the swept variable of the field, 0 for none
    std::string field;                 // the program's name of the field ("look angle start"), or empty
    std::string subject;               // the text before the first ": " after the place
    std::optional<std::string> value;  // the value it is about, as a decimal
    std::string message;               // the line after its place
    std::string text;                  // the whole line, without the program's name
};

struct DeckCheck {
    std::vector<DeckProblem> warnings;  // deck findings, then value warnings
    std::vector<DeckProblem> errors;    // what a run refuses before it starts
    std::string refusal;                // the lines of the errors and stops; empty when it would run
};

// A crown constituent's size distribution as its sizes file gives it, values as decimal texts: a
// histogram's classes (diameter in cm, size in the unit of the constituent's element 5, relative
// number) or a log-normal's standard deviation of ln(diameter).
struct SizeDistributionValue {
    SizeForm form = SizeForm::histogram;
    std::string spread;
    std::vector<std::array<std::string, 3>> classes;
};

class EditableDeck {
public:
    // Reads the deck directory `dir` with the readers of a run; a stop of theirs is a DeckError
    // with the text a run prints.
    static EditableDeck read(const std::filesystem::path& dir);

    EditableDeck(EditableDeck&&) noexcept;
    EditableDeck& operator=(EditableDeck&&) noexcept;
    ~EditableDeck();

    // Every regular file of the deck directory, by name, as its bytes.
    const std::map<std::string, std::string>& files() const { return files_; }
    const DeckReading& reading() const { return *reading_; }
    const Records& records() const { return *records_; }

    // Whether swept variable j (1..61) is read from this deck; why not, when it is not.
    bool present(int j) const;
    std::string absence(int j) const;
    QuantityValue value(int j) const;
    // Its quantity line (the snow permittivity: its table's first row).
    DeckPlace place(int j) const;
    int level(int j) const;

    // Each rewrites the fields of variable j and reads the deck again; a DeckError leaves the
    // deck as it was.
    void set_value(int j, const QuantityValue& value);
    void set_level(int j, int level);

    // A code field by the program's name of it ("surface type", "leaves present switch"); none
    // when the readers did not read it.
    std::optional<int> code(const std::string& name) const;
    std::optional<DeckPlace> code_place(const std::string& name) const;
    // Sets several code fields at once, then reads the deck again.
    void set_codes(const std::vector<std::pair<std::string, int>>& codes);

    // The soil bulk density of soil_bulk_density.input (g/cm3) as a decimal, read by its reader
    // whatever the ground permittivity form code; none when the deck has no such file.
    std::optional<std::string> soil_bulk_density() const;
    // Writes it into soil_bulk_density.input, made from a template when the deck has none, and
    // reads the deck again; the bulk density's reader reads the file even where the ground form
    // code does not.
    void set_soil_bulk_density(const std::string& decimal);
    // The size distribution of the present crown constituent of the program's name `name`
    // ("primary branches", "leaves"), none when the deck has no sizes file of it. Setting one
    // writes its sizes file, none removes it; then the deck is read again.
    std::optional<SizeDistributionValue> size_distribution(const std::string& name) const;
    void set_size_distribution(const std::string& name, const std::optional<SizeDistributionValue>& value);

    // Writes every file into `dir`, created when missing.
    void write(const std::filesystem::path& dir) const;

    // What `tarven --check` reports on the deck: its findings and value warnings, and what a
    // run would refuse.
    DeckCheck check() const;

private:
    EditableDeck();
    // Reads files_ again (in a scratch directory); on a stop restores `previous` and throws.
    void reread(std::map<std::string, std::string> previous);
    const FieldRead* field(int j, const std::string& part, DeckPlace* where = nullptr) const;
    void put(std::map<std::string, std::string>& files, const DeckPlace& place,
             const std::string& text) const;
    std::string text_for(int j, const FieldRead& f, const DeckPlace& where, const std::string& decimal) const;
    void set_table(int j, const std::vector<std::string>& values,
                   std::map<std::string, std::string>& files) const;
    void remove_block(int j, std::map<std::string, std::string>& files) const;

    std::map<std::string, std::string> files_;
    std::unique_ptr<DeckReading> reading_;
    std::unique_ptr<Records> records_;
};

// The number of values of a range by the program's counting rule; a DeckError for a step of 0
// that cannot reach STOP.
int range_value_count(const std::string& start, const std::string& stop, const std::string& step);

}  // namespace tarven

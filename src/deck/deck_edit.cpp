#include "deck/deck_edit.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "common/console.hpp"
#include "common/error_log.hpp"
#include "common/input_file.hpp"
#include "deck/field_text.hpp"
#include "deck/scratch_deck.hpp"
#include "dielectric/models.hpp"
#include "input/deck_file.hpp"
#include "input/deck_lint.hpp"
#include "input/quantity.hpp"
#include "input/quantity_names.hpp"
#include "input/readers.hpp"
#include "input/registry_ops.hpp"
#include "input/value_ranges.hpp"
#include "records/crown_constituents.hpp"
#include "records/variables.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

namespace {

constexpr const char* program_prefix = "tarven: ";
constexpr const char* snow_table_file = "dielectric_snow_table.input";

std::string without_prefix(const std::string& line) {
    return line.rfind(program_prefix, 0) == 0 ? line.substr(std::string(program_prefix).size()) : line;
}

std::string key_of(int j) { return quantity_name(j).key; }

// The swept variables in the order in which the readers process them: the order of their
// value-table blocks. The snow permittivity has no quantity line.
constexpr std::array<int, 60> reading_order{
    2,  1,                                   // sensor.input
    9,  11, 10, 12, 13, 14, 58, 59,          // trunk_and_gross_canopy.input
    15, 16, 17, 18, 19,                      // leaf.input
    20, 21, 22, 23, 24,                      // needle.input
    25, 26, 27, 28, 29, 33, 34, 35, 36, 37,  // branch classes 1 and 2
    38, 39, 40, 41, 42, 43, 44, 45, 46, 47,  // 3 and 4
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57,  // 5 and 6
    3,  4,  5,  6,  7,  8,  60,              // ground.input
    30, 32, 31,                              // environment.input
};

int reading_rank(int j) {
    for (std::size_t n = 0; n < reading_order.size(); ++n) {
        if (reading_order[n] == j) return static_cast<int>(n);
    }
    return static_cast<int>(reading_order.size());
}

// Reads a deck directory; a stop becomes a DeckError with its text.
void read_deck(DeckDirectory& deck, Records& records, const ScratchDeck* scratch) {
    try {
        read_input(deck, records);
    } catch (const Stop& stop) {
        const std::string text = stop_text(stop);
        throw DeckError(scratch ? scratch->named(text) : text);
    }
}

// The texts of the directory's regular files that can be deck files: a larger one is no deck
// file (the readers refuse it), so it is neither read nor kept.
std::map<std::string, std::string> read_files(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() ||
            input_file_refusal(entry.path(), max_deck_file_bytes, "a deck file")) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

// The decimal of a field as read (an integer field: its integer).
std::optional<std::string> decimal_of(const FieldRead& f) {
    if (f.decimals >= 0) return field_decimal(f.text, f.decimals);
    int value = 0;
    if (!parse_integer_field(f.text, value)) return std::nullopt;
    return std::to_string(value);
}

// "file:line:first-last: rest" and its parts.
DeckProblem parse_problem(const std::string& text, const char* severity, const DeckReading& reading) {
    DeckProblem p;
    p.severity = severity;
    p.text = text;
    p.message = text;
    static const std::regex placed(R"(^([A-Za-z0-9_.\-]+):([0-9]+)(?::([0-9]+)(?:-([0-9]+))?)?: (.*)$)");
    static const std::regex filed(R"(^([A-Za-z0-9_\-]+\.input): (.*)$)");
    std::smatch m;
    if (std::regex_match(text, m, placed)) {
        p.file = m[1];
        p.line = std::stoi(m[2]);
        if (m[3].matched) {
            p.first = std::stoi(m[3]);
            p.last = m[4].matched ? std::stoi(m[4]) : p.first;
        }
        p.message = m[5];
    } else if (std::regex_match(text, m, filed)) {
        p.file = m[1];
        p.message = m[2];
    }
    const std::size_t colon = p.message.find(": ");
    if (colon != std::string::npos) {
        p.subject = p.message.substr(0, colon);
        const std::size_t next = p.message.find(": ", colon + 2);
        const std::string second =
            p.message.substr(colon + 2, next == std::string::npos ? std::string::npos : next - colon - 2);
        if (next != std::string::npos) {
            if (const auto d = canonical_decimal(second)) p.value = *d;
        }
    }
    if (const FileRead* f = p.file.empty() ? nullptr : reading.file(p.file); f && p.line > 0) {
        const auto at = f->fields.find(p.line);
        if (at != f->fields.end()) {
            for (const FieldRead& field : at->second) {
                const bool overlaps = p.first == 0 || (field.first <= p.last && p.first <= field.last);
                if (!overlaps) continue;
                p.variable = field.name.variable;
                p.field = field.name.text();
                if (!p.value) p.value = decimal_of(field);
                break;
            }
        }
    }
    if (p.variable == 0) {
        // A line about a whole quantity ("look angle: ...") names it first.
        std::size_t longest = 0;
        for (const SweptVariable& v : swept::variables) {
            const std::string name = v.name;
            if (p.subject.rfind(name, 0) == 0 && name.size() > longest) {
                longest = name.size();
                p.variable = v.number;
            }
        }
    }
    return p;
}

}  // namespace

std::string stop_text(const Stop& stop) {
    std::vector<std::string> lines;
    if (!stop.console_line.empty()) lines.push_back("console:" + stop.console_line);
    if (!stop.diagnostic.empty()) lines.push_back(without_prefix(stop.diagnostic));
    if (stop.error_code != 0) {
        lines.push_back("error " + std::to_string(stop.error_code) + ": " +
                        std::string(error_message(stop.error_code)));
    }
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
    return text;
}

int range_value_count(const std::string& start, const std::string& stop, const std::string& step) {
    const float a = std::strtof(start.c_str(), nullptr), b = std::strtof(stop.c_str(), nullptr),
                c = std::strtof(step.c_str(), nullptr);
    if (c == 0.0f && a != b) {
        throw DeckError("a step of 0 gives one value, so STOP (" + stop + ") must equal START (" + start +
                        ")");
    }
    try {
        return loop(a, b, c);
    } catch (const Stop& s) {
        throw DeckError(stop_text(s));
    }
}

// --- The deck ---

EditableDeck::EditableDeck() = default;
EditableDeck::EditableDeck(EditableDeck&&) noexcept = default;
EditableDeck& EditableDeck::operator=(EditableDeck&&) noexcept = default;
EditableDeck::~EditableDeck() = default;

EditableDeck EditableDeck::read(const std::filesystem::path& dir) {
    EditableDeck deck;
    DeckDirectory directory(dir);
    deck.records_ = std::make_unique<Records>();
    read_deck(directory, *deck.records_, nullptr);
    deck.reading_ = std::make_unique<DeckReading>(std::move(directory.reading()));
    deck.files_ = read_files(dir);
    return deck;
}

void EditableDeck::reread(std::map<std::string, std::string> previous) {
    try {
        const ScratchDeck scratch(files_);
        DeckDirectory directory(scratch.dir());
        auto records = std::make_unique<Records>();
        read_deck(directory, *records, &scratch);
        reading_ = std::make_unique<DeckReading>(std::move(directory.reading()));
        records_ = std::move(records);
    } catch (...) {
        files_ = std::move(previous);
        throw;
    }
}

const FieldRead* EditableDeck::field(int j, const std::string& part, DeckPlace* where) const {
    for (const FileRead& f : reading_->files) {
        for (const auto& [line, fields] : f.fields) {
            for (const FieldRead& field : fields) {
                if (field.name.variable == j && field.name.part == part) {
                    if (where) *where = {f.name, line, field.first, field.last};
                    return &field;
                }
            }
        }
    }
    return nullptr;
}

bool EditableDeck::present(int j) const {
    if (j < 1 || j > variable_count) return false;
    if (j == variable_count) return reading_->file(snow_table_file) != nullptr;
    return field(j, "start") != nullptr;
}

std::string EditableDeck::absence(int j) const {
    if (j < 1 || j > variable_count) return "no quantity has number " + std::to_string(j);
    const std::string key = key_of(j);
    if (j == variable_count) {
        return key + " is not in this deck: it has no snow layer (ground.input:14:48), so it reads no " +
               snow_table_file;
    }
    const int k = swept_variable(j).constituent;
    if (k != 0) {
        const CrownConstituent& c = crown_constituent(k);
        const std::string name = std::string(c.name) + " present switch";
        std::string where;
        if (const auto place = code_place(name)) {
            where = " (" + field_place(place->file, place->line, place->first, place->last) + " is 0)";
        }
        return key + " is not in this deck: its " + c.name + " are absent" + where + ", so it reads no " +
               c.file;
    }
    return key + " is not in this deck";
}

QuantityValue EditableDeck::value(int j) const {
    if (!present(j)) throw DeckError(absence(j));
    QuantityValue v;
    if (j == variable_count) {
        v.kind = QuantityValue::Kind::table;
        const FileRead* f = reading_->file(snow_table_file);
        for (const auto& [line, fields] : f->fields) {
            for (const FieldRead& field : fields) {
                if (field.name.part == "real part") v.values.push_back(decimal_of(field).value_or("0"));
            }
        }
        return v;
    }
    const FieldRead* code = field(j, "table code");
    const bool tabled = code && code->value == 1.0f &&
                        std::any_of(reading_->value_blocks.begin(), reading_->value_blocks.end(),
                                    [j](const ValueBlockUse& u) { return u.name.variable == j; });
    if (tabled) {
        v.kind = QuantityValue::Kind::table;
        for (const auto& [line, fields] : reading_->file(value_table_file)->fields) {
            for (const FieldRead& field : fields) {
                if (field.name.variable == j && field.name.part == "table value") {
                    v.values.push_back(decimal_of(field).value_or("0"));
                }
            }
        }
        return v;
    }
    v.start = decimal_of(*field(j, "start")).value_or("0");
    v.stop = decimal_of(*field(j, "stop")).value_or("0");
    v.step = decimal_of(*field(j, "step")).value_or("0");
    v.kind = v.start == v.stop ? QuantityValue::Kind::single : QuantityValue::Kind::range;
    return v;
}

DeckPlace EditableDeck::place(int j) const {
    if (!present(j)) throw DeckError(absence(j));
    DeckPlace where;
    if (j == variable_count) {
        field(j, "real part", &where);
    } else {
        field(j, "start", &where);
    }
    where.first = where.last = 0;
    return where;
}

int EditableDeck::level(int j) const {
    const FieldRead* f = field(j, "loop level");
    if (!f) throw DeckError("no loop level of " + key_of(j) + " was read");
    return static_cast<int>(f->value);
}

void EditableDeck::put(std::map<std::string, std::string>& files, const DeckPlace& place,
                       const std::string& text) const {
    TextLines lines(files[place.file]);
    lines.put(place.line, place.first, place.last, text);
    files[place.file] = lines.str();
}

std::string EditableDeck::text_for(int j, const FieldRead& f, const DeckPlace& where,
                                   const std::string& decimal) const {
    const int width = f.last - f.first + 1;
    if (const auto text = real_field_text(decimal, width)) return *text;
    const std::string why = fits_single_precision(decimal)
                                ? "does not fit in its " + std::to_string(width) + " columns"
                                : "lies beyond single precision";
    throw DeckError(key_of(j) + ": " + decimal + " cannot be written in " + where.file + " columns " +
                    std::to_string(f.first) + "-" + std::to_string(f.last) + " (line " +
                    std::to_string(where.line) + ", " + f.name.text() + "): it " + why);
}

void EditableDeck::set_level(int j, int level) {
    DeckPlace where;
    const FieldRead* f = field(j, "loop level", &where);
    if (!f) throw DeckError("no loop level of " + key_of(j) + " was read");
    const auto text = integer_field_text(level, f->last - f->first + 1);
    if (!text) {
        throw DeckError(key_of(j) + ": loop level " + std::to_string(level) + " cannot be written in " +
                        where.file + " columns " + std::to_string(f->first) + "-" + std::to_string(f->last));
    }
    if (static_cast<int>(f->value) == level) return;
    auto previous = files_;
    put(files_, where, *text);
    reread(std::move(previous));
}

void EditableDeck::remove_block(int j, std::map<std::string, std::string>& files) const {
    for (const ValueBlockUse& use : reading_->value_blocks) {
        if (use.name.variable != j) continue;
        DeckPlace ignored;
        const FieldRead* count = field(j, "number of table values", &ignored);
        TextLines lines(files[value_table_file]);
        lines.erase(use.count_line - 4, use.count_line + 1 + static_cast<int>(count->value));
        files[value_table_file] = lines.str();
        return;
    }
}

void EditableDeck::set_table(int j, const std::vector<std::string>& values,
                             std::map<std::string, std::string>& files) const {
    const int n = static_cast<int>(values.size());
    const int width = value_table_field.last - value_table_field.first + 1;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto text = real_field_text(values[i], width);
        if (!text) {
            throw DeckError(key_of(j) + ": table value " + std::to_string(i + 1) + ", " + values[i] +
                            ", cannot be written in " + value_table_file + " columns 19-27: it " +
                            (fits_single_precision(values[i]) ? "does not fit in its 9 columns"
                                                              : "lies beyond single precision"));
        }
        texts.push_back(*text);
    }
    const auto value_line = [&](int row) {
        std::string line = "value " + std::to_string(row + 1);
        line.resize(static_cast<std::size_t>(value_table_field.first - 1), ' ');
        return line + texts[static_cast<std::size_t>(row)];
    };
    std::string& content = files[value_table_file];
    TextLines lines(content);
    for (const ValueBlockUse& use : reading_->value_blocks) {
        if (use.name.variable != j) continue;
        // Its own block, resized: unchanged values keep their lines.
        DeckPlace ignored;
        const int old = static_cast<int>(field(j, "number of table values", &ignored)->value);
        const std::vector<std::string> current = value(j).values;
        for (int row = 0; row < std::min(n, old); ++row) {
            if (current[static_cast<std::size_t>(row)] !=
                canonical_decimal(values[static_cast<std::size_t>(row)])) {
                lines.put(use.count_line + 2 + row, value_table_field.first, value_table_field.last,
                          texts[static_cast<std::size_t>(row)]);
            }
        }
        if (n > old) {
            std::vector<std::string> added;
            for (int row = old; row < n; ++row) added.push_back(value_line(row));
            lines.insert(use.count_line + 2 + old, added);
        } else {
            lines.erase(use.count_line + 2 + n, use.count_line + 1 + old);
        }
        if (n != old) lines.put(use.count_line, 34, 35, *integer_field_text(n, 2));
        content = lines.str();
        return;
    }
    // A new block, before the first block of a quantity read after it.
    if (lines.size() < 4) {
        const std::vector<std::string> header = {
            "TARVEN input deck: tabulated parameter values (parameter_value_table.input)",
            "One block per quantity whose table CODE is 1, in the order the quantities are read:",
            "sensor file, trunk file, leaf, needle and branch files, ground file, environment file.",
            "Each block: 4 comment lines, the count (columns 34-35), 1 comment line, the values.",
        };
        lines.insert(lines.size() + 1, std::vector<std::string>(header.begin() + lines.size(), header.end()));
    }
    int before = 5;
    for (const ValueBlockUse& use : reading_->value_blocks) {
        if (reading_rank(use.name.variable) > reading_rank(j)) break;
        const FieldRead* count = field(use.name.variable, "number of table values");
        before = use.count_line + 2 + static_cast<int>(count->value);
    }
    DeckPlace line_place;
    field(j, "start", &line_place);
    const SweptVariable& v = swept_variable(j);
    std::vector<std::string> block = {
        std::string("Values of ") + v.name + " (" + line_place.file + " line " +
            std::to_string(line_place.line) + ", CODE 1).",
        std::string("Its values") + (std::string(v.unit).empty() ? "" : " in " + std::string(v.unit)) +
            ", one per line, taken in order.",
        "Count in columns 34-35 (at most 99); then one value per line in columns 19-27.",
        "....+....1....+....2....+....3....+....4",
        "number of values                 " + *integer_field_text(n, 2),
        "....+....1....+....2....+....3",
    };
    for (int row = 0; row < n; ++row) block.push_back(value_line(row));
    lines.insert(before, block);
    content = lines.str();
}

void EditableDeck::set_value(int j, const QuantityValue& v) {
    if (j == variable_count) {
        throw DeckError(key_of(j) + " takes the real parts of " + snow_table_file + "; edit that table");
    }
    if (!present(j)) throw DeckError(absence(j));
    auto files = files_;
    DeckPlace code_where;
    const FieldRead* code = field(j, "table code", &code_where);
    const int code_width = code->last - code->first + 1;
    const bool has_block = std::any_of(reading_->value_blocks.begin(), reading_->value_blocks.end(),
                                       [j](const ValueBlockUse& u) { return u.name.variable == j; });
    if (v.kind == QuantityValue::Kind::table) {
        if (j == 6 || j == 7) {
            throw DeckError(key_of(j) +
                            ": sand and clay cannot take their values from the value table; give a "
                            "single value or a range");
        }
        if (j == 60 && !records_->config.l_surface_type(surface::snow)) {
            throw DeckError(key_of(j) +
                            ": without a snow layer (ground.input:14:48 is 0) the snow thickness takes "
                            "no values from the value table; set the snow layer first");
        }
        if (v.values.empty() || v.values.size() > static_cast<std::size_t>(max_table_values)) {
            throw DeckError(key_of(j) + ": a list holds 1 to " + std::to_string(max_table_values) +
                            " values, not " + std::to_string(v.values.size()));
        }
        set_table(j, v.values, files);
        if (code->value != 1.0f) put(files, code_where, *integer_field_text(1, code_width));
    } else {
        const bool single = v.kind == QuantityValue::Kind::single;
        const std::string start = v.start, stop = single ? v.start : v.stop, step = single ? "0" : v.step;
        if (!single) range_value_count(start, stop, step);
        std::vector<std::pair<DeckPlace, std::string>> writes;
        for (const auto& [part, decimal] :
             {std::pair{"start", start}, std::pair{"stop", stop}, std::pair{"step", step}}) {
            DeckPlace where;
            const FieldRead* f = field(j, part, &where);
            const auto canonical = canonical_decimal(decimal);
            if (!canonical) throw DeckError(key_of(j) + ": " + decimal + " is not a decimal number");
            const std::string text = text_for(j, *f, where, *canonical);
            if (decimal_of(*f) != canonical) writes.emplace_back(where, text);
        }
        for (const auto& [where, text] : writes) put(files, where, text);
        if (has_block) remove_block(j, files);
        if (code->value == 1.0f) put(files, code_where, *integer_field_text(0, code_width));
    }
    auto previous = std::move(files_);
    files_ = std::move(files);
    reread(std::move(previous));
}

std::optional<DeckPlace> EditableDeck::code_place(const std::string& name) const {
    for (const FileRead& f : reading_->files) {
        for (const auto& [line, fields] : f.fields) {
            for (const FieldRead& field : fields) {
                if (field.name.part.empty() && field.name.quantity == name) {
                    return DeckPlace{f.name, line, field.first, field.last};
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<int> EditableDeck::code(const std::string& name) const {
    const auto where = code_place(name);
    if (!where) return std::nullopt;
    for (const FieldRead& field : reading_->file(where->file)->fields.at(where->line)) {
        if (field.first == where->first && field.name.quantity == name) return static_cast<int>(field.value);
    }
    return std::nullopt;
}

void EditableDeck::set_codes(const std::vector<std::pair<std::string, int>>& codes) {
    auto files = files_;
    bool changed = false;
    for (const auto& [name, value] : codes) {
        const auto where = code_place(name);
        if (!where) throw DeckError("the deck has no " + name + " (its file is not read)");
        const auto text = integer_field_text(value, where->last - where->first + 1);
        if (!text) {
            throw DeckError(name + ": " + std::to_string(value) + " cannot be written in " + where->file +
                            " columns " + std::to_string(where->first) + "-" + std::to_string(where->last));
        }
        if (code(name) == value) continue;
        put(files, *where, *text);
        changed = true;
    }
    if (!changed) return;
    auto previous = std::move(files_);
    files_ = std::move(files);
    reread(std::move(previous));
}

namespace {

// soil_bulk_density.input as the editor writes it for a deck without one: the comment lines, then
// the label of the value line, whose field the editor writes.
std::string bulk_density_template() {
    const RealField& field = soil_bulk_density_field;
    const std::string columns = std::to_string(field.first) + "-" + std::to_string(field.last);
    std::vector<std::string> lines = {
        "TARVEN input deck: soil bulk density (soil_bulk_density.input)",
        "Read only when the ground permittivity form code (configuration.input line " +
            std::to_string(ground_form_field.line) + ",",
        "column " + std::to_string(ground_form_field.column) +
            ") is 3, the soil mixing model for 0.3 to 1.3 GHz; without this file",
        "that model takes a bulk density of " + list_directed(SoilBulkDensity::default_value) +
            " g/cm3 and the run warns so.",
        "Line " + std::to_string(soil_bulk_density_line) +
            ": the dry bulk density of the soil, g/cm3, columns " + columns + "; a number written",
        "without a decimal point has " + std::to_string(field.decimals) +
            " implied decimals. It must be above 0 and below",
        list_directed(soil_solid_density) + " g/cm3, the specific density of the soil's solid particles.",
        "Made by the deck editor for a deck without this file.",
        "quantity         VALUE",
    };
    lines.resize(static_cast<std::size_t>(soil_bulk_density_line - 1), "");
    lines.push_back("bulk density");
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The bulk density field as its reader reads it from the file's text.
std::string read_bulk_density(const std::string& content) {
    const ScratchDeck scratch({{soil_bulk_density_file, content}});
    DeckDirectory directory(scratch.dir());
    Configuration config;
    try {
        read_soil_bulk_density(directory, config);
    } catch (const Stop& stop) {
        throw DeckError(scratch.named(stop_text(stop)));
    }
    const FieldRead& field =
        directory.reading().file(soil_bulk_density_file)->fields.at(soil_bulk_density_line).front();
    return decimal_of(field).value_or("0");
}

// The present crown constituent of the program's name `name`.
const CrownConstituent& present_crown_constituent(const std::string& name, const Configuration& config) {
    for (const CrownConstituent& c : crown_constituents) {
        if (name != c.name) continue;
        if (!config.l_configure(configure::present(c.k))) {
            throw DeckError(name + " are not present in this deck, so it reads no " + c.sizes_file);
        }
        return c;
    }
    throw DeckError(name + " is not a crown constituent");
}

// `decimal` right-aligned in `field`'s columns, or a DeckError naming what it is.
std::string field_text(const std::string& decimal, RealField field, const std::string& what,
                       const CrownConstituent& c) {
    const auto canonical = canonical_decimal(decimal);
    if (!canonical)
        throw DeckError(std::string(c.sizes_file) + ": " + what + ": " + decimal +
                        " is not a decimal number");
    const int width = field.last - field.first + 1;
    if (const auto text = real_field_text(*canonical, width)) return *text;
    throw DeckError(std::string(c.sizes_file) + ": " + what + ": " + *canonical +
                    " cannot be written in columns " + std::to_string(field.first) + "-" +
                    std::to_string(field.last));
}

// The text of `c`'s sizes file holding `v`, with the comment lines of the layout.
std::string sizes_file_text(const CrownConstituent& c, const SizeDistributionValue& v) {
    namespace layout = crown_sizes_layout;
    const bool histogram = v.form == SizeForm::histogram;
    TextLines lines("");
    const std::vector<std::string> comments{
        std::string("TARVEN input deck: size distribution of the ") + c.name + " (" + c.sizes_file + ")",
        std::string("Optional; without it every one of them has the diameter and size of ") + c.file + ".",
        "With it they are a mixture of size classes, each scattering as a single size and",
        "counted with its share of the number density; the deck's diameter and size still sweep.",
        "Numbers carry a decimal point; without one the implied decimals apply.",
        "Line 9: FORM, columns 18-19: 1 a histogram (line 19 and the class lines from line 23),",
        "        2 a log-normal distribution of the diameter (line 14).",
        "quantity         FORM",
        "size form",
        "Line 14 (FORM 2): SIGMA, the standard deviation of ln(diameter), columns 18-23 (3 implied",
        "        decimals), 0 to 1, on 8 classes about the deck's diameter as their median; a branch's",
        "        or needle's length in proportion to the diameter, a leaf's thickness the deck's.",
        "quantity         SIGMA",
        "sigma of ln d",
        "Line 19 (FORM 1): the number of classes, columns 18-19 (1 to 15), one line a class from",
        "        line 23. The deck's diameter and size are the classes' number-weighted means: the",
        "        classes are scaled to them (used as written where the means are the deck's).",
        "quantity         N",
        "size classes",
        "Each class: DIAM (cm) columns 9-16 (3 implied decimals), SIZE columns 19-26 (4 implied",
        std::string("        decimals; ") + c.size + "), WEIGHT (relative number) columns 29-38.",
        "class   DIAM cm   SIZE      WEIGHT",
    };
    lines.insert(1, comments);
    lines.put(layout::form_line, layout::code_first, layout::code_last,
              *integer_field_text(histogram ? 1 : 2, 2));
    if (!histogram) {
        lines.put(layout::spread_line, layout::spread.first, layout::spread.last,
                  field_text(v.spread, layout::spread, "sigma of ln d", c));
        return lines.str();
    }
    const auto count = integer_field_text(static_cast<long long>(v.classes.size()), 2);
    if (!count)
        throw DeckError(std::string(c.sizes_file) + ": " + std::to_string(v.classes.size()) +
                        " classes cannot be written");
    lines.put(layout::count_line, layout::code_first, layout::code_last, *count);
    for (std::size_t n = 0; n < v.classes.size(); ++n) {
        const int line = layout::first_class_line + static_cast<int>(n);
        const std::string which = "class " + std::to_string(n + 1);
        lines.put(line, 1, 7, which);
        lines.put(line, layout::diameter.first, layout::diameter.last,
                  field_text(v.classes[n][0], layout::diameter, which + " diameter", c));
        lines.put(line, layout::size.first, layout::size.last,
                  field_text(v.classes[n][1], layout::size, which + " size", c));
        lines.put(line, layout::weight.first, layout::weight.last,
                  field_text(v.classes[n][2], layout::weight, which + " weight", c));
    }
    return lines.str();
}

}  // namespace

std::optional<std::string> EditableDeck::soil_bulk_density() const {
    const auto file = files_.find(soil_bulk_density_file);
    if (file == files_.end()) return std::nullopt;
    return read_bulk_density(file->second);
}

void EditableDeck::set_soil_bulk_density(const std::string& decimal) {
    const RealField field = soil_bulk_density_field;
    const auto canonical = canonical_decimal(decimal);
    if (!canonical) throw DeckError("soil bulk density: " + decimal + " is not a decimal number");
    const int width = field.last - field.first + 1;
    const auto text = real_field_text(*canonical, width);
    if (!text) {
        throw DeckError(
            "soil bulk density: " + *canonical + " cannot be written in " + soil_bulk_density_file +
            " columns " + std::to_string(field.first) + "-" + std::to_string(field.last) + ": it " +
            (fits_single_precision(*canonical) ? "does not fit in its " + std::to_string(width) + " columns"
                                               : std::string("lies beyond single precision")));
    }
    if (const auto file = files_.find(soil_bulk_density_file); file != files_.end()) {
        try {
            if (read_bulk_density(file->second) == *canonical) return;
        } catch (const DeckError&) {
            // A field its reader refuses is rewritten.
        }
    }
    auto files = files_;
    if (!files.count(soil_bulk_density_file)) files[soil_bulk_density_file] = bulk_density_template();
    put(files, {soil_bulk_density_file, soil_bulk_density_line, field.first, field.last}, *text);
    read_bulk_density(files[soil_bulk_density_file]);  // refused: the deck stays as it was
    auto previous = std::move(files_);
    files_ = std::move(files);
    reread(std::move(previous));
}

std::optional<SizeDistributionValue> EditableDeck::size_distribution(const std::string& name) const {
    const CrownConstituent& c = present_crown_constituent(name, records_->config);
    const CrownSizeDistribution& d = records_->config.crown_sizes(c.k);
    if (d.form == SizeForm::none) return std::nullopt;
    // The decimals the fields mean, as read.
    const FileRead* file = reading_->file(c.sizes_file);
    const auto decimal_at = [&](int line, int first) {
        for (const FieldRead& f : file->fields.at(line)) {
            if (f.first == first) return decimal_of(f).value_or("0");
        }
        throw DeckError(std::string(c.sizes_file) + ":" + std::to_string(line) + ": no field was read");
    };
    namespace layout = crown_sizes_layout;
    SizeDistributionValue v;
    v.form = d.form;
    if (d.form == SizeForm::lognormal) {
        v.spread = decimal_at(layout::spread_line, layout::spread.first);
        return v;
    }
    for (int i = 1; i <= d.classes; ++i) {
        v.classes.push_back({decimal_at(d.line(i), layout::diameter.first),
                             decimal_at(d.line(i), layout::size.first),
                             decimal_at(d.line(i), layout::weight.first)});
    }
    return v;
}

void EditableDeck::set_size_distribution(const std::string& name,
                                         const std::optional<SizeDistributionValue>& value) {
    const CrownConstituent& c = present_crown_constituent(name, records_->config);
    auto previous = files_;
    if (value) {
        files_[c.sizes_file] = sizes_file_text(c, *value);
    } else {
        if (files_.erase(c.sizes_file) == 0) return;
    }
    reread(std::move(previous));
}

void EditableDeck::write(const std::filesystem::path& dir) const {
    std::filesystem::create_directories(dir);
    for (const auto& [name, content] : files_) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out) throw DeckError("cannot write " + (dir / name).string());
    }
}

DeckCheck EditableDeck::check() const {
    DeckCheck result;
    const ScratchDeck scratch(files_);
    DeckDirectory directory(scratch.dir());
    Records records;
    read_deck(directory, records, &scratch);
    const DeckReading& reading = directory.reading();
    for (const std::string& line : deck_findings(directory, records)) {
        result.warnings.push_back(parse_problem(line, "warning", reading));
    }
    const DeckValueProblems problems =
        deck_value_problems(records.config, records.registry, records.sweep.i_nest);
    for (const std::string& line : problems.warnings) {
        result.warnings.push_back(parse_problem(line, "warning", reading));
    }
    std::vector<std::string> refused;
    for (const std::string& line : problems.errors) {
        result.errors.push_back(parse_problem(line, "error", reading));
        refused.push_back(line);
    }
    for (const StageStop& s : problems.stops) {
        result.errors.push_back(parse_problem(s.line, "error", reading));
        refused.push_back(s.line);
    }
    if (problems.errors.empty()) {
        try {
            if (!problems.stops.empty()) throw problems.stops.front().stop;
            // The first combination, as a check starts it: the loop levels are checked there.
            DiscardingConsole quiet;
            start_sweep(records, quiet.console);
        } catch (const Stop& stop) {
            const std::string text = stop_text(stop);
            if (problems.stops.empty()) {
                std::istringstream in(text);
                for (std::string line; std::getline(in, line);) {
                    result.errors.push_back(parse_problem(line, "error", reading));
                }
            }
            refused.push_back(text);
        }
    }
    for (const std::string& line : refused) result.refusal += (result.refusal.empty() ? "" : "\n") + line;
    return result;
}

}  // namespace tarven

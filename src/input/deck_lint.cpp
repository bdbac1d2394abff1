#include "input/deck_lint.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "input/quantity.hpp"
#include "input/readers.hpp"
#include "input/registry_ops.hpp"
#include "input/swept_values.hpp"
#include "records/variables.hpp"

namespace tarven {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_number_char(char c) { return is_digit(c) || is_sign(c) || c == '.'; }

std::string columns_text(int first, int last) {
    return first == last ? "column " + std::to_string(first)
                         : "columns " + std::to_string(first) + "-" + std::to_string(last);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

char column(const std::string& line, int col) {
    const auto at = static_cast<std::size_t>(col - 1);
    return col >= 1 && at < line.size() ? line[at] : ' ';
}

std::string unit_of(const FieldName& name) {
    return name.variable >= 1 && name.variable <= variable_count ? swept_variable(name.variable).unit : "";
}

std::string with_unit(const std::string& value, const std::string& unit) {
    return unit.empty() ? value : value + " " + unit;
}

// ---- Implied decimals -------------------------------------------------------------------------

// The digits of a field without a decimal point, read with `decimals` implied decimals:
// "25" with 2 gives "0.25", "2500" with 4 gives "0.25".
std::string implied_reading(const std::string& digits, int decimals) {
    std::string sign, body = digits;
    if (!body.empty() && is_sign(body[0])) {
        if (body[0] == '-') sign = "-";
        body.erase(0, 1);
    }
    if (static_cast<int>(body.size()) <= decimals)
        body.insert(0, static_cast<std::size_t>(decimals) + 1 - body.size(), '0');
    body.insert(body.size() - static_cast<std::size_t>(decimals), ".");
    while (body.back() == '0') body.pop_back();
    if (body.back() == '.') body.pop_back();
    return sign + body;
}

// Whether the swept quantity behind a start, stop or step field takes its values from elsewhere
// (a value table, a permittivity table) or is not processed at all, so that the field is unused.
bool unused_range_field(const FieldRead& f, const Records& records, bool reading_complete) {
    if (f.name.variable < 1 || f.name.variable >= variable_count) return false;
    if (f.name.part != "start" && f.name.part != "stop" && f.name.part != "step") return false;
    if (replaced_by_permittivity_table(f.name.variable, records.config.l_configure)) return true;
    // A quantity is processed after the table codes of its file are converted: before a stop,
    // one not yet processed may still be used.
    return with_variable(records.registry, f.name.variable, [&](const auto& g, int e) {
        return g.tabled(e) || (reading_complete && g.source(e).line == 0);
    });
}

std::optional<std::string> implied_decimals_finding(const std::string& file, int line, const FieldRead& f) {
    const std::string written = without_blanks(f.text);
    if (f.decimals <= 0 || written.empty() || written.find('.') != std::string::npos || f.value == 0.0f) {
        return std::nullopt;
    }
    const bool plain =
        std::all_of(written.begin(), written.end(), [](char c) { return is_digit(c) || is_sign(c); });
    const std::string read = plain ? implied_reading(written, f.decimals) : list_directed(f.value);
    const std::string decimals =
        std::to_string(f.decimals) + (f.decimals == 1 ? " implied decimal" : " implied decimals");
    const std::size_t width = static_cast<std::size_t>(f.last - f.first + 1);
    const std::string meant = with_unit(written, unit_of(f.name));
    // The point goes before an exponent: "1.0e30", "1.e30".
    const std::size_t exponent = std::min(written.find_first_of("eE"), written.size());
    const auto with_point = [&](const char* point) {
        return written.substr(0, exponent) + point + written.substr(exponent);
    };
    std::string advice;
    if (written.size() + 2 <= width) {
        advice = "write " + with_point(".0") + " for " + meant;
    } else if (written.size() + 1 <= width) {
        advice = "write " + with_point(".") + " for " + meant;
    } else {
        advice = "the field has no room for " + written + " with a decimal point";
    }
    return field_place(file, line, f.first, f.last) + ": " + f.name.text() + ": " + quoted(f.text) +
           " read as " + read + " (" + decimals + "); " + advice;
}

// ---- Characters outside the fields -----------------------------------------------------------

// Where a run of non-blank characters outside the fields of a line starts and ends.
struct Token {
    int first, last;
};

std::vector<Token> outside_tokens(const std::string& line, const std::vector<FieldRead>& fields) {
    auto inside = [&](int col) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const FieldRead& f) { return col >= f.first && col <= f.last; });
    };
    std::vector<Token> tokens;
    const int length = static_cast<int>(line.size());
    for (int col = 1; col <= length; ++col) {
        if (inside(col) || column(line, col) == ' ') continue;
        int last = col;
        while (last + 1 <= length && !inside(last + 1) && column(line, last + 1) != ' ') ++last;
        tokens.push_back({col, last});
        col = last;
    }
    return tokens;
}

const FieldRead* field_starting_at(const std::vector<FieldRead>& fields, int col) {
    for (const FieldRead& f : fields) {
        if (f.first == col) return &f;
    }
    return nullptr;
}

const FieldRead* field_ending_at(const std::vector<FieldRead>& fields, int col) {
    for (const FieldRead& f : fields) {
        if (f.last == col) return &f;
    }
    return nullptr;
}

const FieldRead& nearest_field(const std::vector<FieldRead>& fields, const Token& t) {
    const FieldRead* best = &fields.front();
    int best_distance = 1 << 30;
    for (const FieldRead& f : fields) {
        const int distance = f.first > t.last ? f.first - t.last : t.first - f.last;
        if (distance < best_distance) {
            best = &f;
            best_distance = distance;
        }
    }
    return *best;
}

std::string value_read(const FieldRead& f) {
    return f.decimals < 0 ? std::to_string(static_cast<int>(f.value)) : list_directed(f.value);
}

std::vector<std::string> outside_findings(const std::string& file, int number, const std::string& line,
                                          const std::vector<FieldRead>& fields) {
    std::vector<std::string> found;
    if (fields.empty()) return found;
    int first_field = fields.front().first;
    for (const FieldRead& f : fields) first_field = std::min(first_field, f.first);
    for (const Token& t : outside_tokens(line, fields)) {
        const std::string text = line_columns(line, t.first, t.last);
        // A number that runs on into the next field's columns or in from the previous one.
        if (const FieldRead* f = field_starting_at(fields, t.last + 1);
            f != nullptr && f->text.front() != ' ' && is_number_char(column(line, t.last))) {
            int from = t.last;
            while (from - 1 >= t.first && is_number_char(column(line, from - 1))) --from;
            int to = f->first;
            while (to + 1 <= f->last && column(line, to + 1) != ' ') ++to;
            found.push_back(field_place(file, number, f->first, f->last) + ": " + f->name.text() + ": " +
                            quoted(f->text) + " read as " + value_read(*f) + ", but the number " +
                            quoted(line_columns(line, from, to)) + " begins in column " +
                            std::to_string(from) + ", outside the field");
            continue;
        }
        if (const FieldRead* f = field_ending_at(fields, t.first - 1);
            f != nullptr && f->text.back() != ' ' && is_number_char(column(line, t.first))) {
            int from = f->last;
            while (from - 1 >= f->first && column(line, from - 1) != ' ') --from;
            int to = t.first;
            while (to + 1 <= t.last && is_number_char(column(line, to + 1))) ++to;
            found.push_back(field_place(file, number, f->first, f->last) + ": " + f->name.text() + ": " +
                            quoted(f->text) + " read as " + value_read(*f) + ", but the number " +
                            quoted(line_columns(line, from, to)) + " runs on to column " +
                            std::to_string(to) + ", outside the field");
            continue;
        }
        // A sign, or a number, that no field reads. A number before the first field is a label
        // ("value 1") unless the field after it is blank.
        const bool sign = std::all_of(text.begin(), text.end(), is_sign);
        const bool numeric = std::all_of(text.begin(), text.end(), is_number_char) &&
                             std::any_of(text.begin(), text.end(), is_digit);
        const FieldRead& near = nearest_field(fields, t);
        const bool blank_field_after = near.first > t.last && without_blanks(near.text).empty();
        if (!sign && !(numeric && (t.first > first_field || blank_field_after))) continue;
        found.push_back(field_place(file, number, t.first, t.last) + ": " + near.name.quantity + ": " +
                        quoted(text) + " lies outside every field and is not read; the nearest field, " +
                        (near.name.part.empty() ? near.name.quantity : near.name.part) + " (" +
                        columns_text(near.first, near.last) + "), reads " + quoted(near.text) + " as " +
                        value_read(near));
    }
    return found;
}

// ---- Lines that seem shifted -----------------------------------------------------------------

// A data line whose fields are all blank while a line next to it holds a number in the columns of
// its first field: a line is probably missing or extra above it.
std::optional<std::string> blank_line_finding(const FileRead& file, int number,
                                              const std::vector<FieldRead>& fields) {
    if (!file.isolated_data_lines || fields.empty()) return std::nullopt;
    for (const FieldRead& f : fields) {
        if (!without_blanks(f.text).empty()) return std::nullopt;
    }
    const FieldRead& first = fields.front();
    for (const int neighbour : {number - 1, number + 1}) {
        const std::string text = line_columns(file.text(neighbour), first.first, first.last);
        float real = 0.0f;
        int integer = 0;
        const bool number_there = !without_blanks(text).empty() &&
                                  (first.decimals < 0 ? parse_integer_field(text, integer)
                                                      : parse_real_field(text, first.decimals, real));
        if (!number_there) continue;
        return file.name + ":" + std::to_string(number) + ": this line should hold the " +
               first.name.quantity + "; is a line missing or extra above it? (its fields are blank; line " +
               std::to_string(neighbour) + " holds a number in " + columns_text(first.first, first.last) +
               ")";
    }
    return std::nullopt;
}

// A tab counts as one column, so the fields after it are not where an editor shows them.
std::optional<std::string> tab_finding(const std::string& file, int number, const std::string& line) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return std::nullopt;
    return file + ":" + std::to_string(number) + ":" + std::to_string(tab + 1) +
           ": a tab character: columns are counted one per character, so the fields after it may not be "
           "where "
           "they look; use blanks";
}

void file_findings(const FileRead& file, const Records& records, bool reading_complete,
                   std::vector<std::string>& found) {
    for (const auto& [number, fields] : file.fields) {
        if (const auto tab = tab_finding(file.name, number, file.text(number))) found.push_back(*tab);
        if (const auto blank = blank_line_finding(file, number, fields)) found.push_back(*blank);
        for (const FieldRead& f : fields) {
            if (unused_range_field(f, records, reading_complete)) continue;
            if (const auto implied = implied_decimals_finding(file.name, number, f))
                found.push_back(*implied);
        }
        for (std::string& s : outside_findings(file.name, number, file.text(number), fields))
            found.push_back(std::move(s));
    }
}

constexpr int snow_thickness_variable = 60;

// ---- Ranges ----------------------------------------------------------------------------------

const FieldRead* field_at(const DeckReading& reading, const std::string& file, int line, int first) {
    const FileRead* f = reading.file(file);
    if (f == nullptr) return nullptr;
    const auto at = f->fields.find(line);
    if (at == f->fields.end()) return nullptr;
    for (const FieldRead& field : at->second) {
        if (field.first == first) return &field;
    }
    return nullptr;
}

// The values of group element e of variable j as the sweep forms them, as the decimals the deck
// means, shortened in the middle when long (only the values shown are kept).
template <class G>
std::string value_list(int j, const G& g, int e, const Records& records) {
    constexpr int shown_each_side = 4;
    const int count = g.count(e);
    std::string text;
    walk_values(g, e, [&](int index, float v) {
        if (count > 2 * shown_each_side + 1 && index == shown_each_side + 1) text += " ...";
        if (count <= 2 * shown_each_side + 1 || index <= shown_each_side || index > count - shown_each_side) {
            text += (text.empty() ? "" : " ") +
                    swept_value_text(j, index, v, records.config.l_configure, records.registry);
        }
        return true;
    });
    return text;
}

template <class G>
void range_finding(int j, const G& g, int e, const Records& records, const DeckReading& reading,
                   std::vector<std::string>& found) {
    const ValueSource& s = g.source(e);
    if (s.line == 0 || g.tabled(e)) return;
    const FieldRead* start = field_at(reading, s.file, s.line, s.start_first);
    const FieldRead* stop = field_at(reading, s.file, s.line, s.stop_first);
    if (start == nullptr || stop == nullptr) return;
    const float step = g.delta(e);
    if (step == 0.0f) return;  // one value, or a stop of the reader
    const std::string name = swept_variable(j).name;
    const bool beyond = step > 0.0f ? start->value > stop->value : start->value < stop->value;
    if (beyond) {
        found.push_back(field_place(s.file, s.line, start->first, start->last) + ": " + name + " start: " +
                        quoted(start->text) + " read as " + list_directed(start->value) + ": START lies " +
                        (step > 0.0f ? "above" : "below") + " STOP (" + list_directed(stop->value) +
                        ") for a step of " + list_directed(step) + ", so only START runs");
        return;
    }
    const int count = g.count(e);
    if (count < 2) return;
    // The last value the range means, start + (n - 1) step; rounding in the sweep's sums is far
    // below a thousandth of a step.
    const double last =
        static_cast<double>(g.start(e)) + static_cast<double>(count - 1) * static_cast<double>(step);
    const double past = (last - static_cast<double>(stop->value)) * (step > 0.0f ? 1.0 : -1.0);
    if (past <= 1.0e-3 * std::fabs(static_cast<double>(step))) return;
    found.push_back(field_place(s.file, s.line, stop->first, stop->last) + ": " + name +
                    " stop: " + quoted(stop->text) + " read as " + list_directed(stop->value) +
                    ": the range from " + list_directed(g.start(e)) + " by " + list_directed(step) +
                    " runs " + value_list(j, g, e, records) + " (" + std::to_string(count) +
                    " values), its last value beyond STOP");
}

void range_findings(const Records& records, const DeckReading& reading, std::vector<std::string>& found) {
    for (int j = 1; j < variable_count; ++j) {
        if (replaced_by_permittivity_table(j, records.config.l_configure)) continue;
        with_variable(records.registry, j,
                      [&](const auto& g, int e) { range_finding(j, g, e, records, reading, found); });
    }
}

// A range whose values a selected permittivity table or an absent snow layer leaves unused.
template <class G>
void unused_range_finding(int j, const G& g, int e, const std::string& reason, const DeckReading& reading,
                          const ValueSource& where, std::vector<std::string>& found) {
    if (g.tabled(e)) return;
    const FieldRead* start = field_at(reading, where.file, where.line, where.start_first);
    const FieldRead* stop = field_at(reading, where.file, where.line, where.stop_first);
    if (start == nullptr || stop == nullptr || start->value == stop->value) return;
    const std::string name = swept_variable(j).name;
    found.push_back(field_place(where.file, where.line, stop->first, stop->last) + ": " + name +
                    " stop: " + quoted(stop->text) + " read as " + list_directed(stop->value) +
                    ": the range from " + list_directed(start->value) + " is not swept: " + reason);
}

// Where the quantity line of variable j sits when the reader did not process it (the snow
// thickness without a snow layer): the fields that name it.
std::optional<ValueSource> quantity_line_of(int j, const DeckReading& reading) {
    for (const FileRead& file : reading.files) {
        for (const auto& [number, fields] : file.fields) {
            const FieldRead* start = nullptr;
            const FieldRead* stop = nullptr;
            for (const FieldRead& f : fields) {
                if (f.name.variable != j) continue;
                if (f.name.part == "start") start = &f;
                if (f.name.part == "stop") stop = &f;
            }
            if (start != nullptr && stop != nullptr) {
                ValueSource source;
                source.file = file.name;
                source.line = number;
                source.start_first = start->first;
                source.start_last = start->last;
                source.stop_first = stop->first;
                source.stop_last = stop->last;
                return source;
            }
        }
    }
    return std::nullopt;
}

void unused_range_findings(const Records& records, const DeckReading& reading,
                           std::vector<std::string>& found) {
    const auto& l_configure = records.config.l_configure;
    for (int j = 1; j < variable_count; ++j) {
        const SweptVariable& v = swept_variable(j);
        std::string reason;
        if (const PermittivityMedium* m = table_permittivity(j, l_configure)) {
            reason = std::string("its values are the rows of ") + m->table_file;
        } else if (v.frozen_by != swept::none && l_configure(configure::permittivity_table(v.frozen_by))) {
            reason = std::string("the permittivity comes from ") +
                     permittivity_medium(v.frozen_by).table_file + ", which leaves it at its first value";
        } else if (j == snow_thickness_variable && !records.config.l_surface_type(surface::snow)) {
            reason = "there is no snow layer (ground.input:14:48 is 0)";
        } else {
            continue;
        }
        with_variable(records.registry, j, [&](const auto& g, int e) {
            const std::optional<ValueSource> where = g.source(e).line != 0
                                                         ? std::optional<ValueSource>(g.source(e))
                                                         : quantity_line_of(j, reading);
            if (where) unused_range_finding(j, g, e, reason, reading, *where, found);
        });
    }
}

// ---- Codes that go together ------------------------------------------------------------------

constexpr const char* trunk_file = "trunk_and_gross_canopy.input";

// The trunk size code takes its bins from the diameter histogram, which the configuration's trunk
// distribution code 2 reads; code 1 averages over sizes as well.
void trunk_size_findings(const Records& records, const DeckReading& reading,
                         std::vector<std::string>& found) {
    const Configuration& config = records.config;
    if (!config.l_configure(configure::present(constituent::trunk))) return;
    const FieldRead* size = field_at(reading, trunk_file, code_line::trunk_size, 18);
    if (size == nullptr) return;
    const bool histogram = config.l_configure(configure::size_distribution(constituent::trunk));
    const bool spread = config.l_configure(configure::distribution_1(constituent::trunk));
    const int code = config.i_pdf_size(row(Constituent::trunk).distribution);
    std::string what;
    if (histogram && code != 1) {
        what =
            "the configuration's trunk distribution code 2 (configuration.input:61:14) reads "
            "histogram_trunk_diam.input, but only size code 1 uses it";
    } else if (spread && code == 1) {
        what =
            "size code 1 takes its bins from histogram_trunk_diam.input, which only the configuration's "
            "trunk "
            "distribution code 2 reads; with code 1 (configuration.input:61:14) there are no bins and the "
            "trunks scatter nothing";
    } else if (!histogram && !spread && code == 1) {
        what =
            "size code 1 takes its bins from histogram_trunk_diam.input, but the configuration's trunk "
            "distribution code 0 (configuration.input:61:14) gives the trunks a single size and reads no "
            "histogram";
    } else {
        return;
    }
    found.push_back(field_place(trunk_file, code_line::trunk_size, size->first, size->last) + ": " +
                    size->name.text() + ": " + quoted(size->text) + " read as " + std::to_string(code) +
                    ": " + what);
}

// Sand and clay table codes other than 0 and 1 are read as a range without a word.
void texture_code_findings(const DeckReading& reading, std::vector<std::string>& found) {
    for (const int line : {46, 51}) {
        const FieldRead* code = field_at(reading, "ground.input", line, 80);
        if (code == nullptr || code->value == 0.0f || code->value == 1.0f) continue;
        found.push_back(field_place("ground.input", line, code->first, code->last) + ": " +
                        code->name.text() + ": " + quoted(code->text) + " read as " + value_read(*code) +
                        ": any code but 1 makes it a range; write 0");
    }
}

// ---- Loop levels -----------------------------------------------------------------------------

constexpr const char* nesting_file = "parameter_nesting.input";
constexpr int nesting_first_line = 14;

void level_findings(const Records& records, const DeckReading& reading, std::vector<std::string>& found) {
    FArray2<int, variable_count, 2> i_count;
    set_loop_counter(records.registry, records.config.l_configure, i_count);
    for (int j = 1; j <= variable_count; ++j) {
        const int level = records.sweep.i_nest(j, 2);
        const int count = i_count(j, 1);
        if (count < 2 || (level >= 1 && level <= variable_count)) continue;
        const int line = nesting_first_line + j - 1;
        const FieldRead* f = field_at(reading, nesting_file, line, 23);
        const std::string text = f != nullptr ? f->text : std::to_string(level);
        const std::string name = swept_variable(j).name;
        found.push_back(
            field_place(nesting_file, line, 23, 25) + ": " + name + " loop level: " + quoted(text) +
            " read as " + std::to_string(level) + ": " + name + " has " + std::to_string(count) +
            " values, but a level outside 1 to 61 keeps it at its first; give it a level to sweep it");
    }
}

// The line of a variable in the nesting file decides which variable it is; its label is
// read and used by nothing. A label that is not the line's variable means the lines have moved
// (one line missing or extra shifts every level below it); the first such line is reported.
void nesting_label_findings(const Records& records, const DeckReading& reading,
                            std::vector<std::string>& found) {
    int first = 0, disagreeing = 0;
    for (int j = 1; j <= variable_count; ++j) {
        const int label = records.sweep.i_nest(j, 1);
        if (label == 0 || label == j) continue;
        ++disagreeing;
        if (first == 0) first = j;
    }
    if (first == 0) return;
    const int line = nesting_first_line + first - 1;
    const FieldRead* f = field_at(reading, nesting_file, line, 1);
    const std::string text = f != nullptr ? f->text : std::to_string(records.sweep.i_nest(first, 1));
    found.push_back(field_place(nesting_file, line, 1, 3) + ": " + swept_variable(first).name +
                    " label: " + quoted(text) + " read as " + std::to_string(records.sweep.i_nest(first, 1)) +
                    ", but line " + std::to_string(line) + " holds the level of variable " +
                    std::to_string(first) + " (" + std::to_string(disagreeing) +
                    (disagreeing == 1 ? " line disagrees" : " lines disagree") +
                    " with its label); is a line missing or extra above it?");
}

// ---- The value table -------------------------------------------------------------------------

struct ValueBlock {
    int count_line;  // 1-based
    int count;
};

// The blocks the value table holds, as far as they follow its layout.
std::vector<ValueBlock> value_blocks_of(const std::vector<std::string>& lines) {
    std::vector<ValueBlock> blocks;
    std::size_t next = 4;  // lines consumed: the file header
    for (;;) {
        const std::size_t count_index = next + 4;
        if (count_index >= lines.size()) break;
        int count = 0;
        const std::string field = line_columns(lines[count_index], 34, 35);
        if (without_blanks(field).empty() || !parse_integer_field(field, count) || count < 1 ||
            count > max_table_values) {
            break;
        }
        blocks.push_back({static_cast<int>(count_index) + 1, count});
        next = count_index + 2 + static_cast<std::size_t>(count);
    }
    return blocks;
}

// The lines of the value table: as the readers read them, or read now when no table code took a
// block (its blocks may still be meant for some).
std::vector<std::string> value_table_lines(const DeckDirectory& deck) {
    if (const FileRead* read = deck.reading().file(value_table_file)) return read->lines;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(deck.path() / value_table_file, ignored)) return {};
    try {
        return DeckFile(deck.path(), value_table_file).lines();
    } catch (const Stop&) {
        return {};  // unreadable: the table is not the deck's
    }
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether `name` appears in `text` as whole words.
bool mentions(const std::string& text, const std::string& name) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const std::size_t end = at + name.size();
        const bool ends = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
        if (starts && ends) return true;
    }
    return false;
}

std::string taker_text(const ValueBlockUse& use) {
    return use.name.quantity + " (" + field_place(use.file, use.line, use.code_first, use.code_last) + ")";
}

void value_table_findings(const DeckDirectory& deck, std::vector<std::string>& found) {
    const std::vector<std::string> lines = value_table_lines(deck);
    if (lines.empty()) return;
    const std::vector<ValueBlock> blocks = value_blocks_of(lines);
    const std::vector<ValueBlockUse>& taken = deck.reading().value_blocks;
    // A block whose comment lines name quantities, but not the one that takes it.
    for (std::size_t n = 0; n < taken.size() && n < blocks.size(); ++n) {
        std::string comment;
        for (int l = blocks[n].count_line - 4; l < blocks[n].count_line; ++l) {
            comment += lower(lines[static_cast<std::size_t>(l - 1)]) + "\n";
        }
        if (mentions(comment, lower(taken[n].name.quantity))) continue;
        std::string named;
        for (const SweptVariable& v : swept::variables) {
            if (v.number != taken[n].name.variable && mentions(comment, lower(v.name))) {
                named += (named.empty() ? "" : ", ") + std::string(v.name);
            }
        }
        if (named.empty()) continue;
        found.push_back(field_place(value_table_file, blocks[n].count_line, 34, 35) + ": value block " +
                        std::to_string(n + 1) + " is taken by " + taker_text(taken[n]) +
                        ", but its comment lines describe " + named +
                        "; is a table code missing or extra before it?");
    }
    if (blocks.size() > taken.size()) {
        const ValueBlock& first_unused = blocks[taken.size()];
        std::string takers;
        for (const ValueBlockUse& use : taken) takers += (takers.empty() ? "" : ", ") + taker_text(use);
        const std::size_t unused = blocks.size() - taken.size();
        found.push_back(field_place(value_table_file, first_unused.count_line, 34, 35) + ": " +
                        (unused == 1 ? "value block " + std::to_string(taken.size() + 1) + " is"
                                     : "value blocks " + std::to_string(taken.size() + 1) + " to " +
                                           std::to_string(blocks.size()) + " are") +
                        " taken by no quantity: the deck's table codes take " + std::to_string(taken.size()) +
                        (taken.size() == 1 ? " block" : " blocks") +
                        (takers.empty() ? "" : " (" + takers + ")") +
                        "; is a table code 0 that should be 1?");
    }
}

}  // namespace

std::vector<std::string> deck_findings(const DeckDirectory& deck, const Records& records) {
    std::vector<std::string> found;
    for (const FileRead& file : deck.reading().files) file_findings(file, records, true, found);
    range_findings(records, deck.reading(), found);
    unused_range_findings(records, deck.reading(), found);
    trunk_size_findings(records, deck.reading(), found);
    texture_code_findings(deck.reading(), found);
    level_findings(records, deck.reading(), found);
    nesting_label_findings(records, deck.reading(), found);
    value_table_findings(deck, found);
    return found;
}

std::vector<std::string> deck_field_findings(const DeckDirectory& deck, const Records& records) {
    std::vector<std::string> found;
    for (const FileRead& file : deck.reading().files) file_findings(file, records, false, found);
    return found;
}

std::string findings_summary(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " field may" : " fields may") +
           " not say what was meant; tarven --check lists them";
}

}  // namespace tarven

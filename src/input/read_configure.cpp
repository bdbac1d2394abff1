#include "common/stop.hpp"
#include "input/readers.hpp"

namespace tarven {

void set_two_flags(int code, bool& table_switch, bool& other_switch) {
    switch (code) {
        case 0:
            table_switch = false;
            other_switch = false;
            return;
        case 1:
            table_switch = false;
            other_switch = true;
            return;
        case 2:
            table_switch = true;
            other_switch = false;
            return;
        default: stop_with_error(10);
    }
}

namespace {

// One one-digit field of configuration.input, as read.
struct CodeField {
    int line = 0;
    int column = 0;
    std::string name;
    int value = 0;
};

CodeField read_code(const DeckLine& line, int column, std::string name) {
    return {line.number(), column, name, line.integer(column, column, {name})};
}

[[noreturn]] void refuse(const CodeField& f, int error_code, const std::string& allowed) {
    throw Stop{error_code,
               {},
               "tarven: " + field_place(configuration_file, f.line, f.column, f.column) + ": " + f.name +
                   ": " + std::to_string(f.value) + ": " + allowed};
}

bool switch_of(const CodeField& f, const char* allowed) {
    if (f.value != 0 && f.value != 1) refuse(f, 15, allowed);
    return f.value == 1;
}

void two_flags_of(const CodeField& f, const char* allowed, bool& table_switch, bool& other_switch) {
    if (f.value < 0 || f.value > 2) refuse(f, 10, allowed);
    set_two_flags(f.value, table_switch, other_switch);
}

// Names of the constituents 1..10 in the fields' names.
constexpr const char* constituent_names[11] = {"",
                                               "trunks",
                                               "primary branches",
                                               "secondary branches",
                                               "3rd-order branches",
                                               "4th-order branches",
                                               "5th-order branches",
                                               "6th-order branches",
                                               "leaves",
                                               "needles",
                                               "ground"};

// The codes of configuration.input, every field read before any is converted, so that a field
// that is not a number is found before a code that is refused.
struct ConfigurationCodes {
    CodeField output[4];
    CodeField presence[10], form[11], distribution[10];  // by constituent number
};

ConfigurationCodes read_configuration_codes(DeckDirectory& deck) {
    DeckFile file(deck, configuration_file);
    file.skip(12);
    const DeckLine files_line = file.next();  // 13
    file.skip(15);
    const DeckLine presence_line = file.next();  // 29
    file.skip(2);
    const DeckLine crown_presence_line = file.next();  // 32
    file.skip(12);
    const DeckLine form_line = file.next();  // 45
    file.skip(3);
    const DeckLine crown_form_line = file.next();  // 49
    file.skip(11);
    const DeckLine distribution_line = file.next();  // 61
    file.skip(3);
    const DeckLine crown_distribution_line = file.next();  // 65

    // Columns of the trunks and branch classes 1..6 on the presence, form and distribution lines.
    constexpr int presence_columns[7] = {11, 22, 33, 44, 55, 66, 77};
    constexpr int code_columns[7] = {14, 26, 37, 48, 59, 70, 81};
    constexpr int output_columns[4] = {13, 26, 39, 53};
    constexpr const char* output_names[4] = {
        "polarimetric matrices output switch", "phase matrices output switch",
        "extinction matrices output switch", "transmissivity matrices output switch"};

    ConfigurationCodes c;
    for (int i = 0; i < 4; ++i) c.output[i] = read_code(files_line, output_columns[i], output_names[i]);
    auto name = [](int k, const char* what) { return std::string(constituent_names[k]) + " " + what; };
    for (int k = 1; k <= 7; ++k) {
        c.presence[k] = read_code(presence_line, presence_columns[k - 1], name(k, "present switch"));
        c.form[k] = read_code(form_line, code_columns[k - 1], name(k, "permittivity form code"));
        c.distribution[k] = read_code(distribution_line, code_columns[k - 1], name(k, "distribution code"));
    }
    const int leaf = constituent::leaf, needle = constituent::needle, ground = constituent::ground;
    c.presence[leaf] = read_code(crown_presence_line, 11, name(leaf, "present switch"));
    c.presence[needle] = read_code(crown_presence_line, 26, name(needle, "present switch"));
    c.form[leaf] = read_code(crown_form_line, 14, name(leaf, "permittivity form code"));
    c.form[needle] = read_code(crown_form_line, 26, name(needle, "permittivity form code"));
    c.form[ground] =
        read_code(crown_form_line, ground_form_field.column, name(ground, "permittivity form code"));
    c.distribution[leaf] = read_code(crown_distribution_line, 14, name(leaf, "distribution code"));
    c.distribution[needle] = read_code(crown_distribution_line, 30, name(needle, "distribution code"));
    return c;
}

// The permittivity form of every medium: the moisture model, the model with the dry density or
// the table; the ground's code 3 is the soil and water models with the soil mixing model for 0.3
// to 1.3 GHz, neither table nor form 1.
void set_permittivity_forms(const ConfigurationCodes& c, Configuration& config) {
    const int ground = constituent::ground;
    for (int k = 1; k <= 10; ++k) {
        if (k == ground && c.form[k].value == 3) {
            config.l_configure(configure::permittivity_table(k)) = false;
            config.l_configure(configure::dry_density_model(k)) = false;
            config.l_configure(configure::soil_mixing_model) = true;
            continue;
        }
        two_flags_of(c.form[k],
                     k == ground
                         ? "must be 0 or 1 (the soil and water models), 2 (the permittivity table) or 3 "
                           "(the soil mixing model for 0.3 to 1.3 GHz and the water model)"
                         : "must be 0 (the moisture model), 1 (the model with the dry density) or 2 (the "
                           "permittivity table)",
                     config.l_configure(configure::permittivity_table(k)),
                     config.l_configure(configure::dry_density_model(k)));
    }
}

// The orientation and size distribution of every constituent; branch classes 1 to 4 have only
// the default orientation spread and size.
void set_distributions(const ConfigurationCodes& c, Configuration& config) {
    for (int k = 1; k <= 9; ++k) {
        two_flags_of(c.distribution[k],
                     "must be 0 (default), 1 (non-default spread) or 2 (size distribution)",
                     config.l_configure(configure::size_distribution(k)),
                     config.l_configure(configure::distribution_1(k)));
    }
    for (int k = constituent::br1; k <= constituent::br4; ++k) {
        if (config.l_configure(configure::distribution_1(k)) ||
            config.l_configure(configure::size_distribution(k))) {
            refuse(c.distribution[k], 3,
                   "must be 0 for branch classes 1 to 4 (the default orientation and size)");
        }
    }
}

}  // namespace

void read_configure(DeckDirectory& deck, Configuration& config) {
    const ConfigurationCodes c = read_configuration_codes(deck);
    for (int i = 1; i <= 4; ++i) {
        config.l_files(i) = switch_of(c.output[i - 1], "must be 0 (not written) or 1 (written)");
    }
    for (int k = 1; k <= 9; ++k) {
        config.l_configure(configure::present(k)) =
            switch_of(c.presence[k], "must be 0 (absent) or 1 (present)");
    }
    set_permittivity_forms(c, config);
    set_distributions(c, config);
}

}  // namespace tarven

#include "common/stop.hpp"
#include "input/readers.hpp"

namespace tarven {

void set_two_flags(int code, bool& table_switch, bool& other_switch) {
    switch (code) {
        case 0: table_switch = false; other_switch = false; return;
        case 1: table_switch = false; other_switch = true; return;
        case 2: table_switch = true; other_switch = false; return;
        default: stop_with_error(10);
    }
}

void read_configure(const path& dir, Configuration& config) {
    DeckFile file(dir, "configuration.input");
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

    auto digit = [](const DeckLine& line, int column) { return line.integer(column, column); };
    // Columns of the trunks and branch classes 1..6 on the presence, form and distribution lines.
    constexpr int presence_columns[7] = {11, 22, 33, 44, 55, 66, 77};
    constexpr int code_columns[7] = {14, 26, 37, 48, 59, 70, 81};

    // Every field is read before any is converted; conversion stops at the first bad code.
    int output_codes[4];
    const int output_columns[4] = {13, 26, 39, 53};
    for (int i = 0; i < 4; ++i) output_codes[i] = digit(files_line, output_columns[i]);
    int presence[10], form[11], distribution[10];
    for (int k = 1; k <= 7; ++k) {
        presence[k] = digit(presence_line, presence_columns[k - 1]);
        form[k] = digit(form_line, code_columns[k - 1]);
        distribution[k] = digit(distribution_line, code_columns[k - 1]);
    }
    presence[constituent::leaf] = digit(crown_presence_line, 11);
    presence[constituent::needle] = digit(crown_presence_line, 26);
    form[constituent::leaf] = digit(crown_form_line, 14);
    form[constituent::needle] = digit(crown_form_line, 26);
    form[constituent::ground] = digit(crown_form_line, 38);
    distribution[constituent::leaf] = digit(crown_distribution_line, 14);
    distribution[constituent::needle] = digit(crown_distribution_line, 30);

    for (int i = 1; i <= 4; ++i) config.l_files(i) = set_flag(output_codes[i - 1]);
    for (int k = 1; k <= 9; ++k) config.l_configure(configure::present(k)) = set_flag(presence[k]);
    for (int k = 1; k <= 10; ++k) {
        set_two_flags(form[k], config.l_configure(configure::permittivity_table(k)),
                      config.l_configure(configure::dry_density_model(k)));
    }
    for (int k = 1; k <= 9; ++k) {
        set_two_flags(distribution[k], config.l_configure(configure::size_distribution(k)),
                      config.l_configure(configure::distribution_1(k)));
    }
    // Branch classes 1 to 4 have only the default orientation spread and size.
    for (int k = constituent::br1; k <= constituent::br4; ++k) {
        if (config.l_configure(configure::distribution_1(k)) ||
            config.l_configure(configure::size_distribution(k))) {
            stop_with_error(3);
        }
    }
}

}  // namespace tarven

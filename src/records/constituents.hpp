#pragma once
// The identity of each constituent of the stand: one row holding every number by which its
// records are addressed. The numbering namespaces (constituent::, medium::, eps_column::,
// eps_table::, crown_slot::) and the crown constituents' table take their numbers from here.
#include <array>
#include <cstddef>

namespace tarven {

enum class Constituent { trunk, br1, br2, br3, br4, br5, br6, leaf, needle };

struct ConstituentRow {
    Constituent id;
    const char* name;  // in messages
    int number;        // its l_configure elements (configure::) and its permittivity table number
    int medium;        // c_dielectric element (the conjugate is medium + 12)
    int table_column;  // c_eps_vect column of its permittivity table
    int distribution;  // i_pdf element of its orientation code and i_pdf_size of its size code
    int crown_slot;    // crown_phase and m_mat slot; 0 for the trunks
};

inline constexpr std::array<ConstituentRow, 9> constituent_rows{{
    {Constituent::trunk, "trunks", 1, 5, 1, 9, 0},
    {Constituent::br1, "primary branches", 2, 6, 3, 2, 4},
    {Constituent::br2, "secondary branches", 3, 7, 4, 3, 5},
    {Constituent::br3, "3rd-order branches", 4, 9, 5, 4, 6},
    {Constituent::br4, "4th-order branches", 5, 10, 6, 5, 7},
    {Constituent::br5, "5th-order branches", 6, 11, 7, 6, 8},
    {Constituent::br6, "6th-order branches", 7, 12, 8, 7, 9},
    {Constituent::leaf, "leaves", 8, 4, 2, 1, 3},
    {Constituent::needle, "needles", 9, 3, 9, 8, 2},
}};

constexpr const ConstituentRow& row(Constituent c) { return constituent_rows[static_cast<std::size_t>(c)]; }

// The row of constituent number k (1..9), or null.
constexpr const ConstituentRow* row_of_number(int k) {
    for (const ConstituentRow& r : constituent_rows) {
        if (r.number == k) return &r;
    }
    return nullptr;
}

// The row of the constituent whose permittivity is c_dielectric element `medium`, or null (the
// water, the soil and the snow).
constexpr const ConstituentRow* row_of_medium(int medium) {
    for (const ConstituentRow& r : constituent_rows) {
        if (r.medium == medium) return &r;
    }
    return nullptr;
}

// Every row in table order, each number once.
static_assert([] {
    for (std::size_t i = 0; i < constituent_rows.size(); ++i) {
        if (static_cast<std::size_t>(constituent_rows[i].id) != i) return false;
        for (std::size_t j = 0; j < i; ++j) {
            const ConstituentRow &a = constituent_rows[i], &b = constituent_rows[j];
            if (a.number == b.number || a.medium == b.medium || a.table_column == b.table_column ||
                a.distribution == b.distribution || (a.crown_slot != 0 && a.crown_slot == b.crown_slot)) {
                return false;
            }
        }
    }
    return true;
}());

}  // namespace tarven

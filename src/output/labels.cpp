#include "output/labels.hpp"

#include <array>

#include "input/registry_ops.hpp"
#include "output/format_line.hpp"

namespace tarven {

namespace {

std::string padded(std::string_view name) {
    std::string text(name);
    text.resize(form_name_width, ' ');
    return text;
}

constexpr std::string_view unknown = "UNKNOWN";

// Branch orientation codes 2 to 14; needles share them.
constexpr std::array<std::string_view, 13> branch_forms = {
    "(16/(3*pi))*SIN(2*THETA_c)**4", "(2/pi)*SIN(THETA_c)**2",        "(3/4)*SIN(THETA_c)**3",
    "(8/(3*pi))*SIN(THETA_c)**4",    "(15/16)**SIN(THETA_c)**5",      "(3.2/pi)*SIN(THETA_c)**6",
    "(1.093750)*SIN(THETA_c)**7",    "(1.164105)*SIN(THETA_c)**8",    "(1.230469)*SIN(THETA_c)**9",
    "(1.230469)*SIN(THETA_c-30)**9", "(1.23)*SIN(THETA_c+60)**9",     "(1.81)*SIN(THETA_c)**20",
    "(1.23)*SIN(THETA_c+30)**20",
};

constexpr std::array<std::string_view, 6> leaf_forms = {
    "PLANOPHILE   -- BETA DIST.", "ERECTOPHILE  -- BETA DIST.", "PLAGIOPHILE  -- BETA DIST.",
    "EXTREMOPHILE -- BETA DIST.", "UNIFORM      -- BETA DIST.", "SPHERICAL    -- BETA DIST.",
};

constexpr std::array<std::string_view, 4> trunk_forms = {
    "VERTICAL", "(1/0.85903)*COS(THETA_c)**8", "(1/0.98175)*COS(THETA_c)**6", "8*EXP(-8*THETA_c)"};

std::string_view orientation_form(int k, int code) {
    if (k == constituent::trunk) {
        return code >= 1 && code <= 4 ? trunk_forms[static_cast<std::size_t>(code - 1)] : unknown;
    }
    if (k == constituent::leaf) {
        if (code == 1) return "0.5*SIN(Theta_d) - Uniform";
        return code >= 2 && code <= 7 ? leaf_forms[static_cast<std::size_t>(code - 2)] : unknown;
    }
    const bool needle = k == constituent::needle;
    if (code == 1) return needle ? "0.5*SIN(Theta_n) - Uniform" : "0.5*SIN(Theta_c) - Uniform";
    if (code >= 2 && code <= 14) return branch_forms[static_cast<std::size_t>(code - 2)];
    if (code == 17) return needle ? "(1.62)*COS(THETA_c)**16" : "(1.62)*SIN(THETA_c+64)**16";
    if (code == 18 && !needle) return "(1.16)*SIN(THETA_c+41)**8";
    return unknown;
}

}  // namespace

std::string orientation_form_name(int k, int code) { return padded(orientation_form(k, code)); }

std::string size_form_name(int k, int code) {
    if (code == 0) return padded("DEFAULT VALUES");
    if (code == 1 && k == constituent::trunk) return padded("HISTOGRAM DATA");
    return padded(unknown);
}

std::string surface_model_name(int surface_mod) {
    constexpr std::array<std::string_view, 5> names = {
        "Specular", "Geometrical Optics", "Physical Optics", "Small Perturbation", "Orvan Empirical"};
    if (surface_mod < 0 || surface_mod > 4) return {};
    return padded(names[static_cast<std::size_t>(surface_mod)]);
}

namespace {

struct LabelRow {
    int variable;
    std::string_view heading;
    std::string_view units;
    int decimals;  // of F6.d; 0 marks E11.4
    std::string_view table_heading = {};  // heading when the permittivity table is selected
};

constexpr std::string_view no_units = "         ";
constexpr std::string_view eps_units = " RE(epsr)";

// Rows of the branch groups: moisture, dry density, number density, diameter, length.
#define TARVEN_BRANCH_ROWS(first, mg, table, rho, den, dia, lng)                              \
    LabelRow{first, mg, no_units, 3, table}, LabelRow{first + 1, rho, no_units, 4},            \
        LabelRow{first + 2, den, " brn/m**3", 2}, LabelRow{first + 3, dia, "  (cm)   ", 3},    \
        LabelRow{first + 4, lng, " (meter) ", 3}

constexpr LabelRow label_rows[] = {
    {1, "  Theta  ", "  (deg)  ", 3},
    {2, "Frequency", "  (GHz)  ", 3},
    {3, " Soil Mv ", no_units, 3, "  Soil   "},
    {4, "RMS Hght ", "  (cm)   ", 3},
    {5, "Corr Lng ", "  (cm)   ", 2},
    {6, "Sand Frac", no_units, 2},
    {7, "Clay Frac", no_units, 2},
    {8, "  Slt    ", "  (ppt)  ", 3},
    {9, "Trunk Mg ", no_units, 3, "  Trunk  "},
    {10, " Density ", "trees/m*m", 4},
    {11, "Trunk Rho", no_units, 4},
    {12, "Crown Hgt", " (meters)", 3},
    {13, "Trnk Diam", "   (cm)  ", 3},
    {14, "Trunk Hgt", " (meters)", 3},
    {15, " Leaf Mg ", no_units, 3, "   Leaf  "},
    {16, " Leaf Rho", no_units, 4},
    {17, "Leaf Dens", "leaf/m**3", 1},
    {18, "Leaf Diam", "  (cm)   ", 3},
    {19, "Leaf Thck", "  (cm)   ", 4},
    {20, "Needle Mg", no_units, 3, " Needle  "},
    {21, " Ndle Rho", no_units, 4},
    {22, "Ndle Dens", "ndle/m**3", 0},
    {23, "Ndle Diam", "  (cm)   ", 3},
    {24, "Ndle Lng ", "  (cm)   ", 3},
    TARVEN_BRANCH_ROWS(25, "Branch Mg", " Branch  ", "Brnch Rho", "Brnch Den", "Brnch Dia", "Brnch Lng"),
    {30, "Soil Temp", "  Deg C. ", 2},
    {31, "Veg. Temp", "  Deg C. ", 2},
    {32, "Water Tmp", "  Deg C. ", 2},
    TARVEN_BRANCH_ROWS(33, "Brnch2 Mg", " Brnch2  ", "Brch2 Rho", "Brch2 Den", "Brch2 Dia", "Brch2 Lng"),
    TARVEN_BRANCH_ROWS(38, "Brnch3 Mg", " Brnch3  ", "Brch3 Rho", "Brch3 Den", "Brch3 Dia", "Brch3 Lng"),
    TARVEN_BRANCH_ROWS(43, "Brnch4 Mg", " Brnch4  ", "Brch4 Rho", "Brch4 Den", "Brch4 Dia", "Brch4 Lng"),
    TARVEN_BRANCH_ROWS(48, "Brnch5 Mg", " Brnch5  ", "Brch5 Rho", "Brch5 Den", "Brch5 Dia", "Brch5 Lng"),
    TARVEN_BRANCH_ROWS(53, "Brnch6 Mg", " Brnch6  ", "Brch6 Rho", "Brch6 Den", "Brch6 Dia", "Brch6 Lng"),
    {60, "Snow Dpth", " (meter) ", 3},
};

#undef TARVEN_BRANCH_ROWS

LabelVariable label_of(const LabelRow& row, const FArray<bool, 50>& l_configure) {
    LabelVariable label;
    label.variable = row.variable;
    label.heading = row.heading;
    label.units = row.units;
    label.exponent_format = row.decimals == 0;
    label.decimals = row.decimals;
    if (!row.table_heading.empty()) {
        if (const PermittivityMedium* medium = table_permittivity(row.variable, l_configure)) {
            label.heading = row.table_heading;
            label.units = eps_units;
            label.permittivity = true;
            label.element = medium->element;
        }
    }
    return label;
}

}  // namespace

LabelVariable choose_label_variable(const SweepState& sweep, const FArray<bool, 50>& l_configure) {
    for (const LabelRow& row : label_rows) {
        if (sweep.l_flag_swap(row.variable, 2)) return label_of(row, l_configure);
    }
    LabelVariable fallback;
    fallback.heading = " Theta   ";
    fallback.units = " (deg)   ";
    return fallback;
}

std::string record_label(const LabelVariable& label, const Registry& reg,
                         const FArray<cfloat, 24>& c_dielectric) {
    const float value = label.permittivity ? c_dielectric(label.element).real()
                                           : current_value(reg, label.variable);
    if (label.exponent_format) return format_e(value, 11, 4);
    return LineBuilder().x(1).f(value, 6, label.decimals).x(4).str();
}

}  // namespace tarven

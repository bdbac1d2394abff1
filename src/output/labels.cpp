#include "output/labels.hpp"

#include <array>

#include "ground/surface_models.hpp"
#include "input/registry_ops.hpp"
#include "output/format_line.hpp"
#include "records/crown_constituents.hpp"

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
    "(16/(3*pi))*SIN(2*THETA_c)**4", "(2/pi)*SIN(THETA_c)**2",     "(3/4)*SIN(THETA_c)**3",
    "(8/(3*pi))*SIN(THETA_c)**4",    "(15/16)**SIN(THETA_c)**5",   "(3.2/pi)*SIN(THETA_c)**6",
    "(1.093750)*SIN(THETA_c)**7",    "(1.164105)*SIN(THETA_c)**8", "(1.230469)*SIN(THETA_c)**9",
    "(1.230469)*SIN(THETA_c-30)**9", "(1.23)*SIN(THETA_c+60)**9",  "(1.81)*SIN(THETA_c)**20",
    "(1.23)*SIN(THETA_c+30)**20",
};

constexpr std::array<std::string_view, 6> leaf_forms = {
    "PLANOPHILE   -- BETA DIST.", "ERECTOPHILE  -- BETA DIST.", "PLAGIOPHILE  -- BETA DIST.",
    "EXTREMOPHILE -- BETA DIST.", "UNIFORM      -- BETA DIST.", "SPHERICAL    -- BETA DIST.",
};

constexpr std::array<std::string_view, 4> trunk_forms = {"VERTICAL", "(1/0.85903)*COS(THETA_c)**8",
                                                         "(1/0.98175)*COS(THETA_c)**6", "8*EXP(-8*THETA_c)"};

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
    const SurfaceModel* model = surface_model_of(surface_mod);
    return model == nullptr ? std::string() : padded(model->label);
}

namespace {

constexpr std::string_view eps_units = " RE(epsr)";

// The units of a number density given per tree: "leaf/tree" for "leaf/m**3".
std::string per_tree_units(std::string_view per_cubic_metre) {
    std::string units(per_cubic_metre);
    const std::size_t at = units.find("m**3");
    if (at != std::string::npos) units.replace(at, 4, "tree");
    return units;
}

LabelVariable label_of(const SweptVariable& v, const Configuration& config) {
    const FArray<bool, 50>& l_configure = config.l_configure;
    LabelVariable label;
    label.variable = v.number;
    label.heading = v.label.heading;
    label.units = density_per_tree_variable(v.number, config) ? per_tree_units(v.label.units)
                                                              : std::string(v.label.units);
    label.exponent_format = v.label.decimals == 0;
    label.decimals = v.label.decimals;
    if (!v.label.table_heading.empty()) {
        if (const PermittivityMedium* medium = table_permittivity(v.number, l_configure)) {
            label.heading = v.label.table_heading;
            label.units = eps_units;
            label.permittivity = true;
            label.element = medium->element;
        }
    }
    return label;
}

}  // namespace

LabelVariable choose_label_variable(const SweepState& sweep, const Configuration& config) {
    for (const SweptVariable& v : swept::variables) {
        if (!v.label.heading.empty() && sweep.l_flag_swap(v.number, 2)) return label_of(v, config);
    }
    LabelVariable fallback;
    fallback.heading = " Theta   ";
    fallback.units = " (deg)   ";
    return fallback;
}

std::string record_label(const LabelVariable& label, const Registry& reg,
                         const FArray<cfloat, 24>& c_dielectric) {
    const float value =
        label.permittivity ? c_dielectric(label.element).real() : current_value(reg, label.variable);
    if (label.exponent_format) return format_e(value, 11, 4);
    return LineBuilder().x(1).f(value, 6, label.decimals).x(4).str();
}

}  // namespace tarven

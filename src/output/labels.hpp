#pragma once
// Names printed in the output files: distribution forms, surface models and the label
// variable that the records of a family run over.
#include <string>
#include <string_view>

#include "records/records.hpp"

namespace tarven {

inline constexpr int form_name_width = 30;

// Names of the orientation and size distribution codes, blank-padded to 30 characters.
// Constituent numbers: 1 trunks, 2..7 branch classes, 8 leaves, 9 needles.
std::string orientation_form_name(int k, int code);
std::string size_form_name(int k, int code);
// Name of a ground surface model code; empty for a code that names no model.
std::string surface_model_name(int surface_mod);

// The quantity that the records of a family are labelled with.
struct LabelVariable {
    int variable = 1;              // variable number whose value labels each record
    std::string_view heading;      // 9 characters, first heading line
    std::string units;             // 9 characters, second heading line
    bool exponent_format = false;  // E11.4 instead of F6.d
    int decimals = 3;              // d of F6.d
    bool permittivity = false;     // the label value is the real part of this permittivity
    int element = 0;               // c_dielectric element when `permittivity`
};

// The label variable of a family: the first variable with a label, in variable order, that was
// advanced in the previous call of the sweep; the look angle when there is none.
LabelVariable choose_label_variable(const SweepState& sweep, const Configuration& config);

// The 11-character label of one record of the family.
std::string record_label(const LabelVariable& label, const Registry& reg,
                         const FArray<cfloat, 24>& c_dielectric);

}  // namespace tarven

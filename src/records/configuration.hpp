#pragma once
// Settings of the run read from the deck that are not swept.
#include "common/farray.hpp"
#include "records/constituents.hpp"

namespace tarven {

// Constituent numbers used by l_configure and the readers; the ground's 10 follows them.
namespace constituent {
inline constexpr int trunk = row(Constituent::trunk).number, br1 = row(Constituent::br1).number,
                     br2 = row(Constituent::br2).number, br3 = row(Constituent::br3).number,
                     br4 = row(Constituent::br4).number, br5 = row(Constituent::br5).number,
                     br6 = row(Constituent::br6).number, leaf = row(Constituent::leaf).number,
                     needle = row(Constituent::needle).number, ground = 10;
}

// Elements of l_configure for constituent k.
namespace configure {
inline constexpr int present(int k) { return k; }                  // 1..9
inline constexpr int permittivity_table(int k) { return 10 + k; }  // 11..20
inline constexpr int dry_density_model(int k) { return 20 + k; }   // 21..29 (30 ground form 1)
inline constexpr int distribution_1(int k) { return 30 + k; }      // 31..39
inline constexpr int size_distribution(int k) { return 40 + k; }   // 41..49
// Ground form code 3: the soil permittivity from the mixing model for 0.3 to 1.3 GHz instead of
// the polynomial model.
inline constexpr int soil_mixing_model = 50;
}  // namespace configure

inline constexpr int max_histogram_bins = 15;

// Trunk diameter histogram: bin diameters (cm), density per unit diameter, bin widths (cm).
struct TrunkHistogram {
    FArray<float, max_histogram_bins> diameter;
    FArray<float, max_histogram_bins> density;
    FArray<float, max_histogram_bins> width;
    int bins = 0;
};

// The size distribution of a crown constituent, from its optional sizes file (see
// CrownConstituent::sizes_file). Without the file (form none) every particle has the deck's
// diameter and size. A histogram holds its classes as read: diameter (cm), size (element 5 of the
// constituent in its unit) and relative number, on the file's lines. A log-normal distribution
// holds the standard deviation of ln(diameter).
inline constexpr int max_size_classes = 15;
enum class SizeForm { none = 0, histogram = 1, lognormal = 2 };
struct CrownSizeDistribution {
    SizeForm form = SizeForm::none;
    int classes = 0;  // histogram classes
    FArray<float, max_size_classes> diameter, size, weight;
    FArray<int, max_size_classes> line;  // the line of each class
    float spread = 0.0f;                 // log-normal: the standard deviation of ln(diameter)
    bool operator==(const CrownSizeDistribution&) const = default;
};

// The dry bulk density of the soil (g/cm3) that the soil mixing model reads, and where it was
// read (line 0: soil_bulk_density.input is absent and the default holds).
struct SoilBulkDensity {
    static constexpr float default_value = 1.4f;
    float value = default_value;
    int line = 0;
    int first = 0, last = 0;   // its columns
    bool unread_file = false;  // the deck holds the file, but its ground form code does not read it
};

// Elements of l_files: the optional output files.
namespace optional_file {
inline constexpr int polarimetric = 1, phase_matrices = 2, kappa_matrices = 3, transmissivity_matrices = 4;
}

// Elements of l_surface_type.
namespace surface {
inline constexpr int soil = 1, water = 2, snow = 3, ice = 4;
}

struct Configuration {
    FArray<bool, 50> l_configure;    // presence, permittivity form and distribution switches
    FArray<bool, 4> l_files;         // the optional outputs, by optional_file
    FArray<bool, 4> l_surface_type;  // surface::soil, water (standing), snow (a layer present), ice
    int surface_mod = 0;             // 0 specular, 1 geometrical optics, 2 physical optics,
                                     // 3 small perturbation, 4 empirical
    FArray<int, 9> i_pdf;            // orientation codes: 1 leaves, 2..7 branch classes, 8 needles, 9 trunks
    FArray<int, 9> i_pdf_size;       // size codes; only element 9 (trunks) is read
    TrunkHistogram trunk_hist;
    SoilBulkDensity soil_bulk_density;  // read with the soil mixing model only
    // By constituent number: the crown constituent's number density is a number per tree (the
    // unit code of its density line is 1), not per cubic metre of crown.
    FArray<bool, 9> density_per_tree;
    // By constituent number: the size distribution of a crown constituent.
    FArray<CrownSizeDistribution, 9> crown_sizes;
};

// Whether the stand has a crown: a branch class, leaves or needles present.
inline bool has_crown(const Configuration& config) {
    for (int k = constituent::br1; k <= constituent::needle; ++k) {
        if (config.l_configure(configure::present(k))) return true;
    }
    return false;
}

}  // namespace tarven

#include "output/write_data.hpp"

#include "output/tidy_results.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "common/output_file.hpp"
#include "common/stop.hpp"
#include "ground/surface_models.hpp"
#include "output/banner.hpp"
#include "output/format_line.hpp"
#include "output/result_records.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {

namespace {

constexpr int values_per_nesting_line = 30;

// "label" followed by one blank and I3 per value, 30 values a line; continuation lines
// carry no label.
void append_wrapped(std::vector<std::string>& lines, std::string_view label, const std::vector<int>& values) {
    LineBuilder line;
    line.text(label);
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (n > 0 && n % values_per_nesting_line == 0) {
            lines.push_back(line.str());
            line = LineBuilder();
        }
        line.x(1).i(values[n], 3);
    }
    lines.push_back(line.str());
}

void append_nesting_data(std::vector<std::string>& lines, const SweepState& sweep) {
    std::vector<int> numbers, levels, counts;
    std::set<int> distinct_levels;
    for (int j = 1; j <= variable_count; ++j) {
        if (!sweep.l_flags(flag::varies(j))) continue;
        numbers.push_back(j);
        distinct_levels.insert(sweep.i_nest(j, 2));
        counts.push_back(sweep.i_count(j, 1));
    }
    // Levels renumbered densely: the smallest present becomes 1, the next 2, and so on.
    for (int j : numbers) {
        const auto at = distinct_levels.find(sweep.i_nest(j, 2));
        levels.push_back(static_cast<int>(std::distance(distinct_levels.begin(), at)) + 1);
    }
    lines.insert(lines.end(), {"", "", " Nesting Data:"});
    append_wrapped(lines, "  Variable Number = ", numbers);
    append_wrapped(lines, "    Nesting Order = ", levels);
    append_wrapped(lines, "  Number of Loops = ", counts);
}

// The constituents in the order of the distribution and echo lines, with their labels.
struct ConstituentLine {
    Constituent id;
    const char* label;
};

constexpr ConstituentLine constituent_lines[9] = {
    {Constituent::trunk, "  Trunk Orient PDF = "},  {Constituent::leaf, "   Leaf Orient PDF = "},
    {Constituent::needle, " Needle Orient PDF = "}, {Constituent::br1, "Prim Br Orient PDF = "},
    {Constituent::br2, " Sec Br Orient PDF = "},    {Constituent::br3, " 3rd Br Orient PDF = "},
    {Constituent::br4, " 4th Br Orient PDF = "},    {Constituent::br5, " 5th Br Orient PDF = "},
    {Constituent::br6, " 6th Br Orient PDF = "},
};

}  // namespace

std::vector<std::string> header_block(const OutputFile& file, const Records& records) {
    const Configuration& config = records.config;
    const auto& c = config.l_configure;
    const auto present = [&](int k) { return c(configure::present(k)); };
    const auto table = [&](int k) { return c(configure::permittivity_table(k)); };
    const auto surface = [&](int type) { return config.l_surface_type(type); };
    std::vector<std::string> lines;
    lines.push_back(LineBuilder().text(" TARVEN Version ").text(version_text).str());
    lines.push_back("");
    lines.push_back(std::string(" ****  Forest Canopy Backscatter Model Output File -- ") + file.title);
    lines.push_back(LineBuilder()
                        .text(" Trunks = ")
                        .l(present(constituent::trunk))
                        .text(", Primary Branches = ")
                        .l(present(constituent::br1))
                        .text(", Secondary Branches = ")
                        .l(present(constituent::br2))
                        .text(", 3rd Branches = ")
                        .l(present(constituent::br3))
                        .text(", 4th Branches = ")
                        .l(present(constituent::br4))
                        .text(", 5th Branches = ")
                        .l(present(constituent::br5))
                        .text(", 6th Branches = ")
                        .l(present(constituent::br6))
                        .text(", Leaves = ")
                        .l(present(constituent::leaf))
                        .text(", Needles = ")
                        .l(present(constituent::needle))
                        .str());
    lines.push_back(LineBuilder()
                        .text(" SOIL_SURFACE = ")
                        .l(surface(surface::soil))
                        .text(", WATER_SURFACE = ")
                        .l(surface(surface::water))
                        .text(", SNOW_SURFACE = ")
                        .l(surface(surface::snow))
                        .text(", ICE_SURFACE = ")
                        .l(surface(surface::ice))
                        .str());
    lines.push_back(LineBuilder()
                        .text(" Dielectric Lookup Tables: Trunk = ")
                        .l(table(constituent::trunk))
                        .text(", Primary Branch = ")
                        .l(table(constituent::br1))
                        .text(", Secondary Branch = ")
                        .l(table(constituent::br2))
                        .text(", 3rd Branch = ")
                        .l(table(constituent::br3))
                        .text(", 4th Branch = ")
                        .l(table(constituent::br4))
                        .text(", 5th Branch = ")
                        .l(table(constituent::br5))
                        .text(", 6th Branch = ")
                        .l(table(constituent::br6))
                        .text(", Leaf = ")
                        .l(table(constituent::leaf))
                        .text(", Needle = ")
                        .l(table(constituent::needle))
                        .text(", Ground = ")
                        .l(table(constituent::ground))
                        .str());
    lines.push_back("");
    lines.push_back(" CONSTITUENT ORIENTATION AND SIZE DISTRIBUTIONS:");
    for (const ConstituentLine& cl : constituent_lines) {
        const ConstituentRow& constituent = row(cl.id);
        if (!present(constituent.number)) continue;
        const int orientation = config.i_pdf(constituent.distribution);
        const int size = config.i_pdf_size(constituent.distribution);
        lines.push_back(LineBuilder()
                            .x(1)
                            .text(cl.label)
                            .i(orientation, 2)
                            .text(", Form = ")
                            .text(orientation_form_name(constituent.number, orientation))
                            .text("  Size PDF = ")
                            .i(size, 2)
                            .text(", Form = ")
                            .text(size_form_name(constituent.number, size))
                            .str());
    }
    append_nesting_data(lines, records.sweep);
    return lines;
}

namespace {

bool from_table(const Configuration& config, int k) {
    return config.l_configure(configure::permittivity_table(k));
}

// "<prefix> Dielectric = " F6.3 " -j" F6.3 with the parts of a conjugate c_dielectric element.
LineBuilder& dielectric_fields(LineBuilder& line, std::string_view prefix, cfloat conjugate) {
    return line.text(prefix).f(conjugate.real(), 6, 3).text(" -j").f(conjugate.imag(), 6, 3);
}

// Moisture and dry density fields of the model form of a constituent echo line.
LineBuilder& moisture_fields(LineBuilder& line, std::string_view moisture, std::string_view density,
                             const Group<5>& g) {
    return line.text(moisture)
        .f(g.value(particle_element::moisture), 5, 3)
        .text(density)
        .f(g.value(particle_element::dry_density), 5, 3)
        .text(" cm");
}

std::string trunk_line(const Records& r) {
    LineBuilder line;
    const Group<3>& t = r.registry.trunk;
    if (from_table(r.config, constituent::trunk)) {
        dielectric_fields(
            line, " Trunk Dielectric = ", r.dielectric.c_dielectric(medium::conjugate(medium::trunk)));
    } else {
        line.text(" Trunk Gravimetric Moisture = ")
            .f(t.value(trunk_element::moisture), 5, 3)
            .text(", Trunk Dry Density = ")
            .f(t.value(trunk_element::dry_density), 5, 3)
            .text(" cm,");
    }
    return line.text(" Trunk Diameter = ").f(t.value(trunk_element::diameter), 6, 3).text(" cm").str();
}

std::string leaf_line(const Records& r) {
    LineBuilder line;
    const Group<5>& g = r.registry.leaf;
    if (from_table(r.config, constituent::leaf)) {
        dielectric_fields(line,
                          " Leaf  Dielectric = ", r.dielectric.c_dielectric(medium::conjugate(medium::leaf)));
    } else {
        moisture_fields(line, " Leaf Gravimetric Moisture = ", ", Leaf Dry Density = ", g);
    }
    return line.text(", Leaf Density = ")
        .f(crown_number_density(r.config, r.registry, crown_constituent(constituent::leaf)), 7, 2)
        .text(" leaves per cubic meter")
        .text(", Leaf Diameter = ")
        .f(g.value(particle_element::diameter), 6, 3)
        .text(" cm")
        .text(", Leaf Thickness = ")
        .f(g.value(particle_element::size), 5, 3)
        .text(" cm")
        .str();
}

std::string needle_line(const Records& r) {
    LineBuilder line;
    const Group<5>& g = r.registry.ndl;
    if (from_table(r.config, constituent::needle)) {
        dielectric_fields(
            line, " Needle Dielectric = ", r.dielectric.c_dielectric(medium::conjugate(medium::needle)));
    } else {
        moisture_fields(line, " Needle Gravimetric Moisture = ", ", Needle Dry Density = ", g);
    }
    return line.text(", Needle Density = ")
        .e(crown_number_density(r.config, r.registry, crown_constituent(constituent::needle)), 11, 4)
        .text(" needles per cubic meter")
        .text(", Needle Diameter = ")
        .f(g.value(particle_element::diameter), 5, 3)
        .text(" cm")
        .text(", Needle Length = ")
        .f(g.value(particle_element::size), 6, 3)
        .text(" cm")
        .str();
}

struct BranchEcho {
    int k;
    int medium;
    const Group<5> Registry::*group;
    std::string_view dielectric, moisture, dry_density, density, diameter, length;
};

const BranchEcho branch_echoes[6] = {
    {constituent::br1, medium::br1, &Registry::br1,
     " Branch Dielectric = ", " Branch Gravimetric Moisture = ", ", Branch Dry Density = ",
     ", Branch Density = ", ", Branch Diameter = ", ", Branch Length = "},
    {constituent::br2, medium::br2, &Registry::br2,
     " Secondary Branch Dielectric = ", " Secondary Branch Grav Moist = ", ", Sec Branch Dry Dens= ",
     ", Sec Branch Dens= ", ", Sec Branch Diam = ", ", Sec Branch Lng= "},
    {constituent::br3, medium::br3, &Registry::br3, " 3rd Branch Dielectric = ", " 3rd Branch Grav Moist = ",
     ", 3rd Branch Dry Dens= ", ", 3rd Branch Dens= ", ", 3rd Branch Diam = ", ", 3rd Branch Lng= "},
    {constituent::br4, medium::br4, &Registry::br4, " 4th Branch Dielectric = ", " 4th Branch Grav Moist = ",
     ", 4th Branch Dry Dens= ", ", 4th Branch Dens= ", ", 4th Branch Diam = ", ", 4th Branch Lng= "},
    {constituent::br5, medium::br5, &Registry::br5, " 5th Branch Dielectric = ", " 5th Branch Grav Moist = ",
     ", 5th Branch Dry Dens= ", ", 5th Branch Dens= ", ", 5th Branch Diam = ", ", 5th Branch Lng= "},
    {constituent::br6, medium::br6, &Registry::br6, " 6th Branch Dielectric = ", " 6th Branch Grav Moist = ",
     ", 6th Branch Dry Dens= ", ", 6th Branch Dens= ", ", 6th Branch Diam = ", ", 6th Branch Lng= "},
};

std::string branch_line(const Records& r, const BranchEcho& b) {
    LineBuilder line;
    const Group<5>& g = r.registry.*b.group;
    if (from_table(r.config, b.k)) {
        dielectric_fields(line, b.dielectric, r.dielectric.c_dielectric(medium::conjugate(b.medium)));
    } else {
        moisture_fields(line, b.moisture, b.dry_density, g);
    }
    return line.text(b.density)
        .f(crown_number_density(r.config, r.registry, crown_constituent(b.k)), 7, 3)
        .text(" branches per cubic meter")
        .text(b.diameter)
        .f(g.value(particle_element::diameter), 6, 3)
        .text(" cm")
        .text(b.length)
        .f(g.value(particle_element::size), 7, 3)
        .text(" meters")
        .str();
}

// The ground line of a family block; empty for an ice surface, which has none.
std::string ground_line(const Records& r, const std::string& surface_name) {
    const auto& surface_type = r.config.l_surface_type;
    const Registry& reg = r.registry;
    const cfloat ground = r.dielectric.c_dielectric(medium::conjugate(medium::soil));
    const bool table = from_table(r.config, constituent::ground);
    LineBuilder line;
    if (table && surface_type(surface::soil)) {
        dielectric_fields(line, " Surface Dielectric = ", ground)
            .text(", Soil RMS Roughness = ")
            .f(reg.surface.value(surface_element::rms_height), 5, 2)
            .text(" cm")
            .text(", Soil Correlation Length = ")
            .f(reg.surface.value(surface_element::correlation_length), 6, 2)
            .text(" cm, Model Type = ")
            .text(surface_name);
    } else if (table && surface_type(surface::water)) {
        dielectric_fields(line, " Surface Dielectric = ", ground);
    } else if (surface_type(surface::soil)) {
        line.text(" Soil Volumetric Moisture = ")
            .f(reg.soil.value(soil_element::moisture), 5, 3)
            .text(", Soil RMS Roughness = ")
            .f(reg.surface.value(surface_element::rms_height), 5, 2)
            .text(" cm")
            .text(", Soil Correlation Length = ")
            .f(reg.surface.value(surface_element::correlation_length), 6, 2)
            .text(" cm")
            .text(", Soil % Sand = ")
            .f(reg.soil.value(soil_element::sand), 5, 2)
            .text(" cm, Soil % Clay = ")
            .f(reg.soil.value(soil_element::clay), 5, 2)
            .text(" cm")
            .text(", Soil Temperature = ")
            .f(reg.environ.value(environ_element::soil_temperature), 6, 2)
            .text(" degrees C., Model Type = ")
            .text(surface_name);
    } else if (surface_type(surface::water)) {
        line.text(" Surface Water Salt Content = ")
            .f(reg.water.value(water_element::salinity), 6, 3)
            .text(" ppt")
            .text(", Water Temperature = ")
            .f(reg.environ.value(environ_element::water_temperature), 6, 2)
            .text(" degrees C.");
    }
    return line.str();
}

}  // namespace

std::vector<std::string> family_echo_lines(const Records& r, const std::string& surface_name) {
    const Registry& reg = r.registry;
    std::vector<std::string> lines;
    lines.push_back(LineBuilder()
                        .text(" RADAR Look Angle = ")
                        .f(reg.sensor.value(sensor_element::look_angle), 4, 1)
                        .text(" Degrees,")
                        .text(" Radar Frequency = ")
                        .f(reg.sensor.value(sensor_element::frequency), 6, 2)
                        .text(" GHz")
                        .str());
    lines.push_back(LineBuilder()
                        .text(" Canopy Density = ")
                        .f(reg.canopy.value(canopy_element::tree_density), 5, 2)
                        .text(" Trees per square meter,")
                        .text(" Crown Height = ")
                        .f(reg.canopy.value(canopy_element::crown_height), 5, 2)
                        .text(" meters,")
                        .text(" Trunk Height = ")
                        .f(reg.canopy.value(canopy_element::trunk_height), 5, 2)
                        .text(" meters,")
                        .text(" Vegetation Temperature = ")
                        .f(reg.environ.value(environ_element::vegetation_temperature), 6, 2)
                        .text(" degrees C.")
                        .str());
    if (!r.config.l_surface_type(surface::ice) || from_table(r.config, constituent::ground)) {
        const std::string ground = ground_line(r, surface_name);
        if (!ground.empty()) lines.push_back(ground);
    }
    if (r.config.l_surface_type(surface::snow)) {
        LineBuilder snow;
        dielectric_fields(snow,
                          " Snow Dielectric = ", r.dielectric.c_dielectric(medium::conjugate(medium::snow)))
            .text(" Snow Layer Thickness = ")
            .f(reg.snow.value(snow_element::thickness), 6, 3)
            .text(" m");
        lines.push_back(snow.str());
    }
    const auto& c = r.config.l_configure;
    if (c(configure::present(constituent::trunk))) lines.push_back(trunk_line(r));
    if (c(configure::present(constituent::leaf))) lines.push_back(leaf_line(r));
    if (c(configure::present(constituent::needle))) lines.push_back(needle_line(r));
    for (const BranchEcho& b : branch_echoes) {
        if (c(configure::present(b.k))) lines.push_back(branch_line(r, b));
    }
    return lines;
}

namespace {

// The third heading line of the term files: 1X A9 [lead] then `times` repeats of a group.
std::string repeated_heading(const LabelVariable& label, int lead, int times,
                             const std::function<void(LineBuilder&)>& group) {
    LineBuilder line;
    line.x(1).text(label.units).x(lead);
    for (int n = 0; n < times; ++n) group(line);
    return line.str();
}

}  // namespace

std::vector<std::string> column_headings(OutputContent content, const LabelVariable& label) {
    auto heading = [&] {
        LineBuilder line;
        line.x(1).text(label.heading);
        return line;
    };
    const std::string units = LineBuilder().x(1).text(label.units).str();
    switch (content) {
        case OutputContent::sigma_like:
        case OutputContent::sigma_cross: {
            const bool like = content == OutputContent::sigma_like;
            return {" **** Backscattering Cross Section - Sigma0 (dB) ****",
                    heading()
                        .x(5)
                        .text("Total Backscatter")
                        .x(3)
                        .text("Gnd-Crown-Gnd")
                        .x(7)
                        .text("Crown-Ground")
                        .x(7)
                        .text("Ground-Crown")
                        .x(7)
                        .text("Direct Crown")
                        .x(7)
                        .text("Trunk-Ground")
                        .x(7)
                        .text("Ground-Trunk")
                        .x(7)
                        .text("Direct Ground")
                        .str(),
                    repeated_heading(label, 2, 8, [like](LineBuilder& l) {
                        l.x(6).text(like ? "VV" : "VH").x(6).text(like ? "HH" : "HV").x(3);
                    })};
        }
        case OutputContent::transmissivity:
            return {
                " **** Transmissivity Values (Tau) ****",
                heading()
                    .x(20)
                    .text(" Total Canopy")
                    .x(40)
                    .text("Crown Layer")
                    .x(41)
                    .text("Trunk Layer")
                    .str(),
                repeated_heading(label, 0, 3, [](LineBuilder& l) {
                    l.x(7).text("Tau_v+").x(6).text("Tau_h+").x(8).text("Tau_v-").x(6).text("Tau_h-").x(1);
                })};
        case OutputContent::phase_terms:
            return {" **** Backscattering Phase Difference (tr-VV) (Degrees) ****",
                    heading()
                        .x(5)
                        .text("Total Backscatter")
                        .x(7)
                        .text("Ground-Crown-Ground")
                        .x(9)
                        .text("Crown-Ground")
                        .x(11)
                        .text("Ground-Crown")
                        .x(13)
                        .text("Direct Crown")
                        .x(11)
                        .text("Trunk-Ground")
                        .x(13)
                        .text("Ground-Trunk")
                        .x(10)
                        .text("Direct Ground")
                        .str(),
                    repeated_heading(label, 0, 8, [](LineBuilder& l) {
                        l.x(6).text("HH").x(5).text("VH").x(5).text("HV").x(2);
                    })};
        case OutputContent::phase_crown:
            return {" **** Backscattering Phase Difference  -- Crown Contributions (tr-VV) (Degrees) ****",
                    heading()
                        .x(5)
                        .text("Crown Propagation +")
                        .x(5)
                        .text("Crown Propagation -")
                        .x(4)
                        .text("Ground-Crown-Ground")
                        .x(8)
                        .text("Specular Crown -")
                        .x(8)
                        .text("Specular Crown +")
                        .x(10)
                        .text("Direct Crown")
                        .str(),
                    repeated_heading(label, 0, 6, [](LineBuilder& l) {
                        l.x(7).text("HH").x(5).text("VH").x(5).text("HV").x(1);
                    })};
        case OutputContent::phase_trunk:
            return {
                " **** Backscattering Phase Difference  -- Trunk and Ground Contributions (tr-VV) (Degrees) "
                "****",
                heading()
                    .x(10)
                    .text("Ground Back")
                    .x(10)
                    .text("Specular Ground")
                    .x(7)
                    .text("Trunk Propagation +")
                    .x(4)
                    .text("Trunk Propagation -")
                    .x(7)
                    .text("Specular Trunk +")
                    .x(8)
                    .text("Specular Trunk -")
                    .str(),
                repeated_heading(label, 0, 6, [](LineBuilder& l) {
                    l.x(7).text("HH").x(5).text("VH").x(5).text("HV").x(1);
                })};
        case OutputContent::polarimetric:
            return {" **** Backscattering Transformation Matrices ****", heading().str(), units};
        case OutputContent::phase_matrices:
            return {" **** Phase Matrices ****",
                    heading()
                        .x(15)
                        .text("Ground-Crown-Ground")
                        .x(35)
                        .text("Crown-Ground")
                        .x(38)
                        .text("Ground-Crown")
                        .x(38)
                        .text("Direct Crown")
                        .x(37)
                        .text("Specular Trunk")
                        .str(),
                    units};
        case OutputContent::kappa_matrices:
            return {" **** Extinction Matrices ****",
                    heading().x(44).text("Trunk Layer").x(89).text("Crown Layer").str(),
                    LineBuilder()
                        .x(1)
                        .text(label.units)
                        .x(21)
                        .text("positive-going")
                        .x(37)
                        .text("negative-going")
                        .x(36)
                        .text("positive-going")
                        .x(36)
                        .text("negative-going")
                        .str()};
        case OutputContent::transmissivity_matrices:
            return {" **** Transmissivity Matrices  (Positive-Going)****",
                    heading()
                        .x(19)
                        .text("Total Canopy")
                        .x(38)
                        .text("Trunk Layer")
                        .x(41)
                        .text("Crown Layer")
                        .str(),
                    units};
        case OutputContent::second_stage:
            return {" **** Ground Reflection Matrix *** Crown M matrices ****",
                    heading().x(19).text("Ground Reflection").x(38).text(" M-matrices (crown & trunk)").str(),
                    units};
    }
    return {};
}

bool file_selected(const OutputFile& file, const Configuration& config) {
    return file.l_files_switch == 0 || config.l_files(static_cast<std::size_t>(file.l_files_switch));
}

std::vector<std::string> family_block(const OutputFile& file, int family_number,
                                      const std::vector<std::string>& echo, const LabelVariable& label) {
    std::vector<std::string> lines{"", LineBuilder().text(" Family Number ").i(family_number, 5).str(), ""};
    lines.insert(lines.end(), echo.begin(), echo.end());
    for (std::string& line : column_headings(file.content, label)) lines.push_back(std::move(line));
    return lines;
}

long long estimate_output_bytes(const Records& records, long long combinations, long long families) {
    const auto bytes = [](const std::vector<std::string>& lines) {
        long long n = 0;
        for (const std::string& line : lines) n += static_cast<long long>(line.size()) + 1;
        return n;
    };
    const std::string surface_name = surface_model_name(records.config.surface_mod);
    const LabelVariable label = choose_label_variable(records.sweep, records.config);
    const std::vector<std::string> echo = family_echo_lines(records, surface_name);
    const std::string record_label_text =
        record_label(label, records.registry, records.dielectric.c_dielectric);
    // Saturates at the largest long long: a sweep may have more combinations than that.
    constexpr long long most = static_cast<long long>(~0ULL >> 1);  // the largest long long
    const auto add = [](long long a, long long b) {
        long long sum = 0;
        return __builtin_add_overflow(a, b, &sum) ? most : sum;
    };
    const auto times = [](long long n, long long each) {
        long long product = 0;
        return __builtin_mul_overflow(n, each, &product) ? most : product;
    };
    long long total = 0;
    for (const OutputFile& file : output_files) {
        if (!file_selected(file, records.config)) continue;
        total = add(total, bytes(header_block(file, records)));
        total = add(total, times(families, bytes(family_block(file, 1, echo, label))));
        total = add(
            total, times(combinations, bytes(result_record(file.content, record_label_text, records).lines)));
    }
    return total;
}

void OutputWriter::open_files(const Records& records) {
    std::vector<std::pair<PartialFile*, std::string>> wanted;
    for (std::size_t n = 0; n < output_files.size(); ++n) {
        if (formats_.fixed && file_selected(output_files[n], records.config)) {
            wanted.emplace_back(&files_[n], output_files[n].name);
        }
    }
    if (formats_.csv) {
        wanted.emplace_back(&results_, results_csv);
        wanted.emplace_back(&layers_, layers_csv);
    }
    for (auto& [file, name] : wanted) {
        file->create(output_dir_, name);
        if (!file->is_open()) {
            stop_with_diagnostic("cannot write output file " + file->partial_path().string() + ": " +
                                 write_failure_text(file->error()));
        }
    }
    if (formats_.csv) {
        const std::vector<int> varying = varying_variables(records.sweep);
        results_.write(results_header(varying, records.config) + "\r\n");
        layers_.write(layers_header(varying, records.config) + "\r\n");
    }
    if (!cube_layout_) return;
    if (formats_.netcdf) {
        netcdf_ = std::make_unique<NetcdfFile>(output_dir_);
        netcdf_->begin(*cube_layout_);
    }
    if (cube_sink_) cube_sink_->begin(*cube_layout_);
}

void OutputWriter::prepare_cube(const Records& records,
                                const std::vector<std::pair<std::string, std::string>>& deck_digests) {
    // Without the fixed-format files the cube's values are formed anyway: they are the ones
    // checked for values that are not finite.
    if (formats_.netcdf || cube_sink_ || !formats_.fixed) cube_layout_ = cube_layout(records, deck_digests);
}

std::vector<PartialFile*> OutputWriter::open_files_list() {
    std::vector<PartialFile*> open;
    for (PartialFile& f : files_) {
        if (f.is_open()) open.push_back(&f);
    }
    for (PartialFile* f : {&results_, &layers_}) {
        if (f->is_open()) open.push_back(f);
    }
    return open;
}

void OutputWriter::commit_combination() {
    const std::vector<PartialFile*> open = open_files_list();
    for (PartialFile* f : open) {
        if (f->flush_pending()) continue;
        for (PartialFile* g : open) g->roll_back();
        failed_write_ = f->name() + ": " + write_failure_text(f->error());
        stop_with_diagnostic("failed writing " + f->partial_path().string() + ": " +
                             write_failure_text(f->error()));
    }
    for (PartialFile* f : open) f->commit();
}

void OutputWriter::write_family_block(const Records& records) {
    const std::vector<std::string> echo = family_echo_lines(records, surface_name_);
    for (std::size_t n = 0; n < output_files.size(); ++n) {
        if (!files_[n].is_open()) continue;
        for (const std::string& line : family_block(output_files[n], cursor_.families, echo, cursor_.label)) {
            put(n, line);
        }
    }
}

bool FamilyCursor::advance(bool new_family, const Records& records) {
    if (!started) {
        started = true;
        new_family = true;
    }
    if (new_family) {
        label = choose_label_variable(records.sweep, records.config);
        ++families;
    }
    return new_family;
}

FormedCombination form_combination(const FamilyCursor& family, const Records& records, int combination,
                                   const FormingChoice& choice) {
    FormedCombination formed;
    formed.sigma_0 = records.output.sigma_0;
    if (choice.fixed) {
        const std::string label =
            record_label(family.label, records.registry, records.dielectric.c_dielectric);
        for (std::size_t n = 0; n < output_files.size(); ++n) {
            if (!file_selected(output_files[n], records.config)) continue;
            formed.records[n] = result_record(output_files[n].content, label, records);
        }
    }
    if (choice.cube) formed.cube = cube_entry(*choice.cube, records);
    if (choice.csv) {
        const std::vector<int> varying = varying_variables(records.sweep);
        formed.results_rows = results_rows(varying, records, combination, family.families);
        formed.layers_row = layers_row(varying, records, combination, family.families);
    }
    return formed;
}

void OutputWriter::write_combination(bool new_family, const Records& records, int combination) {
    FamilyCursor at = cursor_;
    at.advance(new_family, records);
    write_formed(new_family, records, form_combination(at, records, combination, forming()), combination);
}

void OutputWriter::write_formed(bool new_family, const Records& records, const FormedCombination& formed,
                                int combination) {
    surface_name_ = surface_model_name(records.config.surface_mod);
    if (surface_name_.empty()) stop_with_console_line(std::string(invalid_surface_model_line));

    const bool begins_family = cursor_.advance(new_family, records);
    if (!header_written_) {
        open_files(records);
        for (std::size_t n = 0; n < output_files.size(); ++n) {
            if (!files_[n].is_open()) continue;
            for (const std::string& line : header_block(output_files[n], records)) put(n, line);
        }
        header_written_ = true;
    }
    if (begins_family) write_family_block(records);
    // Every record of the combination is formed before any is written: a value that is not
    // finite is a fault of the program, and stops the run without a line of the combination.
    for (std::size_t n = 0; n < output_files.size(); ++n) {
        if (files_[n].is_open() && formed.records[n].non_finite_line != 0) {
            stop_non_finite(output_files[n], formed.records[n], combination);
        }
    }
    // Without the fixed-format files, the cube's values are the ones checked.
    if (formed.cube && !formed.cube->non_finite.empty()) {
        stop_with_diagnostic(
            "combination " + std::to_string(combination) + ": a value of " + formed.cube->non_finite +
            " that is not finite; this is a fault of the program, please report it with the deck");
    }
    for (std::size_t n = 0; n < output_files.size(); ++n) {
        if (!files_[n].is_open()) continue;
        for (const std::string& line : formed.records[n].lines) put(n, line);
    }
    if (formats_.csv) {
        for (const std::string& row : formed.results_rows) results_.write(row + "\r\n");
        layers_.write(formed.layers_row + "\r\n");
    }
    commit_combination();
    if (formed.cube) {
        if (netcdf_) netcdf_->add(*formed.cube);
        if (cube_sink_) cube_sink_->add(*formed.cube);
    }
    combinations_ = combination;
}

void OutputWriter::stop_non_finite(const OutputFile& file, const RecordLines& record, int combination) const {
    // The column headings over the field, each word that reaches into its columns taken whole,
    // name the quantity.
    std::string heading;
    for (const std::string& h : column_headings(file.content, cursor_.label)) {
        std::size_t a = static_cast<std::size_t>(record.non_finite_first - 1);
        std::size_t b = std::min(static_cast<std::size_t>(record.non_finite_last), h.size());
        if (a >= b) continue;
        while (a < b && h[a] == ' ') ++a;
        while (b > a && h[b - 1] == ' ') --b;
        if (a == b) continue;
        while (a > 0 && h[a - 1] != ' ') --a;
        while (b < h.size() && h[b] != ' ') ++b;
        if (!heading.empty()) heading += ' ';
        heading += h.substr(a, b - a);
    }
    stop_with_diagnostic(
        (output_dir_ / file.name).string() + ": combination " + std::to_string(combination) + ", line " +
        std::to_string(record.non_finite_line) + " of its record, columns " +
        std::to_string(record.non_finite_first) + "-" + std::to_string(record.non_finite_last) +
        (heading.empty() ? std::string() : " (" + heading + ")") +
        ": a value that is not finite; this is a fault of the program, please report it with the "
        "deck");
}

void OutputWriter::finish() {
    // Every file goes into place that can: one whose rename fails (a directory where its final
    // name should be) stays complete as .partial, and file_states() says which is which.
    std::string failures;
    const auto failed = [&](const std::string& name, const std::filesystem::path& final,
                            const std::string& why) {
        if (failed_write_.empty()) failed_write_ = name + ": " + why;
        failures +=
            (failures.empty() ? "" : "\ntarven: ") + ("failed writing " + final.string() + ": " + why);
        finish_failed_ = true;
    };
    for (PartialFile* f : open_files_list()) {
        if (!f->publish()) failed(f->name(), f->final_path(), write_failure_text(f->error()));
    }
    if (netcdf_) {
        try {
            if (const std::string why = netcdf_->finish(); !why.empty())
                failed(results_nc, output_dir_ / results_nc, why);
        } catch (const Stop&) {
            if (failed_write_.empty()) failed_write_ = std::string(results_nc);
            throw;
        }
    }
    if (!failures.empty()) stop_with_diagnostic(failures);
}

void OutputWriter::keep_partial() {
    for (PartialFile* f : open_files_list()) {
        f->roll_back();
        f->close();
    }
    if (netcdf_) netcdf_->keep_partial();
}

std::vector<OutputFileState> OutputWriter::file_states() const {
    std::vector<OutputFileState> states;
    const auto add = [&](const PartialFile& f) {
        if (f.name().empty()) return;
        states.push_back(
            {f.name(), f.published() ? f.name() : f.name() + partial_suffix, f.size(), f.digest()});
    };
    for (const PartialFile& f : files_) add(f);
    add(results_);
    add(layers_);
    if (netcdf_ && !netcdf_->is_open() && !netcdf_->digest().empty()) {
        states.push_back({results_nc,
                          netcdf_->published() ? results_nc : std::string(results_nc) + partial_suffix,
                          netcdf_->size(), netcdf_->digest()});
    }
    return states;
}

std::vector<std::string> OutputWriter::file_names(const Configuration& config, const OutputFormats& formats) {
    std::vector<std::string> names;
    for (const OutputFile& file : output_files) {
        if (formats.fixed && file_selected(file, config)) names.emplace_back(file.name);
    }
    if (formats.csv) {
        names.emplace_back(results_csv);
        names.emplace_back(layers_csv);
    }
    if (formats.netcdf) names.emplace_back(results_nc);
    return names;
}

std::string OutputWriter::resume(const OutputResumePoint& point, const Records& records) {
    const std::vector<std::string> names = file_names(records.config, formats_);
    if (names.size() != point.files.size())
        return "the run wrote other files than this deck and these options would";
    for (std::size_t k = 0; k < names.size(); ++k) {
        const OutputFileState& state = point.files[k];
        if (state.name != names[k])
            return "the run wrote " + state.name + " where this one writes " + names[k];
        PartialFile* file = nullptr;
        for (std::size_t n = 0; n < output_files.size(); ++n) {
            if (names[k] == output_files[n].name) file = &files_[n];
        }
        if (names[k] == results_csv) file = &results_;
        if (names[k] == layers_csv) file = &layers_;
        if (const std::string why = file->reopen(output_dir_, state.name, state.size, state.sha256);
            !why.empty()) {
            keep_partial();
            return why;
        }
    }
    header_written_ = true;
    cursor_.started = true;
    cursor_.families = point.families;
    combinations_ = point.combinations;
    cursor_.label = choose_label_variable(records.sweep, records.config);
    return {};
}

}  // namespace tarven

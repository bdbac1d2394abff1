#include <filesystem>

#include "common/stop.hpp"
#include "input/readers.hpp"

namespace tarven {

void read_sensor(DeckDirectory& deck, ValueTable& values, Registry& reg) {
    DeckFile file(deck, "sensor.input");
    constexpr QuantityLayout layout{{17, 21, 2}, {43, 47, 2}, {67, 71, 2}, 80, 80};
    const QuantityLine frequency = read_quantity(file.line(14), layout, 2);
    const QuantityLine look_angle = read_quantity(file.line(21), layout, 1);
    convert_and_process({{2, frequency}, {1, look_angle}}, reg.sensor, values);
}

void read_environment(DeckDirectory& deck, ValueTable& values, Registry& reg) {
    DeckFile file(deck, "environment.input");
    constexpr QuantityLayout layout{{17, 21, 1}, {43, 47, 1}, {67, 71, 1}, 80, 80};
    const QuantityLine soil = read_quantity(file.line(14), layout, 30);
    const QuantityLine water = read_quantity(file.line(21), layout, 32);
    const QuantityLine vegetation = read_quantity(file.line(28), layout, 31);
    convert_and_process({{1, soil}, {2, water}, {3, vegetation}}, reg.environ, values);
}

namespace {

using ground_kind::snow_switch_column;
using ground_kind::surface_type_column;

void set_surface_type(int type, FArray<bool, 4>& l_surface_type) {
    switch (type) {
        case 1:
            l_surface_type(surface::soil) = true;
            l_surface_type(surface::water) = false;
            l_surface_type(surface::ice) = false;
            return;
        case 2:
            l_surface_type(surface::water) = true;
            l_surface_type(surface::soil) = false;
            l_surface_type(surface::ice) = false;
            return;
        case 3:
            l_surface_type(surface::ice) = true;
            l_surface_type(surface::soil) = false;
            l_surface_type(surface::water) = false;
            return;
        default:
            throw Stop{
                25,
                {},
                "tarven: " +
                    field_place("ground.input", ground_kind::line, surface_type_column, surface_type_column) +
                    ": surface type: " + std::to_string(type) +
                    ": must be 1 (soil), 2 (standing water) or 3 (ice)"};
    }
}

bool snow_layer_switch(int code) {
    if (code == 0 || code == 1) return code == 1;
    throw Stop{
        15,
        {},
        "tarven: " + field_place("ground.input", ground_kind::line, snow_switch_column, snow_switch_column) +
            ": snow layer switch: " + std::to_string(code) + ": must be 0 (no snow) or 1 (a snow layer)"};
}

}  // namespace

void read_ground(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config) {
    DeckFile file(deck, "ground.input");
    const DeckLine kind_line = file.line(ground_kind::line);
    const int surface_type = kind_line.integer(surface_type_column, surface_type_column, {"surface type"});
    const int snow_switch = kind_line.integer(snow_switch_column, snow_switch_column, {"snow layer switch"});
    const QuantityLine moisture =
        read_quantity(file.line(23), {{18, 23, 4}, {43, 48, 4}, {68, 73, 4}, 81, 81}, 3);
    const QuantityLine rms_height =
        read_quantity(file.line(30), {{18, 24, 4}, {43, 49, 4}, {68, 73, 4}, 80, 81}, 4);
    const QuantityLine correlation =
        read_quantity(file.line(37), {{18, 25, 3}, {43, 50, 3}, {68, 75, 3}, 80, 81}, 5);
    constexpr QuantityLayout texture{{18, 23, 2}, {43, 48, 2}, {68, 73, 2}, 80, 80};
    const QuantityLine sand = read_quantity(file.line(46), texture, 6);
    const QuantityLine clay = read_quantity(file.line(51), texture, 7);
    const QuantityLine salinity =
        read_quantity(file.line(60), {{18, 22, 2}, {43, 47, 2}, {68, 72, 2}, 80, 80}, 8);
    const QuantityLine snow =
        read_quantity(file.line(69), {{18, 23, 4}, {43, 48, 4}, {68, 73, 4}, 81, 81}, 60);
    config.surface_mod =
        file.line(code_line::surface_model)
            .integer(code_line::first_column, code_line::last_column, {"surface model code"});

    set_surface_type(surface_type, config.l_surface_type);
    config.l_surface_type(surface::snow) = snow_layer_switch(snow_switch);
    // Sand and clay share one texture table switch; their codes are not otherwise checked.
    const bool texture_table = sand.code == 1 || clay.code == 1;
    reg.soil.tabled(2) = texture_table;
    reg.soil.tabled(3) = texture_table;
    reg.soil.tabled(1) = table_switch(moisture);
    reg.surface.tabled(1) = table_switch(rms_height);
    reg.surface.tabled(2) = table_switch(correlation);
    reg.water.tabled(1) = table_switch(salinity);
    reg.snow.tabled(1) = table_switch(snow);

    process_quantity(moisture, reg.soil, 1, values);
    process_quantity(rms_height, reg.surface, 1, values);
    process_quantity(correlation, reg.surface, 2, values);
    if (texture_table) {
        const QuantityLine& tabled = sand.code == 1 ? sand : clay;
        throw Stop{
            0, " NOT YET SET UP TO READ SOIL TEXTURE VECTOR",
            "tarven: " +
                field_place(tabled.source.file, tabled.source.line, tabled.layout.code_first,
                            tabled.layout.code_last) +
                ": " + tabled.field("table code").text() +
                ": 1: sand and clay cannot take their values from the value table; must be 0 (a range)"};
    }
    process_quantity(sand, reg.soil, 2, values);
    process_quantity(clay, reg.soil, 3, values);
    process_quantity(salinity, reg.water, 1, values);
    if (config.l_surface_type(surface::snow)) {
        process_quantity(snow, reg.snow, 1, values);
    } else {
        // Without a snow layer the thickness is not swept and stays 0.
        reg.snow.start(1) = snow.start;
        reg.snow.delta(1) = snow.step;
        reg.snow.count(1) = 1;
    }
}

void read_soil_bulk_density(DeckDirectory& deck, Configuration& config) {
    SoilBulkDensity& density = config.soil_bulk_density;
    density = SoilBulkDensity{};
    if (!std::filesystem::exists(deck.path() / soil_bulk_density_file)) return;  // the default
    DeckFile file(deck, soil_bulk_density_file);
    const DeckLine line = file.line(soil_bulk_density_line);
    density.value = line.real(soil_bulk_density_field, {"soil bulk density"});
    density.line = line.number();
    density.first = soil_bulk_density_field.first;
    density.last = soil_bulk_density_field.last;
}

}  // namespace tarven

#include "common/stop.hpp"
#include "input/readers.hpp"

namespace tarven {

void read_sensor(const path& dir, ValueTable& values, Registry& reg) {
    DeckFile file(dir, "sensor.input");
    constexpr QuantityLayout layout{{17, 21, 2}, {43, 47, 2}, {67, 71, 2}, 80, 80};
    const QuantityLine frequency = read_quantity(file.line(14), layout);
    const QuantityLine look_angle = read_quantity(file.line(21), layout);
    convert_and_process({{2, frequency}, {1, look_angle}}, reg.sensor, values);
}

void read_environment(const path& dir, ValueTable& values, Registry& reg) {
    DeckFile file(dir, "environment.input");
    constexpr QuantityLayout layout{{17, 21, 1}, {43, 47, 1}, {67, 71, 1}, 80, 80};
    const QuantityLine soil = read_quantity(file.line(14), layout);
    const QuantityLine water = read_quantity(file.line(21), layout);
    const QuantityLine vegetation = read_quantity(file.line(28), layout);
    convert_and_process({{1, soil}, {2, water}, {3, vegetation}}, reg.environ, values);
}

namespace {

void set_surface_type(int type, FArray<bool, 4>& l_surface_type) {
    switch (type) {
        case 1: l_surface_type(1) = true; l_surface_type(2) = false; l_surface_type(4) = false; return;
        case 2: l_surface_type(2) = true; l_surface_type(1) = false; l_surface_type(4) = false; return;
        case 3: l_surface_type(4) = true; l_surface_type(1) = false; l_surface_type(2) = false; return;
        default: stop_with_error(25);
    }
}

}  // namespace

void read_ground(const path& dir, ValueTable& values, Registry& reg, Configuration& config) {
    DeckFile file(dir, "ground.input");
    const DeckLine kind_line = file.line(14);
    const int surface_type = kind_line.integer(25, 25);
    const int snow_switch = kind_line.integer(48, 48);
    const QuantityLine moisture =
        read_quantity(file.line(23), {{18, 23, 4}, {43, 48, 4}, {68, 73, 4}, 81, 81});
    const QuantityLine rms_height =
        read_quantity(file.line(30), {{18, 24, 4}, {43, 49, 4}, {68, 73, 4}, 80, 81});
    const QuantityLine correlation =
        read_quantity(file.line(37), {{18, 25, 3}, {43, 50, 3}, {68, 75, 3}, 80, 81});
    constexpr QuantityLayout texture{{18, 23, 2}, {43, 48, 2}, {68, 73, 2}, 80, 80};
    const QuantityLine sand = read_quantity(file.line(46), texture);
    const QuantityLine clay = read_quantity(file.line(51), texture);
    const QuantityLine salinity =
        read_quantity(file.line(60), {{18, 22, 2}, {43, 47, 2}, {68, 72, 2}, 80, 80});
    const QuantityLine snow =
        read_quantity(file.line(69), {{18, 23, 4}, {43, 48, 4}, {68, 73, 4}, 81, 81});
    config.surface_mod = file.line(78).integer(18, 19);

    set_surface_type(surface_type, config.l_surface_type);
    config.l_surface_type(3) = set_flag(snow_switch);
    // Sand and clay share one texture table switch; their codes are not otherwise checked.
    const bool texture_table = sand.code == 1 || clay.code == 1;
    reg.soil.tabled(2) = texture_table;
    reg.soil.tabled(3) = texture_table;
    reg.soil.tabled(1) = set_flag(moisture.code);
    reg.surface.tabled(1) = set_flag(rms_height.code);
    reg.surface.tabled(2) = set_flag(correlation.code);
    reg.water.tabled(1) = set_flag(salinity.code);
    reg.snow.tabled(1) = set_flag(snow.code);

    process_quantity(moisture, reg.soil, 1, values);
    process_quantity(rms_height, reg.surface, 1, values);
    process_quantity(correlation, reg.surface, 2, values);
    if (texture_table) stop_with_console_line(" NOT YET SET UP TO READ SOIL TEXTURE VECTOR");
    process_quantity(sand, reg.soil, 2, values);
    process_quantity(clay, reg.soil, 3, values);
    process_quantity(salinity, reg.water, 1, values);
    if (config.l_surface_type(3)) {
        process_quantity(snow, reg.snow, 1, values);
    } else {
        // Without a snow layer the thickness is not swept and stays 0.
        reg.snow.start(1) = snow.start;
        reg.snow.delta(1) = snow.step;
        reg.snow.count(1) = 1;
    }
}

}  // namespace tarven

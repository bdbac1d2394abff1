#include <filesystem>
#include <string>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "input/readers.hpp"

namespace tarven {

namespace {

namespace layout = crown_sizes_layout;

[[noreturn]] void refuse(const DeckLine& line, int first, int last, const std::string& what,
                         const std::string& value, const std::string& why) {
    stop_with_diagnostic(field_place(line.file(), line.number(), first, last) + ": " + what + ": " + value +
                         ": " + why);
}

// A real field that must be above 0 (or, for a weight, not below 0).
float read_class_field(const DeckLine& line, RealField field, const std::string& what, bool zero_allowed) {
    const float v = line.real(field, {what});
    const bool admitted = zero_allowed ? v >= 0.0f : v > 0.0f;
    if (!admitted) {
        refuse(line, field.first, field.last, what, list_directed(v),
               zero_allowed ? "must not be negative" : "must be above 0");
    }
    return v;
}

void read_histogram_classes(const CrownConstituent& c, DeckFile& file, CrownSizeDistribution& d) {
    const DeckLine count = file.line(layout::count_line);
    const int n = count.integer(layout::code_first, layout::code_last, {"number of size classes"});
    if (n < 1 || n > max_size_classes) {
        refuse(count, layout::code_first, layout::code_last, "number of size classes", std::to_string(n),
               "must be 1 to " + std::to_string(max_size_classes));
    }
    d.classes = n;
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        const DeckLine line = file.line(layout::first_class_line + i - 1);
        d.line(i) = line.number();
        d.diameter(i) = read_class_field(line, layout::diameter, "class diameter (cm)", false);
        d.size(i) = read_class_field(line, layout::size, std::string("class ") + c.size, false);
        d.weight(i) = read_class_field(line, layout::weight, "class weight", true);
        total += d.weight(i);
    }
    if (total == 0.0) {
        const int last = layout::first_class_line + n - 1;
        stop_with_diagnostic(
            field_place(file.name(), layout::first_class_line, layout::weight.first, layout::weight.last) +
            ": class weights: all 0 (lines " + std::to_string(layout::first_class_line) + " to " +
            std::to_string(last) + "): at least one class must have a weight above 0");
    }
}

void read_spread(DeckFile& file, CrownSizeDistribution& d) {
    const DeckLine line = file.line(layout::spread_line);
    d.spread = line.real(layout::spread, {"sigma of ln d"});
    if (!(d.spread >= 0.0f && d.spread <= layout::max_spread)) {
        refuse(line, layout::spread.first, layout::spread.last, "sigma of ln d", list_directed(d.spread),
               "must be from 0 to " + list_directed(layout::max_spread));
    }
}

}  // namespace

void read_crown_sizes(const CrownConstituent& c, DeckDirectory& deck, Configuration& config) {
    CrownSizeDistribution& d = config.crown_sizes(c.k);
    d = CrownSizeDistribution{};
    if (!std::filesystem::exists(deck.path() / c.sizes_file)) return;  // the single size
    DeckFile file(deck, c.sizes_file, false);
    const DeckLine form = file.line(layout::form_line);
    const int code = form.integer(layout::code_first, layout::code_last, {"size form code"});
    if (code == 1) {
        d.form = SizeForm::histogram;
        read_histogram_classes(c, file, d);
    } else if (code == 2) {
        d.form = SizeForm::lognormal;
        read_spread(file, d);
    } else {
        refuse(form, layout::code_first, layout::code_last, "size form code", std::to_string(code),
               "must be 1 (a histogram) or 2 (a log-normal distribution)");
    }
}

}  // namespace tarven

#pragma once
// What --check reports of a deck, read back for tests: the sizes of its "Output: ..." lines.
#include <optional>
#include <string>

namespace tarven::testing {

// A size as --check prints it ("about 17.5 kB"): its bytes, and the most its printed figure may
// be off them (half of its last digit).
struct AnnouncedSize {
    double bytes = 0;
    double rounding = 0;
};

// The size of the --check line "Output: <lead>1.5 kB of <what>..." ("about ", "fixed-format"), or
// none when `out` has no such line.
inline std::optional<AnnouncedSize> announced_size(const std::string& out, const std::string& lead,
                                                   const std::string& what) {
    const std::string marker = "Output: " + lead;
    for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        const std::string rest = out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
        std::size_t end = 0;
        const double value = std::stod(rest, &end);
        const std::size_t unit_end = rest.find(' ', end + 1);
        if (unit_end == std::string::npos || rest.compare(unit_end + 1, 3 + what.size(), "of " + what) != 0)
            continue;
        const std::string unit = rest.substr(end + 1, unit_end - end - 1);
        const double scale = unit == "kB"   ? 1e3
                             : unit == "MB" ? 1e6
                             : unit == "GB" ? 1e9
                             : unit == "TB" ? 1e12
                                            : 1.0;
        // Bytes print whole, the larger units to a tenth.
        return AnnouncedSize{value * scale, scale == 1.0 ? 0.5 : 0.05 * scale};
    }
    return std::nullopt;
}

}  // namespace tarven::testing

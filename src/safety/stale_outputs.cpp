#include "safety/stale_outputs.hpp"

#include <algorithm>
#include <system_error>

#include "common/stop.hpp"
#include "output/partial_file.hpp"
#include "output/write_data.hpp"

namespace tarven {

std::vector<std::string> stale_outputs(const std::filesystem::path& dir, const Configuration& config,
                                       const OutputFormats& formats) {
    const std::vector<std::string> written = OutputWriter::file_names(config, formats);
    // Every output file any run may write, whatever its configuration and formats.
    Configuration every = config;
    for (int k = 1; k <= 4; ++k) every.l_files(k) = true;
    std::vector<std::string> candidates = OutputWriter::file_names(every, {true, true, true});
    std::vector<std::string> names;
    for (const std::string& name : candidates) {
        if (std::find(written.begin(), written.end(), name) == written.end()) names.push_back(name);
        names.push_back(name + partial_suffix);  // an interrupted run's, which this run does not continue
    }
    std::vector<std::string> stale;
    for (const std::string& name : names) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / name, ignored)))
            stale.push_back(name);
    }
    return stale;
}

std::vector<std::string> remove_stale_outputs(const std::filesystem::path& dir, const Configuration& config,
                                              const OutputFormats& formats) {
    std::vector<std::string> removed;
    for (const std::string& name : stale_outputs(dir, config, formats)) {
        std::error_code failed;
        std::filesystem::remove(dir / name, failed);
        if (failed)
            stop_with_diagnostic("cannot remove " + (dir / name).string() +
                                 ", left from an earlier run: " + failed.message());
        removed.push_back(name);
    }
    return removed;
}

}  // namespace tarven

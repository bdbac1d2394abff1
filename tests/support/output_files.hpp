#pragma once
// The files of an output directory by name, for comparing two runs of one deck: the manifest
// without the lines that name the deck directory and the options (the threads), which differ
// between runs that should agree, and without its digest of them.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.hpp"

namespace tarven::testing {

enum class ConsoleLog { compared, left_out };

inline std::vector<std::pair<std::string, std::string>> comparable_output_files(
    const std::filesystem::path& output_dir, ConsoleLog console_log) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(output_dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "console.log" && console_log == ConsoleLog::left_out) continue;
        if (name != "manifest.json") {
            files.emplace_back(name, read_text(entry.path()));
            continue;
        }
        std::string kept;
        for (const std::string& line : read_lines(entry.path())) {
            if (line.find("\"deck_directory\": ") == std::string::npos &&
                line.find("\"options\": ") == std::string::npos &&
                line.find("\"content_sha256\": ") == std::string::npos)
                kept += line + "\n";
        }
        files.emplace_back(name, kept);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace tarven::testing

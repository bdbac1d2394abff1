/*
 * Decides from a file's type and size, without opening it, whether it should be refused, and words
 * the reason.
 */
#include "common/input_file.hpp"

namespace tarven {

std::optional<std::string> input_file_refusal(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                              const std::string& kind) {
    std::error_code unknown;
    // The error_code overload reports failure in the status instead of throwing; symbolic links
    // are followed.
    const std::filesystem::file_status status = std::filesystem::status(file, unknown);
    if (!std::filesystem::exists(status)) return std::nullopt;
    if (std::filesystem::is_directory(status)) return "it is a directory";
    if (!std::filesystem::is_regular_file(status))
        return "it is not a regular file (a device, a FIFO or a socket)";
    const std::uintmax_t bytes = std::filesystem::file_size(file, unknown);
    // A size that cannot be read causes no refusal, and a file of exactly max_bytes passes.
    if (!unknown && bytes > max_bytes) {
        return "it holds " + std::to_string(bytes) + " bytes, more than the " +
               std::to_string(max_bytes / (1024 * 1024)) + " MiB " + kind + " may have";
    }
    return std::nullopt;
}

}  // namespace tarven

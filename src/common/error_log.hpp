#pragma once
#include <filesystem>
#include <string_view>

namespace tarven {

// The fixed message line of an error code, or an empty view for a code without one.
std::string_view error_message(int code);

// Writes the message line of `code` as the only line of error_messages.output in
// `output_dir`. A code without a message leaves an existing file as it was.
void write_error(int code, const std::filesystem::path& output_dir);

}  // namespace tarven

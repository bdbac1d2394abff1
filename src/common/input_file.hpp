#pragma once
// The checks before an input file is read whole or line by line: only a regular file of a
// bounded size, so that no path given by mistake (a device, a FIFO, a huge file) can hang the
// reader or exhaust the memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarven {

// Why `file` is not read: "it is a directory", "it is not a regular file (a device, a FIFO or a
// socket)" or "it holds N bytes, more than the M MiB <kind> may have" (kind: "a deck file").
// None when it may be read, or when it does not exist (opening it then says so).
std::optional<std::string> input_file_refusal(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                              const std::string& kind);

}  // namespace tarven

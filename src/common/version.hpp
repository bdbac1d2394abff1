#pragma once
// The version of the program, as --version prints it and the manifest records it.
namespace tarven {
inline constexpr const char* program_version = "1.5";
}  // namespace tarven

#pragma once
// A manifest as a run in another state would have written it: read, changed and written again by
// the program's own writer, so that it carries the digest of what it now says.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "safety/manifest.hpp"

namespace tarven::testing {

template <class Change>
void rewrite_manifest(const std::filesystem::path& output_dir, const Change& change) {
    std::string why;
    std::optional<RunManifest> m = read_manifest(output_dir, why);
    ASSERT_TRUE(m.has_value()) << why;
    change(*m);
    ASSERT_TRUE(write_manifest(output_dir, *m));
}

}  // namespace tarven::testing

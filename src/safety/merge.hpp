#pragma once
// tarven merge: joins the output directories of the shards of a sweep into the files a single
// run of the whole sweep writes.
#include <filesystem>
#include <ostream>
#include <vector>

namespace tarven {

// Joins the shards in `dirs` into `output`. Returns the exit status: 0 merged, 1 refused (a
// shard missing, failed, damaged or foreign; the output directory unusable), with the reason on
// `diagnostics`.
int merge_shards(const std::vector<std::filesystem::path>& dirs, const std::filesystem::path& output,
                 std::ostream& out, std::ostream& diagnostics);

}  // namespace tarven

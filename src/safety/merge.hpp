#pragma once
// tarven merge: joins the output directories of the shards of a sweep into the files a single
// run of the whole sweep writes.
#include <ostream>
#include <string>
#include <vector>

namespace tarven {

// `arguments` follow "merge": the shard directories and --output DIR. Returns the exit
// status: 0 merged, 1 refused (a shard missing, failed, damaged or foreign; the output
// directory unusable), 2 the arguments are not understood.
int merge_shards(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& diagnostics);

}  // namespace tarven

#pragma once
// results.nc: the cube of a run as a netCDF-4 file with CF-1.8 attributes, written through the
// netCDF C library under the temporary name results.nc.partial and renamed when the run ends.
// The combinations go in a family at a time (a chunk each, compressed), so the file needs no
// more memory than one family whatever the size of the sweep. A value that does not exist is
// the declared _FillValue. The file holds no time stamp: one deck gives the same bytes each run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "output/result_cube.hpp"

namespace tarven {

class NetcdfFile : public CubeSink {
public:
    explicit NetcdfFile(std::filesystem::path output_dir) : output_dir_(std::move(output_dir)) {}
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;
    ~NetcdfFile() override;

    void begin(const CubeLayout& layout) override;
    void add(const CubeEntry& entry) override;
    // Writes what is held, closes the file and renames it into place; the system's reason when
    // the rename fails (empty: in place), the file then complete under its temporary name.
    std::string finish();
    // Writes what is held and closes the file under its temporary name.
    void keep_partial();

    bool is_open() const { return ncid_ >= 0; }
    std::filesystem::path partial_path() const;
    std::filesystem::path final_path() const { return output_dir_ / results_nc; }
    // The file's bytes and SHA-256 once closed (zero and empty before).
    std::uint64_t size() const { return size_; }
    const std::string& digest() const { return digest_; }
    bool published() const { return published_; }

    // The bytes the file of `layout` takes at most, uncompressed, with its fixed overhead.
    static long long estimated_bytes(const CubeLayout& layout);

private:
    void write_held();
    void close_file();
    [[noreturn]] void fail(const std::string& what, int status);

    std::filesystem::path output_dir_;
    const CubeLayout* layout_ = nullptr;
    int ncid_ = -1;
    std::vector<int> variable_ids_;
    std::vector<CubeEntry> held_;  // the combinations of the family in hand
    std::size_t family_size_ = 1;
    std::uint64_t size_ = 0;
    std::string digest_;
    bool published_ = false;
};

}  // namespace tarven

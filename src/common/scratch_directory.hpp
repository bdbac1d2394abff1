#pragma once
// A scratch directory of this process alone under the temporary directory (mkdtemp, so no other
// user can have made or linked it beforehand), removed with everything in it with the object.
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarven {

class ScratchDirectory {
public:
    // `prefix` begins its name ("tarven_deck_"); a failure is a std::runtime_error.
    explicit ScratchDirectory(const std::string& prefix) {
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        std::string pattern = (temp / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch directory under " + temp.string() + ": " +
                                     std::strerror(errno));
        }
        dir_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace tarven

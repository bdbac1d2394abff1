// libFuzzer target: the deck readers, the value checks and the preparation of the first
// combination, on a copy of an example deck one of whose files is replaced by the input.
// The first byte of an input chooses the file (by its place in the deck's sorted file list);
// the rest is its content. Stops are the program's normal answer; only a crash, a hang or a
// sanitizer report is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "run/run.hpp"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path root, deck;
    std::vector<std::string> names;     // the deck's files, sorted
    std::vector<std::string> contents;  // their original contents
};

Scratch make_scratch() {
    Scratch s;
    s.root = fs::temp_directory_path() / ("tarven_fuzz_" + std::to_string(getpid()));
    s.deck = s.root / "deck";
    fs::remove_all(s.root);
    fs::create_directories(s.deck);
    fs::create_directories(s.root / "output_dir");
    for (const auto& entry : fs::directory_iterator(TARVEN_FUZZ_DECK))
        s.names.push_back(entry.path().filename());
    std::sort(s.names.begin(), s.names.end());
    for (const std::string& name : s.names) {
        std::ifstream in(fs::path(TARVEN_FUZZ_DECK) / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        s.contents.push_back(text.str());
        std::ofstream(s.deck / name, std::ios::binary) << s.contents.back();
    }
    return s;
}

void write(const fs::path& file, const char* data, std::size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch = make_scratch();
    if (size == 0 || scratch.names.empty()) return 0;
    const std::size_t chosen = data[0] % scratch.names.size();
    const fs::path file = scratch.deck / scratch.names[chosen];
    write(file, reinterpret_cast<const char*>(data + 1), size - 1);

    std::ostringstream console_text, diagnostics;
    tarven::Console console(console_text);
    tarven::RunOptions options;
    options.paths = {scratch.deck, scratch.root / "output_dir"};
    tarven::prepare_first_cycle(options, console, diagnostics);

    const std::string& original = scratch.contents[chosen];
    write(file, original.data(), original.size());
    return 0;
}

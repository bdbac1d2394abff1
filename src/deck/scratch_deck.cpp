#include "deck/scratch_deck.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "deck/deck_error.hpp"

namespace tarven {

namespace {

ScratchDirectory scratch_directory(const char* prefix) {
    try {
        return ScratchDirectory(prefix);
    } catch (const std::runtime_error& e) {
        throw DeckError(e.what());
    }
}

}  // namespace

ScratchDeck::ScratchDeck(const std::map<std::string, std::string>& files)
    : scratch_(scratch_directory("tarven_deck_")) {
    for (const auto& [name, content] : files) {
        std::ofstream out(dir() / name, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out) throw DeckError("cannot write the scratch copy " + (dir() / name).string());
    }
}

ScratchDeck::ScratchDeck(const std::filesystem::path& deck) : scratch_(scratch_directory("tarven_check_")) {
    for (const auto& entry : std::filesystem::directory_iterator(deck)) {
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir() / entry.path().filename());
    }
}

std::string ScratchDeck::named(std::string text) const {
    const std::string path = dir().string();
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
        text.replace(at, path.size(), "the edited deck");
    }
    return text;
}

void ScratchDeck::repair(const FieldSpot& spot) const {
    std::ifstream in(dir() / spot.file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::size_t at = 0;
    for (int n = 1; n < spot.line && at != std::string::npos; ++n) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const auto width = static_cast<std::size_t>(spot.last - spot.first + 1);
    std::string kept;
    bool point = false;
    for (std::size_t c = 0; c < width; ++c) {
        const std::size_t i = at + static_cast<std::size_t>(spot.first - 1) + c;
        const char ch = i < end ? text[i] : ' ';
        if (ch >= '0' && ch <= '9') kept += ch;
        if (ch == '.' && !point) {
            kept += ch;
            point = true;
        }
        if (ch == '-' && kept.empty()) kept += ch;
    }
    if (kept == "-" || kept == "." || kept == "-.") kept.clear();
    const std::string field = std::string(width - kept.size(), ' ') + kept;
    for (std::size_t c = 0; c < width; ++c) {
        const std::size_t i = at + static_cast<std::size_t>(spot.first - 1) + c;
        if (i < end) text[i] = field[c];
    }
    std::ofstream(dir() / spot.file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace tarven

// Thousands of decks, each one seeded mutation away from a small deck (digits, signs, blanks,
// text, special numbers, binary bytes, truncated, emptied or shuffled lines), some with something
// of their own in the output directory where the run writes, checked (--check) and run through
// the binary. None may crash, hang or trip a sanitizer; a run that ends with 0 has no error line,
// no error file and no value that is not finite, and writes the size --check announced; every
// other end comes with a message. --check and the run agree: a deck --check passes runs, and one
// it refuses does not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "common/worker_pool.hpp"
#include "input/deck_file.hpp"
#include "output/output_files.hpp"
#include "support/check_report.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;

constexpr int mutated_deck_count = 3000;
constexpr unsigned base_seed = 20261224;

// Small decks whose quantities are single values, so that no mutation makes a long sweep.
Deck base_deck(int n) {
    Deck deck = Deck::bare_soil();
    if (n == 1) deck.with_constituent(1);
    if (n == 2) deck.with_constituent(1).with_constituent(2).with_constituent(8);
    return deck;
}

std::vector<std::size_t> line_starts(const std::string& text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size()) starts.push_back(i + 1);
    }
    return starts;
}

// The numbers of a line as [first, last] column pairs (0-based), left to right.
std::vector<std::pair<std::size_t, std::size_t>> numbers_of_line(const std::string& text, std::size_t begin,
                                                                 std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == ' ') continue;
        std::size_t last = i;
        while (last + 1 < end && text[last + 1] != ' ') ++last;
        if ((text[i] >= '0' && text[i] <= '9') || text[i] == '.') found.emplace_back(i, last);
        i = last;
    }
    return found;
}

// The START and STOP of a quantity line of `text` both replaced by one extreme exponent,
// right-aligned in their fields: values a field can hold but far beyond any stand.
std::string extreme_exponent(std::string& text, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    static const char* extreme[] = {"1E20", "3E38", "1E30", "3E36", "1E-30", "1E15"};
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // quantity lines: four numbers
    const auto starts = line_starts(text);
    for (std::size_t n = 0; n < starts.size(); ++n) {
        const std::size_t end = n + 1 < starts.size() ? starts[n + 1] - 1 : text.size();
        if (numbers_of_line(text, starts[n], end).size() == 4) lines.emplace_back(starts[n], end);
    }
    if (lines.empty()) return "no quantity line";
    const auto [begin, end] = lines[pick(lines.size())];
    const std::string value = extreme[pick(std::size(extreme))];
    const auto fields = numbers_of_line(text, begin, end);
    for (std::size_t f = 0; f < 2; ++f) {
        const auto [first, last] = fields[f];
        const std::size_t width = last - first + 1;
        if (value.size() <= width) text.replace(first, width, std::string(width - value.size(), ' ') + value);
    }
    return "extreme " + value + " at " + std::to_string(begin);
}

// One mutation of `text`, chosen and placed by `rng`; returns what it did.
std::string mutate(std::string& text, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::vector<std::size_t> digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') digits.push_back(i);
    }
    const int kind = static_cast<int>(pick(10));
    if (text.empty() || (digits.empty() && kind <= 4)) {
        text = "1";
        return "replaced by 1";
    }
    switch (kind) {
        case 0: {  // a digit changed
            const std::size_t at = digits[pick(digits.size())];
            text[at] = static_cast<char>('0' + pick(10));
            return "digit at " + std::to_string(at);
        }
        case 1: {  // a sign before a number
            const std::size_t at = digits[pick(digits.size())];
            if (at > 0) text[at - 1] = '-';
            return "sign at " + std::to_string(at);
        }
        case 2: {  // a blank
            const std::size_t at = pick(text.size());
            if (text[at] != '\n') text[at] = ' ';
            return "blank at " + std::to_string(at);
        }
        case 3: {  // text in a number
            const std::size_t at = digits[pick(digits.size())];
            text.replace(at, std::min<std::size_t>(3, text.size() - at), "abc");
            return "text at " + std::to_string(at);
        }
        case 4: {  // a special number in place of a number, right-aligned in its width
            static const char* special[] = {"NaN", "Inf", "9E99", "1E-45", "-1E38", "1E38", "-0", "1E9"};
            const std::size_t at = digits[pick(digits.size())];
            std::size_t first = at, last = at;
            while (first > 0 && text[first - 1] != ' ' && text[first - 1] != '\n') --first;
            while (last + 1 < text.size() && text[last + 1] != ' ' && text[last + 1] != '\n') ++last;
            std::string value = special[pick(std::size(special))];
            const std::size_t width = last - first + 1;
            if (value.size() < width) value.insert(0, width - value.size(), ' ');
            text.replace(first, width, value);
            return "special " + value + " at " + std::to_string(first);
        }
        case 5: {  // binary bytes
            const std::size_t at = pick(text.size());
            const std::size_t n = std::min<std::size_t>(1 + pick(4), text.size() - at);
            for (std::size_t i = 0; i < n; ++i) text[at + i] = static_cast<char>(pick(256));
            return "bytes at " + std::to_string(at);
        }
        case 6: {  // truncated after a line
            const auto starts = line_starts(text);
            text.resize(starts[pick(starts.size())]);
            return "truncated";
        }
        case 7: text.clear(); return "emptied";
        case 8: {  // a line removed
            const auto starts = line_starts(text);
            const std::size_t n = pick(starts.size());
            const std::size_t end = n + 1 < starts.size() ? starts[n + 1] : text.size();
            text.erase(starts[n], end - starts[n]);
            return "line " + std::to_string(n + 1) + " removed";
        }
        default: {  // a line repeated
            const auto starts = line_starts(text);
            const std::size_t n = pick(starts.size());
            const std::size_t end = n + 1 < starts.size() ? starts[n + 1] : text.size();
            text.insert(starts[n], text.substr(starts[n], end - starts[n]));
            return "line " + std::to_string(n + 1) + " repeated";
        }
    }
}

// Something in the output directory where the run writes, or would find an earlier run's file.
struct Obstacle {
    const char* name;
    enum class Kind { directory, fifo, link, file } kind;
};

const Obstacle obstacles[] = {
    {"console.log", Obstacle::Kind::directory},
    {"results.csv.partial", Obstacle::Kind::directory},
    {"forest_sigma_like.out", Obstacle::Kind::directory},
    {"manifest.json", Obstacle::Kind::directory},
    {"error_messages.output", Obstacle::Kind::directory},
    {"results.nc", Obstacle::Kind::directory},  // a name the run does not write: it stays
    {"console.log", Obstacle::Kind::fifo},
    {"tarven2.data.partial", Obstacle::Kind::fifo},
    {"error_messages.output", Obstacle::Kind::fifo},
    {"console.log", Obstacle::Kind::link},
    {"layers.csv.partial", Obstacle::Kind::link},
    {"error_messages.output", Obstacle::Kind::link},
    {"forest_trans.out.partial", Obstacle::Kind::file},  // an earlier run's, which the run removes
};

// Puts `o` into `output_dir`; a link points to `outside`, which must stay as it is.
void place(const Obstacle& o, const std::filesystem::path& output_dir, const std::filesystem::path& outside) {
    const auto path = output_dir / o.name;
    switch (o.kind) {
        case Obstacle::Kind::directory: std::filesystem::create_directory(path); break;
        case Obstacle::Kind::fifo: ::mkfifo(path.c_str(), 0600); break;
        case Obstacle::Kind::link: std::filesystem::create_symlink(outside, path); break;
        case Obstacle::Kind::file: std::ofstream(path) << "left\n"; break;
    }
}

// What is wrong with the sizes --check announced (`check_out`) for the files of `output_dir`:
// the fixed-format files counted exactly, the CSV files within 5 %.
std::string size_fault(const std::string& check_out, const std::filesystem::path& output_dir) {
    double fixed = 0, csv = 0;
    for (const auto& entry : std::filesystem::directory_iterator(output_dir)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) continue;
        const auto bytes = static_cast<double>(entry.file_size());
        if (name.ends_with(".out") || name == "tarven2.data") fixed += bytes;
        if (name == "results.csv" || name == "layers.csv") csv += bytes;
    }
    const struct {
        const char* what;
        double written, share;
    } parts[] = {{"fixed-format", fixed, 0.001}, {"CSV", csv, 0.05}};
    for (const auto& p : parts) {
        const auto size = testing::announced_size(check_out, "about ", p.what);
        if (!size) return std::string("--check announced no ") + p.what + " size";
        if (std::abs(size->bytes - p.written) > p.share * p.written + size->rounding)
            return std::string("--check announced ") + std::to_string(size->bytes) + " bytes of " + p.what +
                   " output, the run wrote " + std::to_string(p.written);
    }
    return {};
}

// A stop names itself on standard error, in the error file, or in the last console line,
// which is then none of the lines of a normal run (the banner, "I = n", "calling ...", the
// orientation rows).
bool has_message(const testing::BinaryRun& run, const std::filesystem::path& error_file) {
    if (!run.err.empty() || std::filesystem::exists(error_file)) return true;
    std::string last = run.out;
    while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.pop_back();
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    if (last.empty()) return false;
    const bool banner = last.size() == 65 && last.rfind(" *", 0) == 0 && last.back() == '*';
    return !banner && last.rfind("I = ", 0) != 0 && last.rfind("calling ", 0) != 0 &&
           last.rfind(" thetac, pdf", 0) != 0;
}

// What is wrong with the run of one mutated deck, or empty.
std::string fault_of(int n) {
    std::mt19937 rng(base_seed + static_cast<unsigned>(n));
    const auto root = testing::scratch_dir("Mutated_" + std::to_string(n));
    const auto deck_dir = base_deck(static_cast<int>(rng() % 3)).write(root);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(deck_dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // One deck in four gets an extreme exponent in a field of a crown constituent, the trunks, the
    // ground or the radar, where the models' products can overflow single precision; the others a
    // mutation of any file.
    std::vector<std::filesystem::path> extreme_files;
    for (const auto& f : files) {
        const std::string name = f.filename().string();
        if (name == "leaf.input" || name.starts_with("branch_") || name == "ground.input" ||
            name == "sensor.input" || name == "trunk_and_gross_canopy.input")
            extreme_files.push_back(f);
    }
    const bool extreme = !extreme_files.empty() && rng() % 4 == 0;
    const auto& file = extreme ? extreme_files[rng() % extreme_files.size()] : files[rng() % files.size()];
    std::string text = testing::read_text(file);
    const std::string what =
        file.filename().string() + ": " + (extreme ? extreme_exponent(text, rng) : mutate(text, rng));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    // One deck in eight finds something of its own in the output directory (drawn apart, so that
    // the decks are those of the seeds whatever is drawn here).
    const auto output_dir = root / "output_dir";
    const auto outside = root / "outside.txt";
    std::ofstream(outside) << "not the run's\n";
    std::mt19937 obstacle_rng(base_seed ^ (0x9e3779b9u * static_cast<unsigned>(n + 1)));
    std::string obstacle;
    if (obstacle_rng() % 8 == 0) {
        const Obstacle& o = obstacles[obstacle_rng() % std::size(obstacles)];
        place(o, output_dir, outside);
        obstacle = std::string(", output_dir/") + o.name + " a " +
                   (o.kind == Obstacle::Kind::directory ? "directory"
                    : o.kind == Obstacle::Kind::fifo    ? "FIFO"
                    : o.kind == Obstacle::Kind::link    ? "link"
                                                        : "file");
    }

    const std::string environment =
        "ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=87 TARVEN_THREADS=1 timeout -k 5 60";
    const auto check = testing::run_tarven(deck_dir, environment, "--check");
    // --verbose: the whole console text on standard output, whose last line has_message reads.
    const auto run = testing::run_tarven(deck_dir, environment, "--verbose");
    const auto error_file = output_dir / "error_messages.output";
    std::string fault;
    if (run.status == 124 || check.status == 124) {
        fault = run.status == 124 ? "hang" : "--check hangs";
    } else if (run.status != 0 && run.status != 1) {
        fault = "exit status " + std::to_string(run.status);
    } else if (check.status != 0 && check.status != 1) {
        fault = "--check exit status " + std::to_string(check.status);
    } else if (check.status == 0 && run.status != 0) {
        fault = "--check passed the deck, the run stopped: " + run.err;
    } else if (check.status != 0 && run.status == 0) {
        fault = "--check refused the deck, the run completed: " + check.err;
    } else if (run.status == 0) {
        if (!testing::without_notices(run.err).empty()) fault = "exit 0 with an error: " + run.err;
        if (std::filesystem::exists(error_file)) fault = "exit 0 with an error file";
        for (const OutputFile& out : output_files) {
            const std::string data = testing::read_text(output_dir / out.name);
            if (data.find("nan") != std::string::npos || data.find("inf") != std::string::npos) {
                fault = std::string(out.name) + " holds a value that is not finite";
            }
        }
        if (fault.empty()) fault = size_fault(check.out, output_dir);
    } else if (!has_message(run, error_file)) {
        fault = "exit 1 without a message";
    } else if (run.err.find("fault of the program") != std::string::npos) {
        fault = "an input stop blamed on the program: " + run.err;
    }
    if (fault.empty() && testing::read_text(outside) != "not the run's\n") fault = "written through a link";
    if (fault.empty()) {
        std::filesystem::remove_all(root);
        return fault;
    }
    return "deck " + std::to_string(n) + " (" + what + obstacle + "): " + fault;
}

TEST(MutatedDecks, EveryRunEndsCleanlyWithAMessageForEveryStop) {
    std::atomic<int> next{0};
    std::mutex found_mutex;
    std::vector<std::string> found;
    // As many runs side by side as the test may use CPUs, so that none waits long for one.
    const int workers = std::max(2, usable_cpus());
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int n = next++; n < mutated_deck_count; n = next++) {
                std::string fault = fault_of(n);
                if (fault.empty()) continue;
                const std::lock_guard<std::mutex> lock(found_mutex);
                found.push_back(std::move(fault));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    std::sort(found.begin(), found.end());
    for (std::size_t i = 0; i < std::min<std::size_t>(found.size(), 20); ++i) ADD_FAILURE() << found[i];
    EXPECT_EQ(found.size(), 0u);
}

// The faults at the edges of a run, each with the class of its outcome: an input file that is no
// regular file, too large or with lines too long or ending in CR alone is refused naming it; a
// closed standard output leaves a complete run; inputs whose products overflow a stage stop as
// an input problem.
struct EdgeCase {
    const char* name;
    std::function<void(const std::filesystem::path& deck)> spoil;
    const char* redirections;  // of the run's standard streams, by the shell
    int status;
    const char* message;  // on standard error
};

void replace_leaf_file(const std::filesystem::path& deck,
                       const std::function<void(const std::filesystem::path&)>& make) {
    std::filesystem::remove(deck / "leaf.input");
    make(deck / "leaf.input");
}

const EdgeCase edge_cases[] = {
    {"a device",
     [](const auto& deck) {
         replace_leaf_file(deck, [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); });
     },
     "", 1, "cannot read input file leaf.input in "},
    {"a FIFO",
     [](const auto& deck) { replace_leaf_file(deck, [](const auto& f) { mkfifo(f.c_str(), 0600); }); }, "", 1,
     ": it is not a regular file (a device, a FIFO or a socket)"},
    {"a directory",
     [](const auto& deck) {
         replace_leaf_file(deck, [](const auto& f) { std::filesystem::create_directory(f); });
     },
     "", 1, ": it is a directory"},
    {"a huge file", [](const auto& deck) { std::filesystem::resize_file(deck / "leaf.input", 3ull << 30); },
     "", 1, " bytes, more than the 16 MiB a deck file may have"},
    {"a line too long",
     [](const auto& deck) {
         std::ofstream(deck / "leaf.input", std::ios::app)
             << std::string(max_deck_line_chars + 1, '9') << "\n";
     },
     "", 1, "characters, more than the 4096 a deck line may have"},
    {"CR line ends",
     [](const auto& deck) {
         std::string text = testing::read_text(deck / "leaf.input");
         std::replace(text.begin(), text.end(), '\n', '\r');
         std::ofstream(deck / "leaf.input", std::ios::binary | std::ios::trunc) << text;
     },
     "", 1, "leaf.input: its lines end in a carriage return alone (CR)"},
    {"a closed standard output", [](const auto&) {}, ">&-", 0, ""},
    {"extreme exponents in crown fields",
     [](const auto& deck) {
         std::string text = testing::read_text(deck / "leaf.input");
         const auto put = [&](int line, int first, const std::string& field) {
             std::size_t at = 0;
             for (int n = 1; n < line; ++n) at = text.find('\n', at) + 1;
             text.replace(at + static_cast<std::size_t>(first - 1), field.size(), field);
         };
         put(35, 18, "  1E10"), put(35, 43, "  1E10"), put(42, 18, "   3E38"), put(42, 43, "   3E38");
         std::ofstream(deck / "leaf.input", std::ios::binary | std::ios::trunc) << text;
     },
     "", 1, "make the crown extinction overflow single precision"},
};

TEST(MutatedDecks, FaultsAtTheEdgesOfARunEndAsTheirClassSays) {
    for (const EdgeCase& c : edge_cases) {
        SCOPED_TRACE(c.name);
        const auto root = testing::scratch_dir(std::string("MutatedDecks_edge_") + c.name);
        const auto deck = testing::example_deck(root, "forest_stand", {});
        c.spoil(deck);
        const std::string command = "cd '" + deck.string() +
                                    "' && timeout 60 '" TARVEN_BINARY
                                    "' --quiet --formats fixed 2> ../stderr " +
                                    c.redirections + "; echo \\$? > ../status";
        ASSERT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);
        EXPECT_EQ(testing::read_text(root / "status"), std::to_string(c.status) + "\n");
        const std::string err = testing::read_text(root / "stderr");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find("fault of the program"), std::string::npos) << err;
        const std::string manifest = testing::read_text(root / "output_dir" / "manifest.json");
        if (c.status == 0) {
            EXPECT_NE(manifest.find("\"status\": \"complete\""), std::string::npos) << manifest;
        } else {
            EXPECT_EQ(manifest.find("\"status\": \"complete\""), std::string::npos) << manifest;
        }
    }
}

}  // namespace
}  // namespace tarven

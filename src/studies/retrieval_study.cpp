/*
 * Turns measured sigma0 into one retrieval per observation. The table is read first because
 * parsing the observations needs it; each observation is then looked up, optionally refined, and
 * the results are written together at the end, so an exception in an earlier step leaves no result
 * files from this call.
 */
#include "studies/retrieval_study.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/input_file.hpp"
#include "common/scratch_directory.hpp"
#include "output/retrieval_files.hpp"
#include "studies/refine.hpp"

namespace tarven {

namespace {

// The largest observation file read: far beyond a campaign's measurements (a million lines).
constexpr std::uintmax_t max_observation_file_bytes = 256 * 1024 * 1024;

}  // namespace

std::vector<Retrieval> retrieve_into(const std::string& table_path, const std::string& observed_text,
                                     const std::string& source, double noise_db, const std::string& output,
                                     const std::string& refine_deck, int threads) {
    // Tested before the table is read, so a mistyped directory is reported at once and not after
    // the whole retrieval.
    if (!std::filesystem::is_directory(output)) {
        throw std::runtime_error("the output directory " + output + " does not exist; create it first");
    }
    const LookupTable table = read_lookup_table(table_path);
    std::vector<Retrieval> retrievals;
    const std::vector<Observation> observations = read_observations(observed_text, source, table, noise_db);
    for (const Observation& o : observations) retrievals.push_back(retrieve(table, o));
    if (!refine_deck.empty()) {
        const ScratchDirectory scratch("tarven_refine_");
        // The index pairs observations[k] with retrievals[k], which were filled in the same order.
        // Each observation gets its own numbered directory, so its runs do not mix with another's.
        for (std::size_t k = 0; k < observations.size(); ++k) {
            const std::filesystem::path runs = scratch.dir() / std::to_string(k);
            std::filesystem::create_directories(runs);
            retrievals[k].refined = refine(table, observations[k], retrievals[k], refine_deck, runs, threads);
        }
    }
    write_retrieval_files(retrievals, output);
    return retrievals;
}

std::string read_observation_file(const std::string& path) {
    // The refusal test comes before the open, because opening a FIFO could block.
    if (const auto why = input_file_refusal(path, max_observation_file_bytes, "an observation file")) {
        throw std::runtime_error("cannot read " + path + ": " + *why);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tarven

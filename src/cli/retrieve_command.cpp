// tarven retrieve --table DIR_OR_NC --observed FILE [--output DIR] [--noise-db X] [--refine DECK]
// [--threads N]
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "cli/arguments.hpp"
#include "cli/subcommands.hpp"
#include "common/worker_pool.hpp"
#include "studies/retrieval_study.hpp"

namespace tarven {

namespace {

// An empty table or observed means the option was not given, which retrieve_command refuses once
// all options are taken. The other fields start at the values that hold when their options are
// absent.
struct RetrieveOptions {
    std::string table, observed, output = ".", refine_deck;
    double noise_db = 0.5;
    int threads = 0;
};

// The value of one option, into `options`; empty, or what is wrong with it.
std::string take_option(const GivenOption& o, RetrieveOptions& options) {
    const std::string& value = o.value;
    if (o.name == "--table") {
        options.table = value;
    } else if (o.name == "--observed") {
        options.observed = value;
    } else if (o.name == "--output") {
        options.output = value;
    } else if (o.name == "--refine") {
        options.refine_deck = value;
    } else if (o.name == "--noise-db") {
        char* end = nullptr;
        const double db = std::strtod(value.c_str(), &end);
        // The empty text needs its own test, since strtod then leaves end on the terminator just
        // as after a full number. A text such as 0.5dB stops at the d and is refused. Writing !(db
        // > 0.0) instead of db <= 0.0 also catches NaN, which fails every comparison, and isfinite
        // catches inf and overflowing numbers such as 1e999.
        if (value.empty() || *end != '\0' || !(db > 0.0) || !std::isfinite(db))
            return "--noise-db " + value + ": the uncertainty must be a number of dB above 0";
        options.noise_db = db;
    } else if (o.name == "--threads") {
        // The word 0 is taken before parse_thread_count sees it and gives the same value as the
        // default in RetrieveOptions, so --threads 0 acts like leaving the option out.
        const std::optional<int> n = value == "0" ? std::optional<int>(0) : parse_thread_count(value);
        if (!n) return thread_count_refusal("--threads ", value);
        options.threads = *n;
    }
    return {};
}

}  // namespace

std::string retrieve_usage() {
    return "usage: tarven retrieve --table DIR_OR_NC --observed FILE [--output DIR] [--noise-db X]\n"
           "                       [--refine DECK] [--threads N]\n"
           "  --table      a sweep's results.nc, or the output directory that holds it\n"
           "  --observed   the measurements, CSV: observation, sigma0_<pol>_db, uncertainty_db,\n"
           "               and a column per table dimension they fix (look_angle, frequency)\n"
           "  --output     where retrieval.csv and retrieval.nc go (default: the current directory)\n"
           "  --noise-db   the uncertainty of a measurement without one (default 0.5 dB)\n"
           "  --refine     the deck the table was swept from: refine each answer by least squares\n"
           "               with the forward model, from the best table entry\n"
           "  --threads    threads of the refinement's runs (default: as a run)\n";
}

// Bad words are refused through refuse_words with exit 2 and the usage text; once the words are
// understood, a failure while reading or computing gives exit 1 and only its message.
int retrieve_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics) {
    constexpr OptionRule rules[] = {{"--table", true},    {"--observed", true}, {"--output", true},
                                    {"--noise-db", true}, {"--refine", true},   {"--threads", true}};
    Arguments arguments;
    std::string problem = read_arguments(words, rules, false, arguments);
    if (problem.empty() && arguments.help) {
        out << retrieve_usage();
        return 0;
    }
    RetrieveOptions options;
    // The loop stops at the first refused value so that a later good option cannot overwrite
    // problem with an empty text.
    for (const GivenOption& o : arguments.options) {
        if (!problem.empty()) break;
        problem = take_option(o, options);
    }
    // Testing for empty text covers both an option left out and one given with an empty value.
    if (problem.empty() && (options.table.empty() || options.observed.empty()))
        problem = "--table and --observed are needed";
    if (!problem.empty()) return refuse_words("retrieve", problem, retrieve_usage(), diagnostics);
    try {
        // The observation file is read as an argument of this call, inside the try, so an
        // exception from reading it is reported in the same way as one from the retrieval.
        const std::vector<Retrieval> retrievals =
            retrieve_into(options.table, read_observation_file(options.observed), options.observed,
                          options.noise_db, options.output, options.refine_deck, options.threads);
        // Observations their data do not determine are counted for the summary but do not change
        // the exit status, which stays 0.
        const auto not_determined = std::count_if(retrievals.begin(), retrievals.end(),
                                                  [](const Retrieval& r) { return r.not_determined; });
        const std::filesystem::path dir(options.output);
        out << "tarven retrieve: " << retrievals.size()
            << (retrievals.size() == 1 ? " observation" : " observations") << ", " << not_determined
            << " not determined by their data; " << (dir / retrieval_csv).string() << " and "
            << (dir / retrieval_nc).string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        diagnostics << "tarven: retrieve: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace tarven

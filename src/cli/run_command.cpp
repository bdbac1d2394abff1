/*
 * Turns the words of a plain tarven call into a CommandLine and then acts on it: usage, version,
 * deck check or run. The words pass through read_arguments into a list of options, take_option
 * applies these one by one, and parse_command_line then tests the combinations that no single
 * option can judge. Nothing is printed while parsing; the first problem is kept as text in the
 * error field, and run_command turns it into exit status 2. Options are applied in list order onto
 * shared settings, so a later one can undo an earlier one.
 */
#include "cli/run_command.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <unistd.h>

#include "cli/arguments.hpp"
#include "cli/check_command.hpp"
#include "cli/subcommands.hpp"
#include "common/version.hpp"
#include "common/worker_pool.hpp"

namespace tarven {

namespace {

// The largest --cache-mb: 1 TiB, far beyond what a sweep remembers.
constexpr std::size_t max_cache_mb = std::size_t{1} << 20;

// The flag is true for the options whose value take_option reads, and the third entry is a short
// spelling. A new option needs a row here, a branch in take_option and a line in run_usage. Help
// has no row, because read_arguments reports it through Arguments::help.
constexpr OptionRule run_options[] = {
    {"--version", false, "-V"}, {"--check", false},   {"--quiet", false},  {"--no-csv", false},
    {"--netcdf", false},        {"--verbose", false}, {"--strict", false}, {"--force", false},
    {"--resume", false},        {"--formats", true},  {"--deck", true},    {"--output", true},
    {"--threads", true},        {"--cache-mb", true}, {"--shard", true},
};

// --formats LIST: a comma-separated subset of fixed, csv and netcdf, each at most once.
std::string parse_formats(const std::string& list, OutputFormats& formats) {
    const std::string refusal = "--formats " + list +
                                ": the formats must be a comma-separated list of fixed, csv "
                                "and netcdf, each at most once";
    // The choice is built apart from formats, starting with nothing chosen, so a refused list
    // leaves the caller's settings as they were.
    OutputFormats chosen{false, false, false};
    std::size_t begin = 0;
    for (;;) {
        // Without a further comma find returns npos, and min turns that into the end of the list.
        // For csv,netcdf the names are cut at 0 to 3 and 4 to 10.
        const std::size_t end = std::min(list.find(',', begin), list.size());
        const std::string name = list.substr(begin, end - begin);
        bool* format = name == "fixed"    ? &chosen.fixed
                       : name == "csv"    ? &chosen.csv
                       : name == "netcdf" ? &chosen.netcdf
                                          : nullptr;
        // This one test refuses unknown names, repeated names and empty ones. An empty list, a
        // doubled comma and a trailing comma all yield an empty name: csv, gives csv and then the
        // empty text at position 4.
        if (format == nullptr || *format) return refusal;
        *format = true;
        // Leaving only when end reaches the size, after the name was taken, is what lets a
        // trailing comma go round once more and be refused.
        if (end == list.size()) break;
        begin = end + 1;
    }
    formats = chosen;
    return {};
}

// The value of one option, into `c`; empty, or what is wrong with it.
std::string take_option(const GivenOption& o, CommandLine& c) {
    const std::string& value = o.value;
    if (o.name == "--version") {
        c.version = true;
    } else if (o.name == "--check") {
        c.check = true;
    } else if (o.name == "--quiet") {
        c.quiet = true;
    } else if (o.name == "--no-csv") {
        // This and --netcdf change one format, while --formats replaces all three, so order
        // counts: --netcdf --formats csv leaves csv alone, but --formats csv --netcdf gives both.
        c.run.formats.csv = false;
    } else if (o.name == "--netcdf") {
        c.run.formats.netcdf = true;
    } else if (o.name == "--formats") {
        return parse_formats(value, c.run.formats);
    } else if (o.name == "--verbose") {
        c.run.verbose = true;
    } else if (o.name == "--strict") {
        c.run.strict = true;
    } else if (o.name == "--force") {
        c.run.force = true;
    } else if (o.name == "--resume") {
        c.run.resume = true;
    } else if (o.name == "--deck") {
        if (value.empty()) return "--deck needs a directory";
        c.run.paths.deck_dir = value;
    } else if (o.name == "--output") {
        if (value.empty()) return "--output needs a directory";
        c.run.paths.output_dir = value;
    } else if (o.name == "--threads") {
        const std::optional<int> n = parse_thread_count(value);
        if (!n) return thread_count_refusal("--threads ", value);
        c.run.threads = *n;
    } else if (o.name == "--cache-mb") {
        std::size_t mb = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mb);
        // Since mb is unsigned, from_chars takes digits only, with no sign or leading space. The
        // error code covers empty text and numbers too large for size_t, the end test refuses a
        // rest such as the M of 256M, and the last test refuses 1048577, one above the limit. Zero
        // passes.
        if (ec != std::errc{} || end != value.data() + value.size() || mb > max_cache_mb) {
            return "--cache-mb " + value +
                   ": the memory of remembered stage results must be a whole number of MiB from 0 to " +
                   std::to_string(max_cache_mb);
        }
        c.run.cache_mb = mb;
    } else if (o.name == "--shard") {
        // The word slurm takes the shard from the environment instead of the text. The lookup is
        // passed in as a function, so shard_from_slurm can be given variables from elsewhere.
        return value == "slurm"
                   ? shard_from_slurm([](const char* name) { return std::getenv(name); }, c.run.shard)
                   : parse_shard(value, c.run.shard);
    }
    return {};
}

}  // namespace

// Reports every problem through the error field and does not print or exit. When that field is
// set, the other fields may be only partly filled and must not be used for a run.
CommandLine parse_command_line(const std::vector<std::string>& words) {
    CommandLine c;
    Arguments arguments;
    c.error = read_arguments(words, run_options, false, arguments);
    c.help = arguments.help;
    for (const GivenOption& o : arguments.options) {
        // The first problem ends the loop; without this, the next accepted option would clear it
        // by assigning an empty text.
        if (!c.error.empty()) break;
        c.error = take_option(o, c);
    }
    // results.nc is written in one pass over the whole sweep.
    if (c.error.empty() && c.run.formats.netcdf && c.run.shard.chosen()) {
        c.error =
            "--shard cannot write results.nc, which holds the whole sweep; shard with the fixed-format "
            "and CSV files and merge them";
    }
    // The combinations are tested after all options are applied, so --resume --netcdf and --netcdf
    // --resume are refused alike, and a later --formats csv can still take netcdf back out.
    if (c.error.empty() && c.run.formats.netcdf && c.run.resume) {
        c.error = "--resume cannot continue results.nc, which is written in one pass; run the sweep again";
    }
    // The --formats list cannot itself leave all three off, as it needs at least one valid name.
    // The case arises when --no-csv follows, as in --formats csv --no-csv.
    if (c.error.empty() && !c.run.formats.fixed && !c.run.formats.csv && !c.run.formats.netcdf) {
        c.error = "--no-csv leaves no output format: --formats chooses at least one of fixed, csv and netcdf";
    }
    return c;
}

// The upper limit for --threads is put in from max_threads, so the text follows that constant. The
// defaults for the formats and the cache are written out by hand and must be kept in step with
// RunOptions.
std::string run_usage() {
    return "usage: tarven [options]\n"
           "       tarven merge DIR... --output DIR\n"
           "       tarven retrieve --table DIR_OR_NC --observed FILE [--output DIR] [--noise-db X] [--refine "
           "DECK]\n"
           "       tarven sensitivity --deck DIR --output DIR --quantities KEY,... [--step KEY=H,...]\n"
           "                          [--threads N]   (sensitivity.csv: d sigma0_db / d quantity)\n"
           "\n"
           "Computes the radar backscatter of the forest stand described by the deck in the deck\n"
           "directory and writes the output files into the output directory. Without options it\n"
           "runs the deck in the current directory into ../output_dir.\n"
           "\n"
           "options:\n"
           "  --deck DIR     the deck directory (default: the current directory)\n"
           "  --output DIR   the output directory, which must exist (default: ../output_dir)\n"
           "  --check        read and check the whole deck, print the sweep plan and the size of\n"
           "                 the output, write nothing; exit 0 if the deck would run, 1 if not\n"
           "  --threads N    threads of the orientation and size averages, 1 to " +
           std::to_string(max_threads) +
           "\n"
           "                 (default: TARVEN_THREADS, else one per CPU the run may use)\n"
           "  --cache-mb N   memory (MiB) of the stage results remembered by their inputs\n"
           "                 (default 256; 0: recompute every stage whose inputs changed)\n"
           "  --quiet        no progress lines\n"
           "  --verbose      the whole console text on standard output too (it is always in\n"
           "                 console.log in the output directory)\n"
           "  --no-csv       no results.csv and layers.csv beside the fixed-format files\n"
           "  --netcdf       also results.nc, the results as a netCDF-4 cube (CF-1.8)\n"
           "  --formats LIST the output formats, a comma-separated subset of fixed (the\n"
           "                 fixed-format files), csv (results.csv, layers.csv) and netcdf\n"
           "                 (results.nc); default fixed,csv\n"
           "  --strict       exit 3 when the run gives any warning (its files are complete)\n"
           "  --force        start a run larger than the size guards allow\n"
           "  --resume       continue an interrupted or stopped run from its .partial files\n"
           "  --shard K/N    run only the K-th of N contiguous ranges of families (slurm: K and N of\n"
           "                 the task of a Slurm job array); tarven merge joins the shards\n"
           "  --version, -V  print the version and exit\n"
           "  --help, -h     print this text (or, after a subcommand, its own) and exit\n"
           "\n"
           "exit status: 0 the run ended normally (or --check found the deck runnable), 1 the run\n"
           "stopped (see standard error, the console or error_messages.output), 2 the command line\n"
           "was not understood, 3 the run ended normally with warnings and --strict was given,\n"
           "129, 130, 143 the run was interrupted by SIGHUP, SIGINT, SIGTERM (its files are kept as\n"
           ".partial; --resume continues it).\n";
}

std::string version_text() { return std::string("tarven ") + program_version + "\n"; }

// The order of the tests sets what wins: an error over help, help over version, and version over a
// check or a run.
int run_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics) {
    CommandLine command = parse_command_line(words);
    if (!command.error.empty()) return refuse_words("", command.error, run_usage(), diagnostics);
    if (command.help) {
        out << run_usage();
        return 0;
    }
    if (command.version) {
        out << version_text();
        return 0;
    }
    // Live progress also needs standard error to be a terminal, so redirecting it to a file turns
    // that off while progress stays on. Both are set before the check branch, so check_deck
    // receives the same options as a run would.
    command.run.live_progress = !command.quiet && isatty(STDERR_FILENO);
    command.run.progress = !command.quiet;
    if (command.check) return check_deck(command.run, out, diagnostics);
    return run(command.run, out, diagnostics);
}

}  // namespace tarven

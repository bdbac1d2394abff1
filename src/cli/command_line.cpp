/*
 * Turns the words of the main command line into a CommandLine in one pass from left to right, and
 * holds the usage and version texts. A word sets a field, takes a value with it, or leaves a
 * message in error, which ends the pass. Options that exclude each other are checked after the
 * pass, because that depends on the settings as all the words leave them. Nothing is printed or
 * run here: help, version, check and error are left for the caller to act on.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "common/version.hpp"
#include "common/worker_pool.hpp"

namespace tarven {

namespace {

// The largest --cache-mb: 1 TiB, far beyond what a sweep remembers.
constexpr std::size_t max_cache_mb = std::size_t{1} << 20;

// The value of an option given as "--name VALUE" or "--name=VALUE"; advances i past it.
bool option_value(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                  std::string& value, std::string& error) {
    const std::string& a = args[i];
    if (a == name) {
        // A missing value still returns true, because the word was recognised; with false the
        // caller's chain would go on and call it an unknown option. Callers therefore test error
        // before they judge the value.
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return true;
        }
        // i is the caller's loop counter, so the value is not read again as an option. It is taken
        // whatever it looks like: in "--deck --check" the directory is "--check".
        value = args[++i];
        return true;
    }
    // The "=" must follow the name directly, so one option's name cannot match a longer one.
    // "--deck=" matches with an empty value, which is left to the caller to refuse.
    if (a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}

// --formats LIST: a comma-separated subset of fixed, csv and netcdf, each at most once.
std::string parse_formats(const std::string& list, OutputFormats& formats) {
    const std::string refusal = "--formats " + list +
                                ": the formats must be a comma-separated list of fixed, csv "
                                "and netcdf, each at most once";
    // Starting from nothing chosen makes the list replace the earlier formats rather than add to
    // them: "--netcdf --formats csv" leaves csv alone.
    OutputFormats chosen{false, false, false};
    std::size_t begin = 0;
    for (;;) {
        // Without a further comma find gives npos, which min turns into the end of the list. For
        // "fixed,csv" the names are cut at 0 to 5 and 6 to 9, and 9 is the size, so the loop ends.
        const std::size_t end = std::min(list.find(',', begin), list.size());
        const std::string name = list.substr(begin, end - begin);
        bool* format = name == "fixed"    ? &chosen.fixed
                       : name == "csv"    ? &chosen.csv
                       : name == "netcdf" ? &chosen.netcdf
                                          : nullptr;
        // A flag already set means the name came twice. An empty name matches no format, so an
        // empty list, "csv," and "fixed,,csv" are refused here too.
        if (format == nullptr || *format) return refusal;
        *format = true;
        if (end == list.size()) break;
        begin = end + 1;
    }
    // Assigned only once the whole list has been read, so a refused list leaves the caller's
    // formats as they were.
    formats = chosen;
    return {};
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine c;
    // The first error ends the loop, so the message is about the leftmost problem. Flags set
    // before it stay set: "--help --bogus" returns both help and an error.
    for (std::size_t i = 0; i < args.size() && c.error.empty(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (a == "--help" || a == "-h") {
            c.help = true;
        } else if (a == "--version") {
            c.version = true;
        } else if (a == "--check") {
            c.check = true;
        } else if (a == "--quiet") {
            c.quiet = true;
        } else if (a == "--no-csv") {
            // The format options act in the order given: "--no-csv --formats csv" writes CSV,
            // while "--formats csv --no-csv" leaves no format and is refused at the end.
            c.run.formats.csv = false;
        } else if (a == "--netcdf") {
            c.run.formats.netcdf = true;
        } else if (option_value(args, i, "--formats", value, c.error)) {
            if (c.error.empty()) c.error = parse_formats(value, c.run.formats);
        } else if (a == "--verbose") {
            c.run.verbose = true;
        } else if (a == "--strict") {
            c.run.strict = true;
        } else if (a == "--force") {
            c.run.force = true;
        } else if (a == "--resume") {
            c.run.resume = true;
        } else if (option_value(args, i, "--deck", value, c.error)) {
            if (c.error.empty() && value.empty()) c.error = "--deck needs a directory";
            c.run.paths.deck_dir = value;
        } else if (option_value(args, i, "--output", value, c.error)) {
            if (c.error.empty() && value.empty()) c.error = "--output needs a directory";
            c.run.paths.output_dir = value;
        } else if (option_value(args, i, "--threads", value, c.error)) {
            const std::optional<int> n = parse_thread_count(value);
            // A missing value keeps its own message. Whenever n is empty an error is set, so the 0
            // stored below then goes with a refusal.
            if (c.error.empty() && !n) c.error = thread_count_refusal("--threads ", value);
            c.run.threads = n.value_or(0);
        } else if (option_value(args, i, "--cache-mb", value, c.error)) {
            std::size_t mb = 0;
            // from_chars takes no sign or leading space and stops at the first character that is
            // not a digit, so "12x" is caught by comparing end with the end of the text. A number
            // too large for size_t is reported in ec.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mb);
            if (c.error.empty() &&
                (ec != std::errc{} || end != value.data() + value.size() || mb > max_cache_mb)) {
                c.error = "--cache-mb " + value +
                          ": the memory of remembered stage results must be a whole number of "
                          "MiB from 0 to " +
                          std::to_string(max_cache_mb);
            }
            c.run.cache_mb = mb;
        } else if (option_value(args, i, "--shard", value, c.error)) {
            if (c.error.empty()) {
                // Both functions return the text of a problem, or an empty string once the shard
                // is set. The environment is passed in as a lookup function, so getenv is named
                // only here.
                c.error =
                    value == "slurm"
                        ? shard_from_slurm([](const char* name) { return std::getenv(name); }, c.run.shard)
                        : parse_shard(value, c.run.shard);
            }
        } else if (a.rfind("-", 0) == 0) {
            // Reached only when no option above matched, which includes a switch given a value:
            // "--quiet=1" is an unknown option.
            c.error = "unknown option " + a;
        } else {
            c.error = "unexpected argument " + a;
        }
    }
    // results.nc is written in one pass over the whole sweep.
    if (c.error.empty() && c.run.formats.netcdf && c.run.shard.chosen()) {
        c.error =
            "--shard cannot write results.nc, which holds the whole sweep; shard with the fixed-format "
            "and CSV files and merge them";
    }
    if (c.error.empty() && c.run.formats.netcdf && c.run.resume) {
        c.error = "--resume cannot continue results.nc, which is written in one pass; run the sweep again";
    }
    // parse_formats accepts no empty choice, so this state comes from a --no-csv that follows a
    // list without fixed and netcdf.
    if (c.error.empty() && !c.run.formats.fixed && !c.run.formats.csv && !c.run.formats.netcdf) {
        c.error = "--no-csv leaves no output format: --formats chooses at least one of fixed, csv and netcdf";
    }
    return c;
}

std::string usage_text() {
    // The thread limit is taken from max_threads, but the defaults, such as 256 for --cache-mb,
    // are written out and must be changed here along with the code.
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
           "  --version      print the version and exit\n"
           "  --help         print this text and exit\n"
           "\n"
           "exit status: 0 the run ended normally (or --check found the deck runnable), 1 the run\n"
           "stopped (see standard error, the console or error_messages.output), 2 the command line\n"
           "was not understood, 3 the run ended normally with warnings and --strict was given,\n"
           "129, 130, 143 the run was interrupted by SIGHUP, SIGINT, SIGTERM (its files are kept as\n"
           ".partial; --resume continues it).\n";
}

std::string version_text() { return std::string("tarven ") + program_version + "\n"; }

}  // namespace tarven

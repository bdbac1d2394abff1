// tarven sensitivity --deck DIR --output DIR --quantities KEY,... [--step KEY=H,...] [--threads N]
#include <cstdlib>
#include <filesystem>

#include "cli/arguments.hpp"
#include "cli/subcommands.hpp"
#include "common/worker_pool.hpp"
#include "safety/output_directory.hpp"
#include "studies/sensitivity.hpp"

namespace tarven {

namespace fs = std::filesystem;

namespace {

// Empty parts are kept, so that callers can refuse them: a,,b gives three parts with an empty one
// in the middle, a trailing comma gives an empty last part, and empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

// The value of one option, into `options` or `output`; empty, or what is wrong with it.
std::string take_option(const GivenOption& o, SensitivityOptions& options, fs::path& output) {
    const std::string& value = o.value;
    // This one test covers every option here, as each takes a value, so the branches below need
    // not look for empty text.
    if (value.empty()) return o.name + " needs a value";
    if (o.name == "--deck") {
        options.deck_dir = value;
    } else if (o.name == "--output") {
        output = value;
    } else if (o.name == "--quantities") {
        for (const std::string& key : split(value, ',')) {
            if (key.empty()) return "--quantities takes keys separated by commas: " + value;
            // Keys are appended, so a second --quantities adds to the first and a key named twice
            // is kept twice. Keys are not compared with the deck here.
            options.quantities.push_back(key);
        }
    } else if (o.name == "--step") {
        for (const std::string& item : split(value, ',')) {
            const std::size_t eq = item.find('=');
            char* end = nullptr;
            // For soil_moisture=0.02 the sign is at 13 and the number is read from 14 on. Without
            // an equals sign strtod is not called and end stays null.
            const double h = eq == std::string::npos ? 0.0 : std::strtod(item.c_str() + eq + 1, &end);
            // The npos test must come first, because it keeps the later ones from using a null
            // end. The others refuse a missing key (=0.02), a missing number (soil_moisture=) and
            // trailing text (soil_moisture=0.02x).
            if (eq == std::string::npos || eq == 0 || end == item.c_str() + eq + 1 || *end != '\0')
                return "--step takes KEY=H pairs separated by commas (soil_moisture=0.02): " + item;
            // A later pair for the same key replaces the earlier step.
            options.steps[item.substr(0, eq)] = h;
        }
    } else if (o.name == "--threads") {
        const std::optional<int> n = parse_thread_count(value);
        if (!n) return thread_count_refusal("--threads ", value);
        options.threads = *n;
    }
    return {};
}

}  // namespace

std::string sensitivity_usage() {
    return "usage: tarven sensitivity --deck DIR --output DIR --quantities KEY,... [--step KEY=H,...] "
           "[--threads N]\n"
           "  --deck         the deck directory (default: the current directory)\n"
           "  --output       where sensitivity.csv goes, which must exist (default: ../output_dir)\n"
           "  --quantities   the deck's quantities by key (soil_moisture,leaf_moisture)\n"
           "  --step         relative steps by key (default 0.01)\n"
           "  --threads      threads of each run (default: as a run)\n";
}

// Refused words give exit 2 with the usage; an unusable output directory or a failed computation
// gives exit 1 with a message alone.
int sensitivity_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& diagnostics) {
    constexpr OptionRule rules[] = {
        {"--deck", true}, {"--output", true}, {"--quantities", true}, {"--step", true}, {"--threads", true}};
    Arguments arguments;
    std::string problem = read_arguments(words, rules, false, arguments);
    if (problem.empty() && arguments.help) {
        out << sensitivity_usage();
        return 0;
    }
    SensitivityOptions options;
    // These two defaults are the ones sensitivity_usage states, so a change here needs the same
    // change there.
    options.deck_dir = ".";
    fs::path output = "../output_dir";
    bool quantities_given = false;
    for (const GivenOption& o : arguments.options) {
        if (!problem.empty()) break;
        problem = take_option(o, options, output);
        // Recorded even when take_option has just refused the value, which does no harm, as
        // problem is then set and the test after the loop is skipped.
        quantities_given = quantities_given || o.name == "--quantities";
    }
    if (problem.empty() && !quantities_given) problem = "--quantities KEY,... is needed";
    if (!problem.empty()) return refuse_words("sensitivity", problem, sensitivity_usage(), diagnostics);
    // The directory is checked before sensitivity is called, so a bad path is reported before any
    // computing is done.
    if (const std::string refusal = output_directory_problem(output); !refusal.empty()) {
        diagnostics << refusal << '\n';
        return 1;
    }
    try {
        const SensitivityResult result = sensitivity(options);
        // Warnings are printed before the file is written, so they are seen even if writing it
        // throws.
        for (const std::string& line : result.warnings) diagnostics << line << '\n';
        const fs::path file = output / sensitivity_csv_name;
        write_sensitivity_csv(result, file);
        out << "Sensitivity of " << result.layout.combinations << " combination"
            << (result.layout.combinations == 1 ? "" : "s") << " to " << result.quantities.size()
            << " quantit" << (result.quantities.size() == 1 ? "y" : "ies") << " ("
            << 1 + 4 * result.quantities.size() << " runs) in " << file.string() << '\n';
        return 0;
    } catch (const std::exception& e) {
        diagnostics << "tarven: sensitivity: " << e.what() << '\n';
    }
    return 1;
}

}  // namespace tarven

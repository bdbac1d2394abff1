// tarven: polarimetric radar backscatter of a forest stand. Without arguments it runs the deck
// in the current directory and writes into ../output_dir/; see --help for the options.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "run/check_deck.hpp"
#include "run/run.hpp"
#include "safety/merge.hpp"
#include "studies/retrieve_command.hpp"
#include "studies/sensitivity.hpp"

namespace {

// A standard stream that the caller closed (`>&-`) is opened on /dev/null, before any file is
// opened: else the first file the run opens would take its descriptor, and the console text
// written to that stream would land in it.
void open_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDWR);
        if (opened != fd && opened != -1) close(opened);
    }
}

}  // namespace

int main(int argc, char** argv) {
    open_closed_standard_streams();
    std::ios::sync_with_stdio(false);
    // A closed standard output (piped into head) fails its writes instead of killing the run:
    // the output files are the run's work, the account on standard output only its summary.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "merge") {
        return tarven::merge_shards({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
    }
    if (!arguments.empty() && arguments.front() == "sensitivity") {
        return tarven::sensitivity_command({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
    }
    if (!arguments.empty() && arguments.front() == "retrieve") {
        return tarven::retrieve_command({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
    }
    tarven::CommandLine command = tarven::parse_command_line(arguments);
    if (!command.error.empty()) {
        std::cerr << "tarven: " << command.error << "\n\n" << tarven::usage_text();
        return 2;
    }
    if (command.help) {
        std::cout << tarven::usage_text();
        return 0;
    }
    if (command.version) {
        std::cout << tarven::version_text();
        return 0;
    }
    command.run.live_progress = !command.quiet && isatty(STDERR_FILENO);
    command.run.progress = !command.quiet;
    if (command.check) return tarven::check_deck(command.run, std::cout, std::cerr);
    return tarven::run(command.run, std::cout, std::cerr);
}

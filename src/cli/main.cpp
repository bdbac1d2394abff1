// tarven: polarimetric radar backscatter of a forest stand. Without arguments it runs the deck
// in the current directory and writes into ../output_dir/; see --help for the options.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/subcommands.hpp"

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
    const std::vector<std::string> words(argv + 1, argv + argc);
    std::vector<std::string> own;
    const tarven::Subcommand& subcommand = tarven::subcommand_of(words, own);
    return subcommand.function(own, std::cout, std::cerr);
}

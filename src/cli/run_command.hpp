#pragma once
// tarven without a subcommand: the run of a deck, or its --check.
#include <string>
#include <vector>

#include "run/run.hpp"

namespace tarven {

// What the command line asks for. Without arguments: a run of the deck in the current
// directory into ../output_dir, exactly as the program has always run.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool check = false;  // read and check the deck, print the sweep plan, write nothing
    bool quiet = false;  // no progress line on a terminal
    RunOptions run;
    std::string error;  // not empty: the arguments are not understood (exit status 2)
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The program's name and version, as --version prints it.
std::string version_text();

}  // namespace tarven

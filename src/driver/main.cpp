// tarven: polarimetric radar backscatter of a forest stand. Runs in a deck directory,
// takes no arguments and writes into ../output_dir/.
#include <iostream>

#include "driver/run.hpp"

int main() {
    std::ios::sync_with_stdio(false);
    tarven::Console console(std::cout);
    return tarven::run(tarven::RunPaths{}, console, std::cerr);
}

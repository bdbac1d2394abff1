#include "support/run_binary.hpp"

#include <sys/wait.h>

#include <cstdlib>

#include "support/deck.hpp"

namespace tarven::testing {

BinaryRun run_tarven(const std::filesystem::path& deck_dir, const std::string& environment,
                     const std::string& arguments) {
    const auto out = deck_dir / ".stdout";
    const auto err = deck_dir / ".stderr";
    const std::string command = "cd '" + deck_dir.string() + "' && " + environment + " '" TARVEN_BINARY "' " +
                                arguments + " > '" + out.string() + "' 2> '" + err.string() + "' < /dev/null";
    const int raw = std::system(command.c_str());
    BinaryRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_text(out);
    run.err = read_text(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

}  // namespace tarven::testing

#pragma once
// SIGINT, SIGTERM and SIGHUP end a run after the combination in hand, with every file complete up
// to it; a second one ends the process at once. SIGXFSZ is ignored, so that a file that grows
// beyond the size limit fails its write (EFBIG) and the run stops as for a full disk instead of
// being killed without a word.
#include <signal.h>

#include <array>

namespace tarven {

class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The signal that asked the run to end, or 0.
    int pending() const;

private:
    // The handlers before the watch, put back when it ends (the program may be a library in
    // another's process, the Python interpreter's).
    std::array<struct sigaction, 4> previous_{};
};

// "SIGINT", "SIGTERM", "SIGHUP" (or "signal N").
const char* signal_name(int signal);

}  // namespace tarven

#include "safety/interrupts.hpp"

#include <csignal>
#include <string>

namespace tarven {

namespace {

// The one piece of state a signal handler may touch: written by the handler, read by the run.
volatile std::sig_atomic_t pending_signal = 0;

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void note_signal(int signal) {
    pending_signal = signal;
    // A second signal of the same kind ends the process at once.
    std::signal(signal, SIG_DFL);
}

}  // namespace

InterruptWatch::InterruptWatch() {
    pending_signal = 0;
    for (std::size_t k = 0; k < std::size(watched); ++k) {
        struct sigaction action {};
        action.sa_handler = note_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(watched[k], &action, &previous_[k]);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous_[3]);
}

InterruptWatch::~InterruptWatch() {
    for (std::size_t k = 0; k < std::size(watched); ++k) sigaction(watched[k], &previous_[k], nullptr);
    sigaction(SIGXFSZ, &previous_[3], nullptr);
}

int InterruptWatch::pending() const { return pending_signal; }

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace tarven

// r47pacedline DEVICE BAUD [BITS]: relays between DEVICE and a new
// pseudo-terminal at the real pace of a BAUD line, printing the new device's
// path; runs until interrupted.
#include "tools/pacedline/PacedRelay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int)
{
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: r47pacedline DEVICE BAUD [BITS]\n"
                             "  relays DEVICE at the real pace of a BAUD line (BITS per character, 10 by\n"
                             "  default) and prints the device to open instead of it\n");
        return 2;
    }
    const unsigned long baud = std::strtoul(argv[2], nullptr, 10);
    const int bits = argc == 4 ? std::atoi(argv[3]) : 10;
    TPacedRelay relay;
    if (!relay.start(argv[1], static_cast<std::uint32_t>(baud), bits)) {
        std::fprintf(stderr, "r47pacedline: %s: %s\n", argv[1], relay.error().c_str());
        return 1;
    }
    std::printf("%s\n", relay.path().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested)
        pause();
    return 0;
}

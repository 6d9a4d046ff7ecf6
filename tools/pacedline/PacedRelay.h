#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

// A serial line as slow as the real one. A pseudo-terminal hands bytes on at
// once, whatever its bit rate says, so a master measured on one never pays
// for the time its frames take on the wire. The relay sits between a device
// (the far end, e.g. a simulated controller's pseudo-terminal) and a new
// pseudo-terminal of its own, and hands each byte on in either direction only
// once its bits would have left the wire: a byte that arrives while the
// previous one is still "on the wire" waits for it.
class TPacedRelay {
public:
    TPacedRelay() = default;
    ~TPacedRelay();
    TPacedRelay(const TPacedRelay&) = delete;
    TPacedRelay& operator=(const TPacedRelay&) = delete;

    // Opens `device` raw at `baud`, creates the near pseudo-terminal and starts
    // relaying. `bitsPerCharacter` counts start, data, parity and stop bits.
    // False with error() on failure.
    bool start(const std::string& device, std::uint32_t baud, int bitsPerCharacter = 10);
    void stop();
    // The device to open instead of the far one.
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    std::chrono::nanoseconds characterTime() const { return characterTime_; }

private:
    void run();

    int far_ = -1;
    int near_ = -1;     // master side of the relay's own pseudo-terminal
    int nearHold_ = -1; // its slave side, held so the line stays up between users
    int stop_ = -1;
    std::string path_;
    std::string error_;
    std::chrono::nanoseconds characterTime_{};
    std::thread thread_;
};

#pragma once
#include <cstddef>
#include <cstdint>

// What receiving a frame needs from a port: a wait for the next character that
// honours its time-out, and a read that never blocks.
class TFrameSource {
public:
    static constexpr std::uint32_t infinite = 0xFFFFFFFF;

    virtual ~TFrameSource() = default;
    virtual bool waitForCharacter(std::uint32_t timeoutMs) = 0;
    virtual std::size_t readAvailable(std::uint8_t* buffer, std::size_t room) = 0;
    virtual void clearErrors() {}
};

#pragma once
#include <array>
#include <cstdint>

// The simulated controller's store: holding registers 32100..32600, with the
// parameter block 32201..32280 filled with plausible defaults (a 220/380 V,
// 60 Hz set) and a protection bit per parameter word that writes cannot clear.
class TSimRegisters {
public:
    TSimRegisters();

    std::uint16_t reg(std::uint16_t number) const; // 0 for registers not held
    void setReg(std::uint16_t number, std::uint16_t value); // ignored when not held

    // A parameter word that keeps bit 15, the protection bit, through writes.
    // Returns false for a register outside 32201..32280.
    bool protect(std::uint16_t number);
    bool isProtected(std::uint16_t number) const;
    // A parameter value as the controller stores it: a protected word keeps bit 15
    // whatever the writer sends; another is stored as it comes.
    void setParameter(std::uint16_t number, std::uint16_t value);
    // A parameter's value, without the protection bit.
    std::uint16_t parameter(std::uint16_t number) const { return reg(number) & 0x7FFF; }

private:
    std::array<std::uint16_t, 501> regs_{};
    std::array<bool, 80> protected_{}; // 32201..32280
};

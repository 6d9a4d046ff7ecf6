#pragma once
#include <cstdint>

// The controller's holding registers that this program reads and writes.
namespace ControllerRegisters {

constexpr std::uint8_t serverAddress = 1;

// Read blocks of the poll cycle.
constexpr std::uint16_t imageFirst = 32100;   // register image index 0
constexpr std::uint16_t imageLast = 32600;    // register image index 500
constexpr std::uint16_t liveFirst = 32101;
constexpr std::uint16_t liveCount = 50;
constexpr std::uint16_t parameterFirst = 32201;
constexpr std::uint16_t parameterCount = 80;
constexpr std::uint16_t statusFirst = 32501;
constexpr std::uint16_t statusWithCodeCount = 13;    // up to 32513, the communication password code
constexpr std::uint16_t statusWithoutCodeCount = 12; // up to 32512

// Live registers with a meaning of their own.
constexpr std::uint16_t ledWord = 32133;
constexpr std::uint16_t stateCode = 32147;

// Parameter registers the link itself looks at.
constexpr std::uint16_t maintenanceInterval = 32261; // hours between two preventive maintenances

// Status registers.
constexpr std::uint16_t modelCode = 32501;
constexpr std::uint16_t hoursToMaintenance = 32506;
constexpr std::uint16_t parameterCode1 = 32510;
constexpr std::uint16_t parameterCode2 = 32511;
constexpr std::uint16_t parameterCode3 = 32512;
constexpr std::uint16_t communicationCode = 32513;

// Write targets.
constexpr std::uint16_t clockFirst = 20100;       // 7 words: h, min, s, day, month, yy, 7th word
constexpr std::uint16_t clockCount = 7;
constexpr std::uint16_t maintenanceMark = 20106;  // value 200 marks the next maintenance
constexpr std::uint16_t maintenanceMarkValue = 200;
constexpr std::uint16_t keyCode = 20108;          // key codes 0..9
constexpr std::uint16_t parameterWriteFirst = 20201;
constexpr std::uint16_t parameterWriteCount = 65; // mirrors 32201..32265

} // namespace ControllerRegisters

#pragma once
#include <cstdint>

// Which block the next poll step asks for. The numbers are the ones the poll
// cycle has always had (the settings and the recordings never hold them, but
// the protocol notes and the logs speak of "poll state 2"), so they are kept;
// a value outside them reads the live block without hiding "Transferindo...".
enum class TPollState : std::uint8_t {
    status = 1,            // 32501 x 13: status with the communication password code
    live = 2,              // 32101 x 50: the live values, once a second
    parameters = 3,        // 32201 x 80: the parameter block, for the parameter page
    statusWithoutCode = 4, // 32501 x 12: status without the communication password code
};

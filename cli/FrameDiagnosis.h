#pragma once
// When no valid reply comes, the bytes that did come usually say why: our own
// request heard back (a two-wire adapter that does not suppress its echo), a
// well-formed reply from another unit, or the other framing on the line. This
// turns them into the error the user sees.
#include "cli/CtlError.h"

#include <cstdint>
#include <vector>

class TFrameDiagnosis {
public:
    // rtuOverTcp: RTU frames to a gateway, whose serial side the user sets, not r47ctl.
    enum class TFraming { rtu, ascii, rtuOverTcp };

    // What the bytes heard after 'request' (an RTU or ASCII frame, as sent) tell.
    static TCtlError diagnose(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& heard,
                              std::uint8_t unit, TFraming framing, const std::string& linkHint);

    // The name of a Modbus exception code.
    static std::string exceptionName(std::uint8_t code);
};

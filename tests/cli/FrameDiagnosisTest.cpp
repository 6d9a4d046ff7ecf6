// What the bytes heard instead of a valid reply say, and why a serial port
// would not open, by table.
#include "cli/CtlSession.h"
#include "cli/FrameDiagnosis.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {
using Bytes = std::vector<std::uint8_t>;
// The request that every non-ASCII case is diagnosed against; the two echo cases hear it back byte
// for byte, once alone and once with a stray byte after it.
const Bytes request = {0x01, 0x03, 0x7D, 0x45, 0x00, 0x0D, 0x8D, 0xB6};
} // namespace

TEST(FrameDiagnosis, NamesTheCauseOfAMissingReply)
{
    // Each case gives the bytes heard in place of a reply on one framing, plus the exit code and
    // the text the diagnosis must contain.
    struct Case {
        const char* name;
        Bytes heard;
        TFrameDiagnosis::TFraming framing;
        TExitCode code;
        const char* words;
        // When set, this text must be missing from the message; when left null, that check is
        // skipped.
        const char* absent = nullptr; // advice that does not fit this link
    };
    // One ASCII frame, heard on a plain RTU link and through a gateway, so the two pieces of
    // advice can be told apart.
    const Bytes asciiReply = {':', '0', '1', '0', '3', '0', '2', 'F', 'A', '\r', '\n'};
    const Case cases[] = {
        {"silence", {}, TFrameDiagnosis::TFraming::rtu, TExitCode::noReply, "no reply from unit 1; check baud"},
        {"echo", request, TFrameDiagnosis::TFraming::rtu, TExitCode::echo, "echo suppression"},
        {"echo then noise", {0x01, 0x03, 0x7D, 0x45, 0x00, 0x0D, 0x8D, 0xB6, 0x55}, TFrameDiagnosis::TFraming::rtu,
         TExitCode::echo, "our own request"},
        // Unit 2's exception reply to function 3, code 2: 02 83 02 CRC.
        {"other unit", {0x02, 0x83, 0x02, 0x30, 0xF1}, TFrameDiagnosis::TFraming::rtu, TExitCode::otherUnit,
         "from unit 2, not from unit 1"},
        {"exception", {0x01, 0x83, 0x02, 0xC0, 0xF1}, TFrameDiagnosis::TFraming::rtu, TExitCode::exception,
         "exception 02 (illegal data address)"},
        {"ascii on rtu", asciiReply, TFrameDiagnosis::TFraming::rtu, TExitCode::wrongFraming,
         "ASCII frames heard on an RTU link: set the controller to RTU, or add --ascii"},
        // r47ctl has no ASCII over TCP: the gateway's serial side is to change, not our framing.
        {"ascii through a gateway", asciiReply, TFrameDiagnosis::TFraming::rtuOverTcp, TExitCode::wrongFraming,
         "ASCII frames heard through the gateway", "--ascii"},
        {"rtu on ascii", {0x01, 0x03, 0x02, 0x00, 0x01}, TFrameDiagnosis::TFraming::ascii, TExitCode::wrongFraming,
         "on an ASCII link"},
        // The exception reply with its CRC's last byte wrong.
        {"broken", {0x01, 0x83, 0x02, 0xC0, 0xF0}, TFrameDiagnosis::TFraming::rtu, TExitCode::badReply,
         "5 bytes that make no valid reply (first byte 01)"},
    };
    // On an ASCII link the request is just a ':' byte; the others pass the RTU request. Unit 1 is
    // always the unit asked, and "baud" is the word that the silence advice must repeat ("check
    // baud").
    for (const Case& c : cases) {
        const TCtlError e = TFrameDiagnosis::diagnose(c.framing == TFrameDiagnosis::TFraming::ascii ? Bytes{':'} : request,
                                                      c.heard, 1, c.framing, "baud");
        EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
        // The message only has to contain the given words, so the rest of its wording can change
        // without failing the case.
        EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << c.name << ": " << e.what();
        if (c.absent) {
            // Through a gateway, r47ctl has no ASCII framing, so advice to add --ascii must not
            // appear.
            EXPECT_EQ(std::string(e.what()).find(c.absent), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// Each system error number from opening the port gives an exit code and a message; only EACCES
// gets the group command as its advice.
TEST(SerialPortOpening, SaysWhyThePortWouldNotOpen)
{
    struct Case {
        int systemError;
        TExitCode code;
        const char* words;
    };
    const Case cases[] = {
        {ENOENT, TExitCode::noPort, "the serial port /dev/ttyUSB0 does not exist"},
        {EACCES, TExitCode::permission, "sudo adduser $USER dialout"},
        {EBUSY, TExitCode::noPort, "in use by another program"},
        {EIO, TExitCode::noPort, "cannot open /dev/ttyUSB0: Could not open serial port (Input/output error)"},
    };
    // Only the EIO case passes the longer system text, and the expected message quotes it
    // unchanged after the port name, as the fallback wording.
    for (const Case& c : cases) {
        const TCtlError e = TCtlSession::openFailure("/dev/ttyUSB0", c.systemError,
                                                     c.systemError == EIO
                                                         ? "Could not open serial port (Input/output error)"
                                                         : "Could not open serial port");
        EXPECT_EQ(e.code(), c.code) << c.systemError;
        EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
}

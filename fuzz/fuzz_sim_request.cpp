// libFuzzer target for the simulated controller's request parser and server:
// any byte stream, cut into reads of fuzzer-chosen sizes. Every request taken
// out has a good CRC and fits a frame; every reply is a well-formed PDU.
#include "link/Crc16.h"
#include "sim/SimController.h"
#include "sim/SimRtuFramer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TSimController controller;
    TSimRtuFramer framer;
    std::size_t at = 0;
    auto check = [&](const TSimRtuFramer::TRequest& r) {
        if (r.raw.size() < 4 || r.raw.size() > TSimRtuFramer::maxFrame || r.pdu.empty())
            std::abort();
        const std::size_t n = r.raw.size();
        if (CRC16(r.raw.data(), n - 2) != static_cast<std::uint16_t>(r.raw[n - 1] << 8 | r.raw[n - 2]))
            std::abort();
        const auto reply = controller.handlePdu(r.address, r.pdu);
        if (reply && (reply->empty() || reply->size() > 253))
            std::abort();
        if (reply && ((*reply)[0] & 0x7F) != (r.pdu[0] & 0x7F))
            std::abort();
    };
    while (at < size) {
        const std::size_t want = data[at++] % 64;
        const std::size_t n = std::min(want, size - at);
        framer.feed(data + at, n);
        at += n;
        while (auto r = framer.next())
            check(*r);
        if (framer.buffered() > 2 * TSimRtuFramer::maxFrame)
            std::abort();
    }
    while (auto r = framer.flushStale())
        check(*r);
    return 0;
}

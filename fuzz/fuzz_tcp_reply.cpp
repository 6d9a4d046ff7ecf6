// libFuzzer target for the TCP reply reassembly: the first bytes choose the
// read requests made, the rest is the gateway's stream cut into reads of
// fuzzer-chosen sizes. Every block handed on must have the size of a request
// that was made and not yet answered; the buffers stay within their limits.
#include "link/TcpReplyAssembler.h"

#include <cstdlib>
#include <deque>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static constexpr std::uint16_t counts[] = {13, 50, 80, 12, 1, 125, 127};
    TTcpReplyAssembler assembler(1);
    std::deque<std::uint16_t> asked; // counts of the reads made, oldest first
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        if (control & 0x80) {
            // A read request goes out.
            const std::uint16_t count = counts[control % std::size(counts)];
            const auto first = static_cast<std::uint16_t>(32100 + (control & 0x3F));
            assembler.readRequested(first, count);
            asked.push_back(count);
            if (asked.size() > TTcpReplyAssembler::maxOutstanding)
                asked.pop_front();
            continue;
        }
        // A read notification of 0..127 bytes from the gateway.
        const std::size_t n = std::min<std::size_t>(control, size - at);
        for (const TTcpReply& reply : assembler.feed(data + at, n)) {
            if (!reply.isReadBlock) {
                if (!reply.words.empty())
                    std::abort();
                continue;
            }
            // Matched to the oldest waiting request of its size; older ones are dropped.
            auto it = asked.begin();
            while (it != asked.end() && *it != reply.words.size())
                ++it;
            if (it == asked.end())
                std::abort();
            asked.erase(asked.begin(), it + 1);
        }
        at += n;
        if (assembler.buffered() > TTcpReplyAssembler::maxBuffered ||
            assembler.outstanding() > TTcpReplyAssembler::maxOutstanding || assembler.outstanding() != asked.size())
            std::abort();
    }
    return 0;
}

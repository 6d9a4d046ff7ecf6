// libFuzzer target for the display and LED decode: any register image and
// status copy on the page the input's first byte names. Both lines are exactly
// 20 characters, and on the power pages a negative value keeps its sign. One
// page per input keeps a run of millions of inputs within an hour or so.
#include "panel/DisplayDecode.h"
#include "panel/LedDecode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr int pages = TDisplayDecode::lastPage - TDisplayDecode::firstPage + 1;
    const auto page = static_cast<std::uint8_t>(TDisplayDecode::firstPage + data[0] % pages);
    ++data;
    --size;
    TDisplayDecode::RegisterImage image{};
    TDisplayDecode::StatusCopy status{};
    const std::size_t imageBytes = std::min(size, image.size() * 2);
    for (std::size_t i = 0; i + 1 < imageBytes; i += 2)
        image[i / 2] = static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]);
    for (std::size_t k = 0; k < status.size() && imageBytes + 2 * k + 1 < size; ++k)
        status[k] = static_cast<std::uint16_t>(data[imageBytes + 2 * k] << 8 | data[imageBytes + 2 * k + 1]);

    const TLedDecodeResult leds = TLedDecode::decode(image[33], 0);
    TDisplayDecode decode;
    const TDisplayLines lines = decode.display(image, status, {true, true, true}, leds.modeCode, page, true, u',');
    if (!lines.line1 || !lines.line2)
        std::abort();
    for (const std::optional<QString>* line : {&lines.line1, &lines.line2})
        if ((*line)->size() != TDisplayDecode::lineWidth) {
            std::fprintf(stderr, "page %d: \"%s\"\n", page, qPrintable(**line));
            std::abort();
        }
    // Page 7's first column: a negative word shows a minus sign.
    if (page == 7 && static_cast<std::int16_t>(image[35]) < 0 && !lines.line2->left(6).contains(u'-'))
        std::abort();
    return 0;
}

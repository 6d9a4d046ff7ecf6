/*
 * Checks the frame layer of the serial Modbus master: CRC and LRC checksums, encoding frames to
 * RTU or ASCII wire form and decoding them back, the bounds rules of TModbusBuffer, the
 * silent-interval time, echo stripping, and receiving whole frames. Receive tests run either on a
 * pseudo-terminal, where timing comes from real writes and sleeps, or on ScriptedLine, a
 * TFrameSource whose chunks and gaps make the end of an RTU reply repeatable. Frames are built
 * with bufferOf and rtuFrame and turned into wire bytes with wireOf. The results are compared with
 * hand-worked values.
 */
#include "ModbusTestSupport.h"

#include "link/Crc16.h"
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"
#include "modbus/SerialPort.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Writes each byte at the advancing position, so Size ends equal to the number of input bytes.
TModbusBuffer bufferOf(const TBytes& bytes, int capacity = 256)
{
    TModbusBuffer b(capacity);
    for (std::uint8_t v : bytes)
        b.writeByte(v);
    return b;
}

TBytes wireOf(const TModbusBuffer& frame, TTransmissionMode mode)
{
    // Sizes the output to the largest wire form of the mode, then trims it to the count that
    // encode reports. The result holds exactly the bytes that would go on the line.
    TBytes wire(static_cast<std::size_t>(wireBufferLength(mode)));
    wire.resize(ModbusFrame::encode(frame, mode, wire.data(), wire.size()));
    return wire;
}

// Unit 1, function 3, starting address 0, count 10, with no checksum yet; appendChecksum adds one
// in each test.
const TBytes readRequest{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};

} // namespace

TEST(ModbusFrame, CrcOfReferenceRequestIsSentLowByteFirst)
{
    // The CRC value 0xCDC5 goes on the wire low byte first, so byte 6 is C5 and byte 7 is CD.
    EXPECT_EQ(ModbusFrame::crc16(readRequest.data(), readRequest.size()), 0xCDC5);
    TModbusBuffer frame = bufferOf(readRequest);
    ModbusFrame::appendChecksum(frame, tmRTU);
    ASSERT_EQ(frame.Size(), 8);
    EXPECT_EQ(frame.data()[6], 0xC5);
    EXPECT_EQ(frame.data()[7], 0xCD);
}

// The protocol's CRC written out bit by bit, as its definition reads, and
// independent of both implementations under test.
static std::uint16_t referenceCrc(const TBytes& bytes)
{
    // Starts at 0xFFFF. Each byte is XORed into the low end and shifted out one bit at a time,
    // with 0xA001 XORed in whenever a 1 drops off.
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

TEST(ModbusFrame, BothCrcsAgreeWithTheBitwiseReferenceOnRandomRuns)
{
    // A fixed seed keeps the 200 runs repeatable. Lengths run from 0 to 299 bytes, and both CRC
    // routines must match the bitwise reference on every run.
    std::mt19937 random(47);
    for (int run = 0; run < 200; ++run) {
        TBytes bytes(random() % 300);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        const std::uint16_t expected = referenceCrc(bytes);
        ASSERT_EQ(ModbusFrame::crc16(bytes.data(), bytes.size()), expected) << "the master's table CRC";
        ASSERT_EQ(CRC16(bytes.data(), bytes.size()), expected) << "the TCP link's CRC";
    }
}

TEST(ModbusFrame, AsciiWireFormOfReferenceRequest)
{
    // The LRC is the two's complement of the byte sum: 1 + 3 + 0x0A = 0x0E, and 0x100 − 0x0E =
    // 0xF2.
    EXPECT_EQ(ModbusFrame::lrc(readRequest.data(), readRequest.size()), 0xF2);
    TModbusBuffer frame = bufferOf(readRequest, 255);
    ModbusFrame::appendChecksum(frame, tmASCII);
    const TBytes wire = wireOf(frame, tmASCII);
    // One colon, two hex digits for each of the 7 bytes, and CR LF make 1 + 14 + 2 = 17
    // characters.
    EXPECT_EQ(asText(wire), ":01030000000AF2\r\n");
    EXPECT_EQ(wire.size(), 17u);

    TModbusBuffer decoded(255);
    ASSERT_TRUE(ModbusFrame::decode(wire.data(), wire.size(), tmASCII, cmServer, decoded));
    // Decoding keeps the LRC byte at the end, so the result is 7 bytes.
    EXPECT_EQ(TBytes(decoded.data(), decoded.data() + decoded.Size()), TBytes({1, 3, 0, 0, 0, 0x0A, 0xF2}));
}

TEST(ModbusFrame, MalformedAsciiRepliesAreInvalidNotErrors)
{
    // A valid reply: 01 03 02 00 2A, LRC D0.
    ASSERT_EQ(ModbusFrame::lrc(TBytes({1, 3, 2, 0, 0x2A}).data(), 5), 0xD0);
    const struct {
        const char* wire;
        bool valid;
    } cases[] = {
        {":010302002AD0\r\n", true},
        {":010302002AD0\r\n\n", false}, // even length
        {"0010302002AD0\r\n", false},   // no leading ':'
        {":010302002AD00\n", false},    // no CR
        {":010302002AD0\r\r", false},   // no LF
        {":010302002ad0\r\n", false},   // lower case fails the LRC
        {":010302002AD1\r\n", false},   // wrong LRC
        {":0183\r\n", false},           // no LRC
        {":01\r\n", false},             // below the 7-character minimum
        {":\r\n", false},
    };
    for (const auto& c : cases) {
        const std::string text = c.wire;
        TModbusBuffer frame(255);
        bool valid = false;
        // decode reports every malformed line by returning false, never by throwing.
        EXPECT_NO_THROW(valid = ModbusFrame::decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                            tmASCII, cmClient, frame));
        EXPECT_EQ(valid, c.valid) << text;
    }
}

TEST(ModbusFrame, ShortRtuReplyIsInvalidAndFiveByteExceptionIsRecognised)
{
    TModbusBuffer request = bufferOf(readRequest);
    ModbusFrame::appendChecksum(request, tmRTU);

    const TBytes four = TBytes{0x01, 0x83, 0x02, 0x00};
    TModbusBuffer reply(256);
    // Four bytes are one short of the RTU client minimum of five.
    EXPECT_FALSE(ModbusFrame::decode(four.data(), four.size(), tmRTU, cmClient, reply));
    // Below the minimum length even with a good CRC, and the shortest inputs of all.
    for (const TBytes& tooShort : {rtuFrame({0x01, 0x83}), TBytes{0x01, 0x83}, TBytes{0x01}})
        EXPECT_FALSE(ModbusFrame::decode(tooShort.data(), tooShort.size(), tmRTU, cmClient, reply)) << tooShort.size();

    // Address, a function with its top bit set, the exception code and two CRC bytes make exactly
    // the five-byte minimum.
    const TBytes exception = rtuFrame({0x01, 0x83, 0x02});
    ASSERT_TRUE(ModbusFrame::decode(exception.data(), exception.size(), tmRTU, cmClient, reply));
    // With false as the third argument, the addresses must be equal. A reply function of 0x83
    // still counts as matching request function 3.
    EXPECT_TRUE(ModbusFrame::addressMatches(request, reply, false));
    EXPECT_TRUE(ModbusFrame::functionMatches(request, reply));
    EXPECT_TRUE(ModbusFrame::isExceptionReply(reply, tmRTU));

    // A normal reply of the same function is not an exception; another function does not match.
    const TBytes normal = rtuFrame({0x01, 0x03, 0x02, 0x00, 0x2A});
    ASSERT_TRUE(ModbusFrame::decode(normal.data(), normal.size(), tmRTU, cmClient, reply));
    EXPECT_FALSE(ModbusFrame::isExceptionReply(reply, tmRTU));
    const TBytes other = rtuFrame({0x02, 0x04, 0x02, 0x00, 0x2A});
    ASSERT_TRUE(ModbusFrame::decode(other.data(), other.size(), tmRTU, cmClient, reply));
    EXPECT_FALSE(ModbusFrame::addressMatches(request, reply, false));
    // With true as the third argument, a reply from another address still passes the address
    // check.
    EXPECT_TRUE(ModbusFrame::addressMatches(request, reply, true));
    EXPECT_FALSE(ModbusFrame::functionMatches(request, reply));

    EXPECT_EQ(ModbusFrame::exceptionCode(2), 2);
    EXPECT_EQ(ModbusFrame::exceptionCode(8), 8);
    EXPECT_EQ(ModbusFrame::exceptionCode(0), 0);
    // Codes 2 and 8 come back unchanged, while 0 and 9 both give 0.
    EXPECT_EQ(ModbusFrame::exceptionCode(9), 0);
}

TEST(ModbusFrame, MinimumLengths)
{
    // In each mode the server-side minimum is one less than the client minimum: RTU 5 against 4,
    // and ASCII 7 against 6.
    EXPECT_EQ(ModbusFrame::minimumWireLength(tmRTU, cmClient), 5);
    EXPECT_EQ(ModbusFrame::minimumWireLength(tmRTU, cmServer), 4);
    EXPECT_EQ(ModbusFrame::minimumWireLength(tmASCII, cmClient), 7);
    EXPECT_EQ(ModbusFrame::minimumWireLength(tmASCII, cmServer), 6);
}

TEST(ModbusFrame, OversizedFramesRaiseEncodeAndDecodeErrors)
{
    TModbusBuffer big(255);
    // 255 bytes fill the buffer. In ASCII that becomes 1 + 2 × 255 + 2 = 513 characters, one more
    // than the 512 bytes of room offered next.
    for (int i = 0; i < 255; ++i)
        big.writeByte(static_cast<std::uint8_t>(i));
    TBytes wire(513);
    EXPECT_EQ(ModbusFrame::encode(big, tmASCII, wire.data(), wire.size()), 513u);
    try {
        ModbusFrame::encode(big, tmASCII, wire.data(), 512);
        FAIL() << "no error";
    } catch (const EModbusError& e) {
        EXPECT_STREQ(e.what(), "Failed to encode frame");
    }
    TModbusBuffer small(16);
    try {
        // 17 RTU wire bytes cannot fit a buffer of capacity 16, so decode throws instead of
        // returning false.
        ModbusFrame::decode(wire.data(), 17, tmRTU, cmClient, small);
        FAIL() << "no error";
    } catch (const EModbusError& e) {
        EXPECT_STREQ(e.what(), "Failed to decode frame");
    }
    TModbusBuffer empty(256);
    // An empty buffer gives a length of 0 rather than an error.
    EXPECT_EQ(ModbusFrame::encode(empty, tmRTU, wire.data(), wire.size()), 0u);
}

TEST(ModbusFrame, SilentIntervalTimeHasA16MillisecondFloor)
{
    // The expectations follow ceil(interval × bits × 1000 / baud) in RTU, where bits are data plus
    // parity plus stop. In ASCII the interval is taken directly as milliseconds. Both results are
    // then raised to at least 16.
    const struct {
        TTransmissionMode mode;
        std::uint32_t interval, baud;
        TDataBits data;
        TParityScheme parity;
        TStopBits stop;
        std::uint32_t expected;
    } cases[] = {
        {tmRTU, 4, 19200, db8, psEven, sb1, 16},   // 3 ms raised to the floor
        {tmRTU, 4, 1200, db8, psEven, sb1, 34},    // ceil(10 × 4 × 1000 / 1200)
        {tmRTU, 4, 1200, db7, psNone, sb2, 30},    // 7 + 2 bits: exactly 30
        {tmRTU, 4, 300, db8, psNone, sb1, 120},    // 9 bits: exactly 120
        {tmRTU, 0, 110, db8, psEven, sb2, 16},     // no character times: floor
        {tmRTU, 4, 0, db8, psEven, sb1, 16},       // no rate: floor instead of a division by zero
        {tmASCII, 1000, 19200, db7, psEven, sb1, 1000},
        {tmASCII, 3, 19200, db7, psEven, sb1, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModbusFrame::silentIntervalTime(c.mode, c.interval, c.baud, c.data, c.parity, c.stop), c.expected)
            << c.interval << " × " << c.baud;
    }
}

TEST(ModbusFrame, EchoRule)
{
    const TBytes sent{1, 2, 3, 4, 5};
    // A reply counts as echoed only when it begins with every sent byte. The echo is then removed
    // by moving the remaining bytes to the front and shortening length. A partial or mismatched
    // echo leaves the data and length untouched.
    const struct {
        TBytes received;
        ModbusFrame::TEchoResult result;
        TBytes left;
    } cases[] = {
        {{1, 2, 3, 4, 5}, ModbusFrame::TEchoResult::EchoOnly, {}},
        {{1, 2, 3, 4, 5, 9, 8, 7}, ModbusFrame::TEchoResult::EchoStripped, {9, 8, 7}},
        {{1, 2, 3, 4, 6, 9}, ModbusFrame::TEchoResult::NoEcho, {1, 2, 3, 4, 6, 9}},
        {{1, 2, 3}, ModbusFrame::TEchoResult::NoEcho, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        TBytes received = c.received;
        std::size_t length = received.size();
        EXPECT_EQ(ModbusFrame::stripEcho(sent.data(), sent.size(), received.data(), length), c.result);
        EXPECT_EQ(TBytes(received.begin(), received.begin() + static_cast<long>(length)), c.left);
    }
}

TEST(ModbusBuffer, MisuseRaisesTheFixedMessages)
{
    // Word access needs two bytes inside Capacity, so a word at position 3 fails with capacity 4.
    // Positions are checked against Size, and sizes against Capacity.
    const struct {
        const char* name;
        std::function<void(TModbusBuffer&)> action;
        const char* message;
    } cases[] = {
        {"write past capacity", [](TModbusBuffer& b) { b.SetPosition(3); b.writeWord(1); },
            "There is not enough space in the buffer to perform the requested action"},
        {"read word at the last byte", [](TModbusBuffer& b) { b.SetPosition(3); b.readWord(); },
            "There is not enough space in the buffer to perform the requested action"},
        {"position past size", [](TModbusBuffer& b) { b.SetPosition(4); }, "Buffer position is invalid (4)"},
        {"negative position", [](TModbusBuffer& b) { b.SetPosition(-1); }, "Buffer position is invalid (-1)"},
        {"seek past size", [](TModbusBuffer& b) { b.SetPosition(2); b.seek(TModbusBuffer::soForward2); },
            "Buffer position is invalid (4)"},
        {"size past capacity", [](TModbusBuffer& b) { b.SetSize(5); }, "Buffer size is invalid (5)"},
        {"negative size", [](TModbusBuffer& b) { b.SetSize(-2); }, "Buffer size is invalid (-2)"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh buffer, so one failed action cannot affect the next.
        TModbusBuffer b(4);
        b.writeByte(0x12);
        b.writeByte(0x34);
        b.writeByte(0x56); // Size 3 of Capacity 4
        try {
            c.action(b);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EModbusError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(ModbusBuffer, ReadsDoNotAdvanceAndWordsAreBigEndian)
{
    TModbusBuffer b(8);
    // writeWord stores big-endian and writeWordNative stores in host order. Both advance the
    // position, so Size becomes 4.
    b.writeWord(0x1234);
    b.writeWordNative(0x5678);
    EXPECT_EQ(b.Size(), 4);
    b.SetPosition(0);
    EXPECT_EQ(b.readWord(), 0x1234);
    // readWord leaves the position at 0, so a second read returns the same word.
    EXPECT_EQ(b.readWord(), 0x1234);
    b.seek(TModbusBuffer::soForward2);
    EXPECT_EQ(b.readWordNative(), 0x5678);
    // readByte reads at position 2, where the native word begins.
    EXPECT_EQ(b.readByte(), 0x78);
    // Shrinking pulls the position back with it.
    b.SetPosition(4);
    b.SetSize(1);
    EXPECT_EQ(b.Position(), 1);
    // Reads check room against the capacity only, not the valid size.
    EXPECT_NO_THROW(b.readWord());
}

// ---- receiving one frame from a real line ----

class FrameReceive : public ::testing::Test {
protected:
    // The port reads from the master side and send writes to the slave side, so every byte sent
    // arrives as receive input.
    void SetUp() override { port.hook(pty.master); }
    void send(const std::string& text) { writeAll(pty.slave, TBytes(text.begin(), text.end())); }

    TPtyPair pty;
    TSerialPort port;
    // 513 bytes is the longest ASCII frame, a full 255-byte buffer encoded as worked out in the
    // encode test.
    TBytes wire = TBytes(513);
};

TEST_F(FrameReceive, RtuFrameEndsAtSilenceAndJoinsBurstsWithinIt)
{
    // The 3 ms gap is far below the 150 ms silence, so both bursts form one frame. The 400 ms gap
    // is longer, so the final two bytes wait for a later receive.
    std::thread writer([this] {
        writeAll(pty.slave, {1, 3, 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        writeAll(pty.slave, {0, 0x2A});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        writeAll(pty.slave, {9, 9});
    });
    const std::size_t length = ModbusFrame::receiveRtu(port, wire.data(), 256, 1000, 150);
    writer.join();
    EXPECT_EQ(TBytes(wire.begin(), wire.begin() + static_cast<long>(length)), TBytes({1, 3, 2, 0, 0x2A}));
    // A zero time-out returns 0 even though two bytes are already on the line. Those bytes stay
    // for the next call.
    EXPECT_EQ(ModbusFrame::receiveRtu(port, wire.data(), 256, 0, 40), 0u) << "a zero time-out waits for nothing";
    EXPECT_EQ(ModbusFrame::receiveRtu(port, wire.data(), 256, 1000, 40), 2u);
}

TEST_F(FrameReceive, RtuBytesBeyondTheWireBufferAreNotStored)
{
    send(std::string(300, 'x'));
    // Only 256 bytes of room are offered, so the count stops there even though 300 bytes were
    // sent.
    EXPECT_EQ(ModbusFrame::receiveRtu(port, wire.data(), 256, 1000, 20), 256u);
}

TEST_F(FrameReceive, AsciiScannerSkipsNoiseAndRestartsAtColon)
{
    const struct {
        std::string line;
        std::string frame;
    } cases[] = {
        {"noise:0103\r\n", ":0103\r\n"},
        {":01:0203\r\n", ":0203\r\n"},            // a second ':' restarts the frame
        {":01\rX:0304\r\ntrailing", ":0304\r\n"}, // CR without LF drops what came before
    };
    for (const auto& c : cases) {
        // Purging both directions first drops whatever the previous case left, such as the text
        // after its frame.
        port.purge(true, true);
        send(c.line);
        const std::size_t length = ModbusFrame::receiveAscii(port, wire.data(), wire.size(), 1000, 50);
        EXPECT_EQ(std::string(wire.begin(), wire.begin() + static_cast<long>(length)), c.frame) << c.line;
        settle(10);
    }
    port.purge(true, true);
    // This frame never ends with CR LF, so the 30 ms silence ends it and the five characters
    // received so far are returned.
    send(":0102");
    EXPECT_EQ(ModbusFrame::receiveAscii(port, wire.data(), wire.size(), 1000, 30), 5u)
        << "an unfinished frame ends at the silence with what was counted";
    EXPECT_EQ(ModbusFrame::receiveAscii(port, wire.data(), wire.size(), 0, 30), 0u);
}

TEST_F(FrameReceive, AsciiCharactersAfterTheFrameWaitForTheNextReceive)
{
    // An echo and its reply arriving in one read: the reply must not be lost.
    send(":0103\r\n:0204\r\n");
    std::vector<std::uint8_t> carry;
    // The second frame, read in the same burst as the first, goes into carry. The next call takes
    // it from there before reading the port.
    std::size_t length = ModbusFrame::receiveAscii(port, wire.data(), wire.size(), 1000, 50, &carry);
    EXPECT_EQ(std::string(wire.begin(), wire.begin() + static_cast<long>(length)), ":0103\r\n");
    length = ModbusFrame::receiveAscii(port, wire.data(), wire.size(), 1000, 50, &carry);
    EXPECT_EQ(std::string(wire.begin(), wire.begin() + static_cast<long>(length)), ":0204\r\n");
    EXPECT_TRUE(carry.empty());
}

// ---- the end of an RTU reply by its own length ----

namespace {

// Reads pairs of hex digits and skips spaces, so every byte must be written as two full digits.
TBytes hex(const char* text)
{
    TBytes bytes;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

TBytes joined(std::initializer_list<TBytes> parts)
{
    TBytes all;
    for (const TBytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A line as a script of chunks: each wait for a character makes the next chunk
// readable; an empty chunk is a gap longer than that wait, which then fails.
struct ScriptedLine : TFrameSource {
    explicit ScriptedLine(std::vector<TBytes> chunks) : chunks(std::move(chunks)) {}
    // Records each time-out it is asked for. While a chunk is readable it returns true without
    // consuming anything. After the last chunk it returns false and leaves lastWaitFailed as it
    // was.
    bool waitForCharacter(std::uint32_t timeoutMs) override
    {
        waits.push_back(timeoutMs);
        if (readable || next >= chunks.size())
            return readable;
        // An empty chunk is a gap: it is consumed and the wait fails, which the tests read back as
        // a frame ended by silence.
        if (chunks[next].empty()) {
            ++next;
            lastWaitFailed = true;
            return false;
        }
        readable = true;
        lastWaitFailed = false;
        return true;
    }
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t room) override
    {
        // Nothing is delivered until a wait has made the current chunk readable.
        if (!readable)
            return 0;
        TBytes& chunk = chunks[next];
        const std::size_t n = std::min(room, chunk.size());
        std::copy_n(chunk.begin(), n, buffer);
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(n));
        // A drained chunk moves the index on, so the next chunk needs another wait before it can
        // be read.
        if (chunk.empty()) {
            ++next;
            readable = false;
        }
        return n;
    }
    std::vector<TBytes> chunks;
    // Index of the chunk to make readable or read next.
    std::size_t next = 0;
    bool readable = false;
    bool lastWaitFailed = false;
    // Each time-out passed to waitForCharacter, so a test can check whether a receive waited at
    // all.
    std::vector<std::uint32_t> waits;
};

// Complete replies of every function the client sends, and an exception reply.
const TBytes everyReply[] = {
    rtuFrame(hex("11 01 05 CD 6B B2 0E 1B")),       // read coils
    rtuFrame(hex("11 02 03 AC DB 35")),             // read discrete inputs
    rtuFrame(hex("11 03 06 02 2B 00 00 00 64")),    // read holding registers
    rtuFrame(hex("11 04 02 00 0A")),                // read input registers
    rtuFrame(hex("11 05 00 AC FF 00")),             // write single coil
    rtuFrame(hex("11 06 00 01 00 03")),             // write single register
    rtuFrame(hex("11 07 6D")),                      // read exception status
    rtuFrame(hex("11 08 00 00 A5 37")),             // diagnostics
    rtuFrame(hex("11 0B 00 00 01 08")),             // comm event counter
    rtuFrame(hex("11 0C 08 00 00 01 08 01 21 20 00")), // comm event log
    rtuFrame(hex("11 0F 00 13 00 0A")),             // write multiple coils
    rtuFrame(hex("11 10 00 01 00 02")),             // write multiple registers
    rtuFrame(hex("11 11 03 47 00 FF")),             // report server id
    rtuFrame(hex("11 14 0C 05 06 0D FE 00 20 05 06 33 CD 00 40")), // read file record
    rtuFrame(hex("11 15 09 06 00 04 00 07 00 01 06 AF")), // write file record
    rtuFrame(hex("11 16 00 04 00 F2 00 25")),       // mask write register
    rtuFrame(hex("11 17 04 00 FE 0A CD")),          // read/write multiple registers
    rtuFrame(hex("11 18 00 06 00 02 01 B8 12 84")), // read FIFO queue
    rtuFrame(hex("11 83 02")),                      // exception reply
};

} // namespace

TEST(RtuFrameEnd, EveryReplyIsCompleteExactlyAtItsOwnLength)
{
    for (const TBytes& reply : everyReply) {
        const std::string name = "function " + std::to_string(reply[1]);
        EXPECT_EQ(ModbusFrame::completeRtuReply(reply.data(), reply.size()), reply.size()) << name;
        // Every proper prefix, including zero bytes, gives 0 rather than a partial length.
        for (std::size_t n = 0; n < reply.size(); ++n)
            EXPECT_EQ(ModbusFrame::completeRtuReply(reply.data(), n), 0u) << name << ", first " << n << " bytes";
        // Extra bytes after a reply do not lengthen it, so data that follows is not taken into the
        // frame.
        const TBytes trailing = joined({reply, {0x00, 0xFF}});
        EXPECT_EQ(ModbusFrame::completeRtuReply(trailing.data(), trailing.size()), reply.size()) << name;
        TBytes damaged = reply;
        damaged[damaged.size() - 3] ^= 0x01; // a wrong byte: the CRC no longer checks
        EXPECT_EQ(ModbusFrame::completeRtuReply(damaged.data(), damaged.size()), 0u) << name;
    }
    // A function with no length rule of its own is left to the silence.
    const TBytes custom = rtuFrame(hex("11 41 01 02"));
    // rtuReplyLength reports unknownLength for function 0x41, and completeRtuReply turns that into
    // 0.
    EXPECT_EQ(ModbusFrame::rtuReplyLength(custom.data(), custom.size()), ModbusFrame::unknownLength);
    EXPECT_EQ(ModbusFrame::completeRtuReply(custom.data(), custom.size()), 0u);
}

TEST(RtuFrameEnd, ReceiveEndsAtTheLastByteOrAtTheSilence)
{
    const TBytes ours = rtuFrame(hex("01 03 04 00 0A 00 0B"));
    const TBytes other = rtuFrame(hex("02 03 02 12 34"));
    const TBytes request = rtuFrame(hex("01 03 00 00 00 02"));
    const TBytes head(ours.begin(), ours.begin() + 4);
    const TBytes tail(ours.begin() + 4, ours.end());
    const TBytes silence;
    // silence is an empty chunk, a gap longer than any wait, and endedBySilence records whether
    // the last wait hit one. The first complete frame ends a non-strict receive, even when it
    // comes from another unit, and the rest goes to carry.
    const struct {
        const char* name;
        std::vector<TBytes> line;
        bool strict;
        bool echo;
        TBytes frame;
        TBytes carry;
        bool endedBySilence;
    } cases[] = {
        {"whole reply in one read", {ours, silence}, false, false, ours, {}, false},
        {"split with a gap shorter than the silence", {head, tail, silence}, false, false, ours, {}, false},
        {"split with a gap longer than the silence", {head, silence, tail}, false, false, head, {}, true},
        {"trailing bytes after a complete reply", {joined({ours, {0xAA, 0x55}}), silence}, false, false, ours,
         {0xAA, 0x55}, false},
        {"another unit's reply, then ours", {joined({other, ours}), silence}, false, false, other, ours, false},
        {"a partial frame", {head, silence}, false, false, head, {}, true},
        {"echo then reply", {request, ours, silence}, false, true, joined({request, ours}), {}, false},
        {"echo alone", {request, silence}, false, true, request, {}, true},
        {"strict: a complete reply waits for the silence", {ours, silence}, true, false, ours, {}, true},
        {"strict: trailing bytes join the frame", {ours, {0xAA}, silence}, true, false, joined({ours, {0xAA}}), {},
         true},
    };
    for (const auto& c : cases) {
        ScriptedLine line(c.line);
        std::vector<std::uint8_t> carry;
        // The first field is true unless strict, so a strict receive ignores the reply's own
        // length and waits for the silence. When echo is set, the sent request is passed, and the
        // length check starts after it.
        ModbusFrame::TRtuFrameEnd end{!c.strict, c.echo ? request.data() : nullptr, c.echo ? request.size() : 0,
            &carry};
        TBytes wire(256);
        // 1000 ms is the time-out and 16 ms the silence.
        const std::size_t length = ModbusFrame::receiveRtu(line, wire.data(), wire.size(), 1000, 16, end);
        EXPECT_EQ(TBytes(wire.begin(), wire.begin() + static_cast<long>(length)), c.frame) << c.name;
        EXPECT_EQ(carry, c.carry) << c.name;
        EXPECT_EQ(line.lastWaitFailed, c.endedBySilence) << c.name;
    }
}

TEST(RtuFrameEnd, BytesAfterAReplyAreTheNextReceiveWithoutWaiting)
{
    const TBytes ours = rtuFrame(hex("01 06 00 05 00 09"));
    const TBytes other = rtuFrame(hex("07 06 00 05 00 09"));
    // One chunk holds both frames, so the first receive reads them all and keeps the second in
    // carry.
    ScriptedLine line({joined({other, ours})});
    std::vector<std::uint8_t> carry;
    TBytes wire(256);
    const ModbusFrame::TRtuFrameEnd end{true, nullptr, 0, &carry};
    ASSERT_EQ(ModbusFrame::receiveRtu(line, wire.data(), wire.size(), 1000, 16, end), other.size());
    const std::size_t waits = line.waits.size();
    // The second receive is served from carry. That reply is complete by its length, so the line
    // is never asked to wait.
    ASSERT_EQ(ModbusFrame::receiveRtu(line, wire.data(), wire.size(), 1000, 16, end), ours.size());
    EXPECT_EQ(TBytes(wire.begin(), wire.begin() + static_cast<long>(ours.size())), ours);
    EXPECT_EQ(line.waits.size(), waits) << "the carried reply was complete: no wait at all";
    EXPECT_TRUE(carry.empty());
}

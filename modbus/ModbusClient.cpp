/*
 * Builds Modbus requests for one client, queues them on its connection and decodes each finished
 * transaction into the matching event callback. Each request method checks counts and start
 * addresses, then hands queueRequest a lambda that writes the data after the server address and
 * function byte; queueRequest appends the checksum for the connection's transmission mode and
 * queues the transaction under a fresh ID. processTransaction re-reads a transaction's own request
 * to recover its parameters, checks the reply against them, fires the event and updates the
 * consecutive-failure count. Queueing and processing both need an active connection.
 */
#include "modbus/ModbusClient.h"

#include "modbus/FunctionCode.h"
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusTransaction.h"

#include <algorithm>
#include <atomic>

namespace {
// Process-wide counter: each client takes the next value when constructed and stamps it on every
// transaction it queues; being atomic, clients built on different threads still get distinct
// serials.
std::atomic<std::uint64_t> nextSerial{1};

// Walks a frame from offset 2 with seek, so that a walk past the valid bytes
// fails with "Buffer position is invalid". A reply's checksum is not data: a
// reply too short for what it should hold must not lend its CRC or LRC bytes
// as values.
class TFrameReader {
public:
    // end_ is the frame's size minus its checksum bytes; for example a reply of Size 9 in RTU mode
    // (2 checksum bytes) gives end_ 7. Requests are read with the default 0.
    explicit TFrameReader(TModbusBuffer& frame, int checksumLength = 0)
        : frame_(frame), end_(frame.Size() - checksumLength)
    {
        // Offset 2 skips the server address and the function byte, so the first read returns the
        // first data field.
        frame_.SetPosition(2);
    }
    std::uint8_t byte()
    {
        need(1);
        const std::uint8_t v = frame_.readByte();
        // Advancing with seek rather than by plain arithmetic also applies the buffer's own
        // 0..Size position check.
        frame_.seek(TModbusBuffer::soForward1);
        return v;
    }
    std::uint16_t word()
    {
        need(2);
        const std::uint16_t v = frame_.readWord();
        frame_.seek(TModbusBuffer::soForward2);
        return v;
    }

private:
    // With end_ 7, a word read at position 5 passes and one at position 6 throws, so a short reply
    // fails here instead of yielding its checksum bytes as data.
    void need(int bytes) const
    {
        if (frame_.Position() + bytes > end_)
            throw EModbusError("Buffer position is invalid");
    }

    TModbusBuffer& frame_;
    int end_;
};

// Indexed by TDiagnosticAction; each entry is the diagnostic sub-function sent for that action.
// Two entries hold sub-function 1, and the reverse lookup in processDiagnostics finds the first of
// them, then tells the event-log-clearing action apart by the data word 0xFF00.
constexpr std::uint16_t subFunctions[] = {0, 1, 1, 2, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};

void checkCount(int count, int maximum, const char* pattern)
{
    // The message names the maximum: asking for 126 registers with maximum 125 gives "Register
    // count must be between 1 and 125"; a count of 0 fails the same way.
    if (count < 1 || count > maximum)
        throw EModbusError::format(pattern, maximum);
}

void checkStart(std::uint16_t start, int count, const char* pattern)
{
    // Rejects a range running past address 65535; the sum is taken in long so it cannot wrap:
    // start 65500 with count 100 gives 65600 and throws, start 65436 with count 100 gives 65536
    // and passes.
    if (static_cast<long>(start) + count > 65536)
        throw EModbusError::format(pattern, start);
}

const char* const registerCountMessage = "Register count must be between 1 and %d";
const char* const registerStartMessage = "Starting register index is invalid (%d)";
const char* const bitCountMessage = "Bit count must be between 1 and %d";
const char* const bitStartMessage = "Starting bit index is invalid (%d)";
const char* const fileRecordCountMessage = "File record request does not fit one frame (at most %d bytes)";
} // namespace

std::uint16_t TModbusClient::diagnosticSubFunction(TDiagnosticAction action)
{
    // Plain lookup in subFunctions, the same table used to encode requests and to decode
    // diagnostic replies.
    return subFunctions[action];
}

TModbusClient::TModbusClient(QObject* owner) : QObject(owner), serial_(nextSerial++)
{
}

TModbusClient::~TModbusClient()
{
    destroying_ = true;
    // Detaching through SetConnection removes this client from its connection while the object is
    // still whole.
    SetConnection(nullptr);
}

void TModbusClient::SetConnection(TModbusConnection* connection)
{
    // Setting the current connection again does nothing, so a client is never attached twice to
    // the same connection.
    if (connection == connection_)
        return;
    // The old connection is released before the new one is attached, so this setter leaves the
    // client attached to at most one connection.
    if (connection_)
        connection_->detachClient(this);
    connection_ = connection;
    if (connection_)
        connection_->attachClient(this);
}

void TModbusClient::connectionDestroyed(TModbusConnection* connection)
{
    // A notice about a connection other than the current one changes nothing; no detach is sent,
    // since the connection is going away.
    if (connection == connection_)
        connection_ = nullptr;
}

void TModbusClient::SetMaxConsecutiveTimeouts(int value)
{
    // Anything below -1 is clamped to -1, which countFailures takes as "never count"; any real
    // change restarts the count from 0.
    if (value < -1)
        value = -1;
    if (value == maxConsecutiveTimeouts_)
        return;
    maxConsecutiveTimeouts_ = value;
    failures_ = 0;
}

void TModbusClient::SetServerAddress(std::uint8_t value)
{
    if (value == serverAddress_)
        return;
    // This client's queued requests on the connection are purged before the address changes.
    if (connection_)
        connection_->purgeClientQueue(this);
    serverAddress_ = value;
}

TModbusConnection& TModbusClient::activeConnection() const
{
    // Request methods call this first, so a missing or inactive connection is reported before any
    // count or range error.
    if (!connection_ || !connection_->Active())
        throw EModbusError("There is no active connection");
    return *connection_;
}

std::uint32_t TModbusClient::queueRequest(std::uint8_t function, const std::function<void(TModbusBuffer&)>& writeData,
    std::int32_t userData, bool custom, bool anyServerReply, std::optional<std::uint8_t> address)
{
    TModbusConnection& connection = activeConnection();
    // An explicit address overrides the client's serverAddress_ for this one request, and
    // OwnAddress records that it was given.
    const std::uint8_t server = address.value_or(serverAddress_);
    // The frame is sized by the connection's frame capacity, so a request writing more bytes than
    // that throws from checkRoom.
    auto t = std::make_unique<TModbusTransaction>(connection.frameCapacity());
    t->Info = TTransactionInfo{};
    // The returned ID matches TTransactionInfo.ID in the events, letting callers pair replies with
    // requests.
    t->Info.ID = connection.nextTransactionNumber();
    t->Info.ServerAddress = server;
    t->OwnAddress = address.has_value();
    t->Info.UserData = userData;
    t->Custom = custom;
    t->AnyServerReply = anyServerReply;
    t->Client = this;
    t->clientSerial = serial_;
    t->Request.writeByte(server);
    t->Request.writeByte(function);
    // If writeData throws, the transaction is discarded before it is queued, but its transaction
    // number has already been taken.
    writeData(t->Request);
    // The checksum is appended last, over the finished address, function and data bytes.
    ModbusFrame::appendChecksum(t->Request, connection.TransmissionMode());
    // The ID is copied before the move, because t is empty once the connection owns the
    // transaction.
    const std::uint32_t id = t->Info.ID;
    connection.queueTransaction(std::move(t));
    return id;
}

// ---- request operations ----

std::uint32_t TModbusClient::queueRead(std::uint8_t function, std::uint16_t start, std::uint16_t count,
    bool bits, std::int32_t userData, std::optional<std::uint8_t> address)
{
    activeConnection();
    // Limits are 2000 bits or 125 registers per read; for example ReadHoldingRegisters(100, 126)
    // throws "Register count must be between 1 and 125".
    checkCount(count, bits ? 2000 : 125, bits ? bitCountMessage : registerCountMessage);
    checkStart(start, count, bits ? bitStartMessage : registerStartMessage);
    return queueRequest(
        function, [&](TModbusBuffer& b) { b.writeWord(start); b.writeWord(count); }, userData, false, false, address);
}

std::uint32_t TModbusClient::ReadCoils(std::uint16_t startBit, std::uint16_t bitCount, std::int32_t userData)
{
    // Function 1 with bits set, so the bit limits and messages apply.
    return queueRead(1, startBit, bitCount, true, userData);
}

std::uint32_t TModbusClient::ReadDiscreteInputs(std::uint16_t startBit, std::uint16_t bitCount, std::int32_t userData)
{
    return queueRead(2, startBit, bitCount, true, userData);
}

std::uint32_t TModbusClient::ReadHoldingRegisters(std::uint16_t startReg, std::uint16_t regCount, std::int32_t userData)
{
    return queueRead(3, startReg, regCount, false, userData);
}

std::uint32_t TModbusClient::ReadHoldingRegistersFrom(std::uint8_t serverAddress, std::uint16_t startReg,
    std::uint16_t regCount, std::int32_t userData)
{
    return queueRead(3, startReg, regCount, false, userData, serverAddress);
}

std::uint32_t TModbusClient::ReadInputRegisters(std::uint16_t startReg, std::uint16_t regCount, std::int32_t userData)
{
    return queueRead(4, startReg, regCount, false, userData);
}

std::uint32_t TModbusClient::WriteSingleCoil(std::uint16_t bitAddr, bool bitValue, std::int32_t userData)
{
    // A coil is sent as 0xFF00 when on and 0x0000 when off; processSingleWrite decodes the same
    // two values.
    return queueRequest(
        5, [&](TModbusBuffer& b) { b.writeWord(bitAddr); b.writeWord(bitValue ? 0xFF00 : 0x0000); }, userData);
}

std::uint32_t TModbusClient::WriteSingleRegister(std::uint16_t regAddr, std::uint16_t regValue, std::int32_t userData)
{
    return queueSingleWrite(regAddr, regValue, userData, std::nullopt);
}

std::uint32_t TModbusClient::WriteSingleRegisterTo(std::uint8_t serverAddress, std::uint16_t regAddr,
    std::uint16_t regValue, std::int32_t userData)
{
    return queueSingleWrite(regAddr, regValue, userData, serverAddress);
}

std::uint32_t TModbusClient::queueSingleWrite(std::uint16_t regAddr, std::uint16_t regValue, std::int32_t userData,
    std::optional<std::uint8_t> address)
{
    return queueRequest(
        6, [&](TModbusBuffer& b) { b.writeWord(regAddr); b.writeWord(regValue); }, userData, false, false, address);
}

std::uint32_t TModbusClient::ReadExceptionStatus(std::int32_t userData)
{
    // Function 7 carries no data, so the lambda writes nothing.
    return queueRequest(7, [](TModbusBuffer&) {}, userData);
}

std::uint32_t TModbusClient::Diagnostics(TDiagnosticAction action, std::uint16_t data, std::int32_t userData)
{
    activeConnection();
    // Actions past daClearOverrunCounterAndFlag are refused before they can index subFunctions.
    if (action > daClearOverrunCounterAndFlag)
        throw EModbusError("Diagnostic action was not recognized");
    // The data word is forced: 0xFF00 for restart with event-log clear, the caller's value only
    // for return query data, and zero for every other action.
    if (action == daRestartCommsOptionAndClearEventLog)
        data = 0xFF00;
    else if (action != daReturnQueryData)
        data = 0;
    return queueRequest(
        8, [&](TModbusBuffer& b) { b.writeWord(subFunctions[action]); b.writeWord(data); }, userData);
}

std::uint32_t TModbusClient::WriteMultipleCoils(std::uint16_t startBit, const TBitValues& bitValues,
    std::int32_t userData)
{
    activeConnection();
    // Clamped to 65536 before narrowing to int, so a huge vector cannot overflow the count;
    // checkCount then rejects anything above 1968.
    const int count = static_cast<int>(std::min<std::size_t>(bitValues.size(), 65536));
    checkCount(count, 1968, bitCountMessage);
    checkStart(startBit, count, bitStartMessage);
    return queueRequest(
        15,
        [&](TModbusBuffer& b) {
            b.writeWord(startBit);
            b.writeWord(static_cast<std::uint16_t>(count));
            // Coils pack eight per byte from bit 0 up: 10 coils take 2 bytes, coil 0 is bit 0 of
            // the first byte, coil 9 is bit 1 of the second, and unused high bits stay zero.
            const int bytes = (count + 7) / 8;
            b.writeByte(static_cast<std::uint8_t>(bytes));
            for (int i = 0; i < bytes; ++i) {
                std::uint8_t packed = 0;
                for (int bit = 0; bit < 8 && i * 8 + bit < count; ++bit)
                    if (bitValues[static_cast<std::size_t>(i * 8 + bit)])
                        packed = static_cast<std::uint8_t>(packed | 1 << bit);
                b.writeByte(packed);
            }
        },
        userData);
}

std::uint32_t TModbusClient::WriteMultipleRegisters(std::uint16_t startReg, const TRegValues& regValues,
    std::int32_t userData)
{
    return queueMultipleWrite(startReg, regValues, userData, std::nullopt);
}

std::uint32_t TModbusClient::WriteMultipleRegistersTo(std::uint8_t serverAddress, std::uint16_t startReg,
    const TRegValues& regValues, std::int32_t userData)
{
    return queueMultipleWrite(startReg, regValues, userData, serverAddress);
}

std::uint32_t TModbusClient::queueMultipleWrite(std::uint16_t startReg, const TRegValues& regValues,
    std::int32_t userData, std::optional<std::uint8_t> address)
{
    activeConnection();
    const int count = static_cast<int>(std::min<std::size_t>(regValues.size(), 65536));
    // At most 123 registers, so the byte count 2 * count is at most 246 and fits its single byte.
    checkCount(count, 123, registerCountMessage);
    checkStart(startReg, count, registerStartMessage);
    return queueRequest(
        16,
        [&](TModbusBuffer& b) {
            b.writeWord(startReg);
            b.writeWord(static_cast<std::uint16_t>(count));
            b.writeByte(static_cast<std::uint8_t>(2 * count));
            for (std::uint16_t v : regValues)
                b.writeWord(v);
        },
        userData, false, false, address);
}

std::uint32_t TModbusClient::ReportServerIdentification(std::int32_t userData)
{
    return queueRequest(17, [](TModbusBuffer&) {}, userData);
}

std::uint32_t TModbusClient::ReadFileRecord(const TModbusFileRecordList& records, std::int32_t userData)
{
    activeConnection();
    // Request: 7 bytes per record; reply: 2 + 2 × length per record; both in one 253-byte PDU.
    int replyBytes = 0;
    // Example: records of 10 and 20 registers need 2 + 20 + 2 + 40 = 64 reply bytes and 14 request
    // bytes, both within 0xF5 (245); an empty list is refused too.
    for (int i = 0; i < records.count(); ++i)
        replyBytes += 2 + 2 * records.item(i).RecordLength();
    if (records.count() < 1 || 7 * records.count() > 0xF5 || replyBytes > 0xF5)
        throw EModbusError::format(fileRecordCountMessage, 0xF5);
    return queueRequest(
        20,
        [&](TModbusBuffer& b) {
            // Each sub-request takes 7 bytes: reference type, file, record and length.
            b.writeByte(static_cast<std::uint8_t>(7 * records.count()));
            for (int i = 0; i < records.count(); ++i) {
                const TModbusFileRecord& r = records.item(i);
                // Reference type 6 opens every sub-request; processFileRecordRead expects the same
                // 6 in each sub-response.
                b.writeByte(6);
                b.writeWord(r.FileNumber());
                b.writeWord(r.RecordNumber());
                b.writeWord(static_cast<std::uint16_t>(r.RecordLength()));
            }
        },
        userData);
}

std::uint32_t TModbusClient::WriteFileRecord(const TModbusFileRecordList& records, std::int32_t userData)
{
    activeConnection();
    int bytes = 0;
    // Each record needs 7 header bytes plus 2 per register: one record of 100 registers takes 207
    // bytes and fits, two take 414 and throw.
    for (int i = 0; i < records.count(); ++i)
        bytes += 7 + 2 * records.item(i).RecordLength();
    if (records.count() < 1 || bytes > 0xF5)
        throw EModbusError::format(fileRecordCountMessage, 0xF5);
    return queueRequest(
        21,
        [&](TModbusBuffer& b) {
            b.writeByte(static_cast<std::uint8_t>(bytes));
            for (int i = 0; i < records.count(); ++i) {
                const TModbusFileRecord& r = records.item(i);
                b.writeByte(6);
                b.writeWord(r.FileNumber());
                b.writeWord(r.RecordNumber());
                b.writeWord(static_cast<std::uint16_t>(r.RecordLength()));
                for (std::uint16_t v : r.Registers())
                    b.writeWord(v);
            }
        },
        userData);
}

std::uint32_t TModbusClient::MaskWriteSingleRegister(std::uint16_t regAddr, std::uint16_t andMask,
    std::uint16_t orMask, std::int32_t userData)
{
    // Address, AND mask and OR mask go in this order; processMaskWrite expects the reply to echo
    // all three.
    return queueRequest(
        22, [&](TModbusBuffer& b) { b.writeWord(regAddr); b.writeWord(andMask); b.writeWord(orMask); }, userData);
}

std::uint32_t TModbusClient::ReadWriteMultipleRegisters(std::uint16_t startRegToRead, std::uint16_t regCountToRead,
    std::uint16_t startRegToWrite, const TRegValues& regValuesToWrite, std::int32_t userData)
{
    activeConnection();
    // The read part allows up to 125 registers and the write part up to 121; each range is checked
    // against the 65536 address limit.
    checkCount(regCountToRead, 125, registerCountMessage);
    checkStart(startRegToRead, regCountToRead, registerStartMessage);
    const int writeCount = static_cast<int>(std::min<std::size_t>(regValuesToWrite.size(), 65536));
    checkCount(writeCount, 121, registerCountMessage);
    checkStart(startRegToWrite, writeCount, registerStartMessage);
    return queueRequest(
        23,
        [&](TModbusBuffer& b) {
            b.writeWord(startRegToRead);
            b.writeWord(regCountToRead);
            b.writeWord(startRegToWrite);
            b.writeWord(static_cast<std::uint16_t>(writeCount));
            b.writeByte(static_cast<std::uint8_t>(2 * writeCount));
            for (std::uint16_t v : regValuesToWrite)
                b.writeWord(v);
        },
        userData);
}

std::uint32_t TModbusClient::CustomTransaction(std::uint8_t command, const std::string& requestData,
    std::int32_t userData, bool anyServerReply)
{
    activeConnection();
    // Up to 252 data bytes may follow the function byte; more throws the same message as a full
    // buffer.
    if (requestData.size() > 252)
        throw EModbusError("There is not enough space in the buffer to perform the requested action");
    return queueRequest(
        command,
        [&](TModbusBuffer& b) {
            // Bytes are copied as given; casting char to uint8_t keeps each bit pattern.
            for (char c : requestData)
                b.writeByte(static_cast<std::uint8_t>(c));
        },
        userData, true, anyServerReply);
}

std::string TModbusClient::exceptionDescription(std::uint8_t exceptionCode)
{
    static const char* const texts[] = {"Unknown exception", "Illegal function", "Illegal data address",
        "Illegal data value", "Server device failure", "Acknowledge", "Server device busy", "Negative acknowledge",
        "Memory parity error"};
    // Codes 1 to 8 have their own texts; 0 and anything above 8 get "Unknown exception". The
    // callback may then replace the text in place.
    std::string description = exceptionCode <= 8 ? texts[exceptionCode] : texts[0];
    if (OnTranslateExceptionCode)
        OnTranslateExceptionCode(this, exceptionCode, description);
    return description;
}

// ---- reply processing ----

void TModbusClient::processTransaction(TModbusTransaction& t)
{
    // Throws without an active connection, so no event fires for a transaction processed after the
    // connection went inactive.
    activeConnection();
    // The function is taken from the request, not the reply, so an exception reply (flag 0x80 set)
    // still goes to its function's handler.
    const std::uint8_t command = t.Request.data()[1];
    if (t.Custom) {
        processCustom(t);
    } else {
        switch (command) {
        case 1: processBits(t, OnCoilsRead); break;
        case 2: processBits(t, OnDiscreteInputsRead); break;
        case FunctionCode::readHoldingRegisters: processRegisters(t, OnHoldingRegistersRead); break;
        case 4: processRegisters(t, OnInputRegistersRead); break;
        case 5:
        case FunctionCode::writeSingleRegister: processSingleWrite(t, command); break;
        case 7: processExceptionStatus(t); break;
        case 8: processDiagnostics(t); break;
        case 15:
        case FunctionCode::writeMultipleRegisters: processMultipleWrite(t, command); break;
        case 17: processServerIdentification(t); break;
        case 20: processFileRecordRead(t); break;
        case 21: processFileRecordWrite(t); break;
        case 22: processMaskWrite(t); break;
        case 23: processReadWrite(t); break;
        // Functions not listed fire only OnTransactionProcessed.
        default: break;
        }
    }
    if (OnTransactionProcessed)
        OnTransactionProcessed(this, t.Info, command, t.Custom);
    // Failures are counted after all events have fired for this transaction.
    countFailures(t.Info);
}

void TModbusClient::countFailures(const TTransactionInfo& info)
{
    // -1 turns the count off.
    if (maxConsecutiveTimeouts_ == -1)
        return;
    if (info.ReplyStatus == rsTimeout || info.ReplyStatus == rsInvalidFrame) {
        // Each attempt counts, and any other status resets the count: with limit 3, two timed-out
        // transactions of 2 attempts each give 2, then 4 > 3, which fires the event and resets to
        // 0.
        failures_ += info.Attempts;
        if (failures_ > static_cast<std::uint32_t>(maxConsecutiveTimeouts_)) {
            failures_ = 0;
            if (OnConsecutiveTimeoutLimitExceed)
                OnConsecutiveTimeoutLimitExceed(this);
        }
    } else {
        failures_ = 0;
    }
}

// Runs the reply check only for a valid reply; a mismatch or a walk past the
// reply's bytes turns the status into rsInvalidReply.
template <class Check>
static void checkReply(TModbusTransaction& t, int checksumLength, Check&& check)
{
    // Any status other than rsSuccess is left as it was; the event still fires with the preset
    // default values.
    if (t.Info.ReplyStatus != rsSuccess)
        return;
    try {
        TFrameReader reply(t.Reply, checksumLength);
        if (!check(reply))
            t.Info.ReplyStatus = rsInvalidReply;
    } catch (const EModbusError&) {
        // A read past end_ or past Size throws EModbusError, which becomes rsInvalidReply instead
        // of leaving the processor.
        t.Info.ReplyStatus = rsInvalidReply;
    }
}

void TModbusClient::processBits(TModbusTransaction& t, const TMultipleBitsAccessEvent& event)
{
    // The request is read back for the parameters it was built with; its fields are known to be
    // present.
    TFrameReader request(t.Request);
    const std::uint16_t start = request.word();
    const std::uint16_t count = request.word();
    // Preset to false, so a failed reply reports all bits false.
    TBitValues bits(count, false);
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        // Byte count expected for the bits: 10 bits need 2 bytes, 16 need exactly 2.
        const int bytes = count / 8 + (count % 8 != 0 ? 1 : 0);
        if (reply.byte() != bytes)
            return false;
        for (int i = 0; i < bytes; ++i) {
            const std::uint8_t packed = reply.byte();
            for (int bit = 0; bit < 8 && i * 8 + bit < count; ++bit)
                bits[static_cast<std::size_t>(i * 8 + bit)] = (packed >> bit) & 1;
        }
        return true;
    });
    if (event)
        event(this, t.Info, start, count, bits);
}

void TModbusClient::processRegisters(TModbusTransaction& t, const TMultipleRegistersAccessEvent& event)
{
    TFrameReader request(t.Request);
    const std::uint16_t start = request.word();
    const std::uint16_t count = request.word();
    // Preset to zero, so a failed reply reports zeros.
    TRegValues values(count, 0);
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        // A byte count one above twice the count passes this shift.
        if ((reply.byte() >> 1) != count)
            return false;
        // Each register read is checked against end_, so a reply shorter than its byte count
        // claims throws and becomes rsInvalidReply.
        for (auto& v : values)
            v = reply.word();
        return true;
    });
    if (event)
        event(this, t.Info, start, count, values);
}

void TModbusClient::processSingleWrite(TModbusTransaction& t, std::uint8_t command)
{
    TFrameReader request(t.Request);
    const std::uint16_t address = request.word();
    const std::uint16_t value = request.word();
    // The reply must echo both words; && stops after a mismatched address without reading the
    // value.
    checkReply(t, checksumLength(), [&](TFrameReader& reply) { return reply.word() == address && reply.word() == value; });
    // The coil is reported as on only when the request carried 0xFF00.
    if (command == 5) {
        if (OnSingleCoilWrite)
            OnSingleCoilWrite(this, t.Info, address, value == 0xFF00);
    } else if (OnSingleRegisterWrite) {
        OnSingleRegisterWrite(this, t.Info, address, value);
    }
}

void TModbusClient::processExceptionStatus(TModbusTransaction& t)
{
    // Eight flags, bit 0 of the status byte first.
    TExceptionStatusValues status(8, false);
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        const std::uint8_t bits = reply.byte();
        for (int bit = 0; bit < 8; ++bit)
            status[static_cast<std::size_t>(bit)] = (bits >> bit) & 1;
        return true;
    });
    if (OnExceptionStatusRead)
        OnExceptionStatusRead(this, t.Info, status);
}

void TModbusClient::processDiagnostics(TModbusTransaction& t)
{
    TFrameReader request(t.Request);
    const std::uint16_t subFunction = request.word();
    const std::uint16_t data = request.word();
    // The search stops at the first match, which decides the action for the shared sub-function 1.
    int found = -1;
    for (int i = 0; i <= daClearOverrunCounterAndFlag && found < 0; ++i)
        if (subFunctions[i] == subFunction)
            found = i;
    if (found < 0)
        throw EModbusError("Diagnostic action was not recognized");
    auto action = static_cast<TDiagnosticAction>(found);
    // Sub-function 1 with data 0xFF00 is the event-log-clearing restart, as Diagnostics encodes
    // it.
    if (action == daRestartCommsOption && data == 0xFF00)
        action = daRestartCommsOptionAndClearEventLog;
    // Replies to these actions echo the request's data word; for the others the reply's data word
    // is the result passed to OnDiagnostics.
    const bool echoes = action == daReturnQueryData || action == daRestartCommsOption
        || action == daRestartCommsOptionAndClearEventLog || action == daClearCountersAndDiagnosticRegister
        || action == daClearOverrunCounterAndFlag;
    std::uint16_t result = 0;
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        if (reply.word() != subFunction)
            return false;
        const std::uint16_t replyData = reply.word();
        if (echoes)
            return replyData == data;
        result = replyData;
        return true;
    });
    if (OnDiagnostics)
        OnDiagnostics(this, t.Info, action, result);
}

void TModbusClient::processMultipleWrite(TModbusTransaction& t, std::uint8_t command)
{
    TFrameReader request(t.Request);
    const std::uint16_t start = request.word();
    const std::uint16_t count = request.word();
    // Skips the byte count, leaving the reader on the written values.
    request.byte();
    checkReply(t, checksumLength(), [&](TFrameReader& reply) { return reply.word() == start && reply.word() == count; });
    if (command == 15) {
        TBitValues bits(count, false);
        // Written values come from the request, since a multiple-write reply carries only start
        // and count.
        for (int i = 0; i < (count + 7) / 8; ++i) {
            const std::uint8_t packed = request.byte();
            for (int bit = 0; bit < 8 && i * 8 + bit < count; ++bit)
                bits[static_cast<std::size_t>(i * 8 + bit)] = (packed >> bit) & 1;
        }
        if (OnMultipleCoilsWrite)
            OnMultipleCoilsWrite(this, t.Info, start, count, bits);
    } else {
        TRegValues values(count, 0);
        for (auto& v : values)
            v = request.word();
        if (OnMultipleRegistersWrite)
            OnMultipleRegistersWrite(this, t.Info, start, count, values);
    }
}

void TModbusClient::processServerIdentification(TModbusTransaction& t)
{
    TServerIdentificationData data;
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        // The reply's own byte count gives how many identification bytes follow, each read checked
        // against end_.
        const std::uint8_t count = reply.byte();
        data.assign(count, 0);
        for (auto& b : data)
            b = reply.byte();
        return true;
    });
    if (t.Info.ReplyStatus != rsSuccess)
        data.clear();
    if (OnServerIdentificationReport)
        OnServerIdentificationReport(this, t.Info, static_cast<int>(data.size()), data);
}

void TModbusClient::processFileRecordRead(TModbusTransaction& t)
{
    TFrameReader request(t.Request);
    // Number of sub-requests recovered from the byte count, 7 per sub-request as ReadFileRecord
    // wrote it.
    const int subRequests = request.byte() / 7;
    TModbusFileRecordList records;
    int expectedBytes = 0;
    for (int i = 0; i < subRequests; ++i) {
        request.byte();
        const std::uint16_t file = request.word();
        const std::uint16_t record = request.word();
        const std::uint16_t length = request.word();
        records.add(file, record, length);
        // Each sub-response adds a length byte, a reference type byte and 2 bytes per register,
        // the same sum ReadFileRecord bounded.
        expectedBytes += 2 * length + 2;
    }
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        if (reply.byte() != expectedBytes)
            return false;
        for (int i = 0; i < records.count(); ++i) {
            TModbusFileRecord& r = records.item(i);
            // Each sub-response starts with its length, 2 * length + 1 (reference type plus data),
            // then reference type 6: a 3-register record gives 7 then 6.
            if (reply.byte() != 2 * r.RecordLength() + 1 || reply.byte() != 6)
                return false;
            for (int k = 0; k < r.RecordLength(); ++k)
                r.SetRegister(k, reply.word());
        }
        return true;
    });
    if (OnFileRecordRead)
        OnFileRecordRead(this, t.Info, records);
}

void TModbusClient::processFileRecordWrite(TModbusTransaction& t)
{
    TFrameReader request(t.Request);
    int left = request.byte();
    TModbusFileRecordList records;
    // The request is walked by its byte count, 7 + 2 * length per record, until fewer than 7 bytes
    // remain.
    while (left >= 7) {
        request.byte();
        const std::uint16_t file = request.word();
        const std::uint16_t record = request.word();
        const std::uint16_t length = request.word();
        TModbusFileRecord& r = records.add(file, record, length);
        for (int k = 0; k < length; ++k)
            r.SetRegister(k, request.word());
        left -= 7 + 2 * length;
    }
    checkReply(t, checksumLength(), [&](TFrameReader&) {
        // The reply must equal the request byte for byte, address, function and checksum included.
        return t.Reply.Size() == t.Request.Size()
            && std::equal(t.Request.data(), t.Request.data() + t.Request.Size(), t.Reply.data());
    });
    if (OnFileRecordWrite)
        OnFileRecordWrite(this, t.Info, records);
}

void TModbusClient::processMaskWrite(TModbusTransaction& t)
{
    TFrameReader request(t.Request);
    const std::uint16_t address = request.word();
    const std::uint16_t andMask = request.word();
    const std::uint16_t orMask = request.word();
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        return reply.word() == address && reply.word() == andMask && reply.word() == orMask;
    });
    if (OnSingleRegisterMaskWrite)
        OnSingleRegisterMaskWrite(this, t.Info, address, andMask, orMask);
}

void TModbusClient::processReadWrite(TModbusTransaction& t)
{
    TFrameReader request(t.Request);
    const std::uint16_t readStart = request.word();
    const std::uint16_t readCount = request.word();
    const std::uint16_t writeStart = request.word();
    const std::uint16_t writeCount = request.word();
    request.byte();
    TRegValues written(writeCount, 0);
    // Written values come from the request; only the read values come from the reply.
    for (auto& v : written)
        v = request.word();
    TRegValues read(readCount, 0);
    checkReply(t, checksumLength(), [&](TFrameReader& reply) {
        // Same byte-count check as processRegisters.
        if ((reply.byte() >> 1) != readCount)
            return false;
        for (auto& v : read)
            v = reply.word();
        return true;
    });
    if (OnMultipleRegistersReadWrite)
        OnMultipleRegistersReadWrite(this, t.Info, readStart, readCount, read, writeStart, writeCount, written);
}

int TModbusClient::checksumLength() const
{
    // ASCII frames end in one LRC byte, RTU frames in two CRC bytes; without a connection 2 is
    // assumed.
    return connection_ && connection_->TransmissionMode() == tmASCII ? 1 : 2;
}

void TModbusClient::processCustom(TModbusTransaction& t)
{
    const TReplyStatus status = t.Info.ReplyStatus;
    // With anyServerReply the address of the server that replied is reported; only for statuses
    // that come with a reply frame.
    if (t.AnyServerReply && (status == rsInvalidReply || status == rsException || status == rsSuccess))
        t.Info.ServerAddress = t.Reply.data()[0];
    const int checksum = checksumLength();
    auto payload = [checksum](const TModbusBuffer& frame) {
        // Payload is the bytes between the function byte and the checksum: an RTU reply of Size 7
        // gives 3 bytes from offset 2, and a frame with no data gives an empty string.
        const int end = frame.Size() - checksum;
        return end > 2 ? std::string(reinterpret_cast<const char*>(frame.data()) + 2, static_cast<std::size_t>(end - 2))
                       : std::string();
    };
    const std::string requestData = payload(t.Request);
    // Response data is passed only for a successful reply; any other status gives an empty string.
    const std::string responseData = status == rsSuccess ? payload(t.Reply) : std::string();
    if (OnCustomTransactionComplete)
        OnCustomTransactionComplete(this, t.Info, t.Request.data()[1], requestData, responseData);
}

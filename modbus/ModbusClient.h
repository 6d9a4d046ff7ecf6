#pragma once
#include "modbus/ModbusFileRecordList.h"
#include "modbus/ModbusTypes.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TModbusBuffer;
class TModbusConnection;
class TModbusTransaction;

// Talks to one Modbus server through a connection: builds requests on the
// user-interface thread, queues them, and when the worker hands a finished
// transaction back checks the reply against the request and raises one typed
// event per function code, then OnTransactionProcessed.
class TModbusClient : public QObject {
    Q_OBJECT
public:
    using TBitValues = std::vector<bool>;
    using TExceptionStatusValues = std::vector<bool>;
    using TRegValues = std::vector<std::uint16_t>;
    using TServerIdentificationData = std::vector<std::uint8_t>;

    enum TDiagnosticAction : std::uint8_t {
        daReturnQueryData,
        daRestartCommsOption,
        daRestartCommsOptionAndClearEventLog,
        daReturnDiagnosticRegister,
        daForceListenOnlyMode,
        daClearCountersAndDiagnosticRegister,
        daReturnBusMessageCount,
        daReturnBusCommErrorCount,
        daReturnBusExceptionErrorCount,
        daReturnServerMessageCount,
        daReturnServerNoReplyCount,
        daReturnServerNegativeAcknowledgeCount,
        daReturnServerBusyCount,
        daReturnBusCharacterOverrunCount,
        daClearOverrunCounterAndFlag
    };
    static std::uint16_t diagnosticSubFunction(TDiagnosticAction action);

    using TMultipleBitsAccessEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint16_t startBit, std::uint16_t bitCount, const TBitValues& bitValues)>;
    using TModbusClientNotifyEvent = std::function<void(TModbusClient* sender)>;
    using TCustomTransactionCompleteEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint8_t command, const std::string& requestData, const std::string& responseData)>;
    using TDiagnosticsEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        TDiagnosticAction action, std::uint16_t result)>;
    using TExceptionStatusReadEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        const TExceptionStatusValues& statusValues)>;
    using TFileRecordAccessEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        TModbusFileRecordList& fileRecList)>;
    using TMultipleRegistersAccessEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint16_t startReg, std::uint16_t regCount, const TRegValues& regValues)>;
    using TMultipleRegistersReadWriteEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint16_t startRegToRead, std::uint16_t regCountToRead, const TRegValues& regValuesToRead,
        std::uint16_t startRegToWrite, std::uint16_t regCountToWrite, const TRegValues& regValuesToWrite)>;
    using TServerIdentificationReportEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        int count, const TServerIdentificationData& data)>;
    using TSingleCoilWriteEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint16_t bitAddr, bool bitValue)>;
    using TSingleRegisterMaskWriteEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint16_t regAddr, std::uint16_t andMask, std::uint16_t orMask)>;
    using TSingleRegisterWriteEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint16_t regAddr, std::uint16_t regValue)>;
    using TTransactionProcessedEvent = std::function<void(TModbusClient* sender, const TTransactionInfo& info,
        std::uint8_t command, bool custom)>;
    using TTranslateExceptionCodeEvent =
        std::function<void(TModbusClient* sender, std::uint8_t exceptionCode, std::string& description)>;

    explicit TModbusClient(QObject* owner = nullptr);
    ~TModbusClient() override;

    TModbusConnection* Connection() const { return connection_; }
    void SetConnection(TModbusConnection* connection);
    int MaxConsecutiveTimeouts() const { return maxConsecutiveTimeouts_; }
    void SetMaxConsecutiveTimeouts(int value);
    std::uint8_t ServerAddress() const { return serverAddress_; }
    // A changed address first drops this client's unsent requests made with
    // the old one (not those that name their own server).
    void SetServerAddress(std::uint8_t value);

    // Request operations: each returns the transaction's ID at once; the outcome
    // arrives as events. They throw EModbusError for a missing connection and
    // for arguments outside the protocol's limits.
    std::uint32_t ReadCoils(std::uint16_t startBit, std::uint16_t bitCount, std::int32_t userData = 0);
    std::uint32_t ReadDiscreteInputs(std::uint16_t startBit, std::uint16_t bitCount, std::int32_t userData = 0);
    std::uint32_t ReadHoldingRegisters(std::uint16_t startReg, std::uint16_t regCount, std::int32_t userData = 0);
    std::uint32_t ReadInputRegisters(std::uint16_t startReg, std::uint16_t regCount, std::int32_t userData = 0);
    std::uint32_t WriteSingleCoil(std::uint16_t bitAddr, bool bitValue, std::int32_t userData = 0);
    std::uint32_t WriteSingleRegister(std::uint16_t regAddr, std::uint16_t regValue, std::int32_t userData = 0);
    std::uint32_t ReadExceptionStatus(std::int32_t userData = 0);
    // `data` is sent with daReturnQueryData; the restart actions send their own.
    std::uint32_t Diagnostics(TDiagnosticAction action, std::uint16_t data = 0, std::int32_t userData = 0);
    std::uint32_t WriteMultipleCoils(std::uint16_t startBit, const TBitValues& bitValues, std::int32_t userData = 0);
    std::uint32_t WriteMultipleRegisters(std::uint16_t startReg, const TRegValues& regValues, std::int32_t userData = 0);
    std::uint32_t ReportServerIdentification(std::int32_t userData = 0);
    // The same to another server of the line than ServerAddress(): one client
    // may serve several units on one line. The reply must come from that server.
    std::uint32_t ReadHoldingRegistersFrom(std::uint8_t serverAddress, std::uint16_t startReg,
        std::uint16_t regCount, std::int32_t userData = 0);
    std::uint32_t WriteSingleRegisterTo(std::uint8_t serverAddress, std::uint16_t regAddr, std::uint16_t regValue,
        std::int32_t userData = 0);
    std::uint32_t WriteMultipleRegistersTo(std::uint8_t serverAddress, std::uint16_t startReg,
        const TRegValues& regValues, std::int32_t userData = 0);
    // Reads the file number, record number and length of each record of the list.
    std::uint32_t ReadFileRecord(const TModbusFileRecordList& records, std::int32_t userData = 0);
    std::uint32_t WriteFileRecord(const TModbusFileRecordList& records, std::int32_t userData = 0);
    std::uint32_t MaskWriteSingleRegister(std::uint16_t regAddr, std::uint16_t andMask, std::uint16_t orMask,
        std::int32_t userData = 0);
    std::uint32_t ReadWriteMultipleRegisters(std::uint16_t startRegToRead, std::uint16_t regCountToRead,
        std::uint16_t startRegToWrite, const TRegValues& regValuesToWrite, std::int32_t userData = 0);
    // Any function code with raw request data; the reply is passed on as it came.
    std::uint32_t CustomTransaction(std::uint8_t command, const std::string& requestData, std::int32_t userData = 0,
        bool anyServerReply = false);

    // Events (user-interface thread).
    TMultipleBitsAccessEvent OnCoilsRead;
    TModbusClientNotifyEvent OnConsecutiveTimeoutLimitExceed;
    TCustomTransactionCompleteEvent OnCustomTransactionComplete;
    TDiagnosticsEvent OnDiagnostics;
    TMultipleBitsAccessEvent OnDiscreteInputsRead;
    TExceptionStatusReadEvent OnExceptionStatusRead;
    TFileRecordAccessEvent OnFileRecordRead;
    TFileRecordAccessEvent OnFileRecordWrite;
    TMultipleRegistersAccessEvent OnHoldingRegistersRead;
    TMultipleRegistersAccessEvent OnInputRegistersRead;
    TMultipleBitsAccessEvent OnMultipleCoilsWrite;
    TMultipleRegistersReadWriteEvent OnMultipleRegistersReadWrite;
    TMultipleRegistersAccessEvent OnMultipleRegistersWrite;
    TServerIdentificationReportEvent OnServerIdentificationReport;
    TSingleCoilWriteEvent OnSingleCoilWrite;
    TSingleRegisterMaskWriteEvent OnSingleRegisterMaskWrite;
    TSingleRegisterWriteEvent OnSingleRegisterWrite;
    TTransactionProcessedEvent OnTransactionProcessed;
    TTranslateExceptionCodeEvent OnTranslateExceptionCode;

    // A readable text for an exception code; OnTranslateExceptionCode may replace it.
    std::string exceptionDescription(std::uint8_t exceptionCode);

    // Used by the connection.
    void processTransaction(TModbusTransaction& transaction);
    std::uint64_t serial() const { return serial_; }
    bool isDestroying() const { return destroying_; }
    void connectionDestroyed(TModbusConnection* connection);
    std::uint32_t consecutiveFailures() const { return failures_; }

private:
    // Bytes of CRC (RTU) or LRC (ASCII) at the end of every reply.
    int checksumLength() const;
    // Read requests of functions 1 to 4: start and count, checked against the
    // limit for bits (2000) or registers (125).
    std::uint32_t queueRead(std::uint8_t function, std::uint16_t start, std::uint16_t count, bool bits,
        std::int32_t userData, std::optional<std::uint8_t> address = std::nullopt);

    TModbusConnection& activeConnection() const;
    // `address`: the server the request names; none, this client's.
    std::uint32_t queueRequest(std::uint8_t function, const std::function<void(TModbusBuffer&)>& writeData,
        std::int32_t userData, bool custom = false, bool anyServerReply = false,
        std::optional<std::uint8_t> address = std::nullopt);
    std::uint32_t queueSingleWrite(std::uint16_t regAddr, std::uint16_t regValue, std::int32_t userData,
        std::optional<std::uint8_t> address);
    std::uint32_t queueMultipleWrite(std::uint16_t startReg, const TRegValues& regValues, std::int32_t userData,
        std::optional<std::uint8_t> address);
    void countFailures(const TTransactionInfo& info);
    void processBits(TModbusTransaction& t, const TMultipleBitsAccessEvent& event);
    void processRegisters(TModbusTransaction& t, const TMultipleRegistersAccessEvent& event);
    void processSingleWrite(TModbusTransaction& t, std::uint8_t command);
    void processExceptionStatus(TModbusTransaction& t);
    void processDiagnostics(TModbusTransaction& t);
    void processMultipleWrite(TModbusTransaction& t, std::uint8_t command);
    void processServerIdentification(TModbusTransaction& t);
    void processFileRecordRead(TModbusTransaction& t);
    void processFileRecordWrite(TModbusTransaction& t);
    void processMaskWrite(TModbusTransaction& t);
    void processReadWrite(TModbusTransaction& t);
    void processCustom(TModbusTransaction& t);

    TModbusConnection* connection_ = nullptr;
    int maxConsecutiveTimeouts_ = -1;
    std::uint8_t serverAddress_ = 1;
    std::uint32_t failures_ = 0;
    std::uint64_t serial_;
    bool destroying_ = false;
};

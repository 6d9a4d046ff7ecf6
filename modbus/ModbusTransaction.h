#pragma once
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusTypes.h"

#include <cstdint>

class TModbusClient;

// One request and its reply. Owned by exactly one holder at a time: the client
// that builds it, the connection's queue, the worker, then the posted hand-back.
class TModbusTransaction {
public:
    explicit TModbusTransaction(int capacity) : Request(capacity), Reply(capacity) {}

    TModbusBuffer Request;
    TModbusBuffer Reply;
    bool Custom = false;
    TTransactionInfo Info;
    // The client that queued it; clientSerial tells a live client from a new
    // one that happens to reuse the address of a destroyed one.
    TModbusClient* Client = nullptr;
    std::uint64_t clientSerial = 0;
    bool AnyServerReply = false;
    // The request names its own server (several units on one line): a change
    // of the client's address neither drops it from the queue nor its result.
    bool OwnAddress = false;
};

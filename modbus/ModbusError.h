#pragma once
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

// Misuse and I/O set-up errors of the Modbus master. what() is the fixed English
// message; systemError and detail say what the system reported, when anything.
class EModbusError : public std::runtime_error {
public:
    explicit EModbusError(const std::string& message, int systemError = 0, std::string detail = {});
    // The message with one %d replaced by each value in turn.
    static EModbusError format(const char* pattern, long long first);
    static EModbusError format(const char* pattern, long long first, long long second);

    int systemError() const { return systemError_; }
    const std::string& detail() const { return detail_; }

private:
    int systemError_;
    std::string detail_;
};

// Where exceptions raised away from their caller (in the worker, in reply
// handlers, in the settings dialog) are shown. The window installs its error
// report and r47ctl its own; without one the message goes to the log, so the
// master needs no widgets.
void setModbusExceptionDisplay(std::function<void(const QString&)> display);
void showModbusException(const QString& message);

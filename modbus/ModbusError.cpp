/*
 * Builds EModbusError values by filling %d placeholders with numbers, and sends exception reports
 * to one installable display handler. When no handler is set, or the handler throws, the report
 * goes to the Qt warning log instead.
 */
#include "modbus/ModbusError.h"

#include <QtGlobal>

EModbusError::EModbusError(const std::string& message, int systemError, std::string detail)
    : std::runtime_error(message), systemError_(systemError), detail_(std::move(detail))
{
}

// Only the first %d is replaced; text without one comes back unchanged.
static std::string replaceFirst(std::string text, long long value)
{
    const auto at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(value));
    return text;
}

EModbusError EModbusError::format(const char* pattern, long long first)
{
    return EModbusError(replaceFirst(pattern, first));
}

EModbusError EModbusError::format(const char* pattern, long long first, long long second)
{
    // The inner call fills the first %d, so the second value lands in the next one: "%d of %d"
    // with 3 and 7 gives "3 of 7".
    return EModbusError(replaceFirst(replaceFirst(pattern, first), second));
}

namespace {
std::function<void(const QString&)>& display()
{
    static std::function<void(const QString&)> current;
    return current;
}
} // namespace

void setModbusExceptionDisplay(std::function<void(const QString&)> show)
{
    display() = std::move(show);
}

void showModbusException(const QString& message)
{
    if (display()) {
        // The report itself must not throw into the code that is reporting.
        try {
            display()(message);
        } catch (...) {
            qWarning("%s", qPrintable(message));
        }
        return;
    }
    qWarning("%s", qPrintable(message));
}

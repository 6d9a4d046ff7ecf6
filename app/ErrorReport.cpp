/*
 * Routes errors to the user. guard runs a handler and passes any exception to show, which hands
 * the text to a sink installed by setSink or, without one, opens a modal message box.
 * TGuardedApplication runs event delivery through guard, so a throwing handler does not end the
 * program.
 */
#include "app/ErrorReport.h"

#include "modbus/ModbusError.h"

#include <QMessageBox>
#include <exception>

namespace {
std::function<void(const QString&)>& sinkSlot()
{
    // A function-local static, created on first use, holds the sink for the rest of the program.
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

void ErrorReport::show(const QString& message, const QString& detail)
{
    if (sinkSlot()) {
        // The sink gets message and detail joined by a newline, or the message alone when the
        // detail is empty.
        sinkSlot()(detail.isEmpty() ? message : message + u'\n' + detail);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), message, QMessageBox::Ok);
    box.setInformativeText(detail);
    box.exec();
}

void ErrorReport::guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const EModbusError& e) {
        // The serial layer's detail names the device and the system's reason.
        show(QString::fromLocal8Bit(e.what()), QString::fromStdString(e.detail()));
    } catch (const std::exception& e) {
        show(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        show(QStringLiteral("Erro desconhecido."));
    }
}

void ErrorReport::setSink(std::function<void(const QString&)> sink)
{
    sinkSlot() = std::move(sink);
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    // An exception leaves result false, which tells Qt the event was not handled.
    ErrorReport::guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

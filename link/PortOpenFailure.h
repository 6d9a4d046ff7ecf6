#pragma once
// Why a serial port would not open, from the system's error number: the few
// reasons a user can act on, told apart the same way by r47ctl's messages
// and the window's link diagnostics.
#include <QString>

#include <cstdint>

class TPortOpenFailure {
public:
    enum class TReason : std::uint8_t {
        missing,    // no such device (unplugged adapter, wrong name)
        permission, // the device exists, the user may not open it
        busy,       // another program holds it
        other,
    };

    static TReason reason(int systemError);
    // The window's words for it: "/dev/ttyUSB0: porta inexistente (...)"; a
    // port in use names the program that holds it when its lock shows it
    // ("a porta está em uso pelo r47ctl (pid 1234)").
    static QString text(const QString& device, int systemError);
};

/*
 * Maps the error number of a failed serial port open to one of four reasons and to a Portuguese
 * message that starts with the device path. reason() groups errno values. text() checks ENOTTY
 * before that grouping, names the group that owns the device for a permission error, and names the
 * program holding a busy port when TPortHolder can find it. Everything else falls back to the
 * system's own error text.
 */
#include "link/PortOpenFailure.h"

#include "files/SystemErrorText.h"
#include "modbus/PortHolder.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>

TPortOpenFailure::TReason TPortOpenFailure::reason(int systemError)
{
    // ENOENT, ENXIO and ENODEV all mean there is no usable device at that path, and EACCES and
    // EPERM both count as permission. Every other number, ENOTTY included, is other.
    switch (systemError) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return TReason::missing;
    case EACCES:
    case EPERM: return TReason::permission;
    case EBUSY: return TReason::busy;
    default: return TReason::other;
    }
}

QString TPortOpenFailure::text(const QString& device, int systemError)
{
    const QString where = device + QStringLiteral(": ");
    // This runs before reason(), which would class ENOTTY as other and give only the generic
    // system text.
    if (systemError == ENOTTY)
        return where + QStringLiteral("não é uma porta serial");
    switch (reason(systemError)) {
    case TReason::missing:
        return where + QStringLiteral("porta inexistente (adaptador desconectado ou nome errado)");
    case TReason::permission: {
        // The group named stays "dialout" unless stat succeeds, the device's gid is not 0, and
        // getgrgid returns a group with a name.
        QString owner = QStringLiteral("dialout");
        struct stat st {};
        if (::stat(device.toLocal8Bit().constData(), &st) == 0 && st.st_gid != 0)
            if (const group* g = getgrgid(st.st_gid); g && g->gr_name)
                owner = QString::fromLocal8Bit(g->gr_name);
        return where + QStringLiteral("permissão negada (o dispositivo pertence ao grupo \"%1\"; entre nele com "
                                      "\"sudo adduser $USER %1\" e abra a sessão de novo)")
                           .arg(owner);
    }
    case TReason::busy:
        // When no holder is found, the message only says another program uses the port.
        if (const std::optional<TPortHolder> holder = TPortHolder::find(device.toStdString()))
            return where + QStringLiteral("a porta está em uso pelo %1").arg(QString::fromStdString(holder->text()));
        return where + QStringLiteral("outro programa está usando a porta");
    case TReason::other: break;
    }
    return where + SystemErrorText::reason(systemError);
}

#include "link/PortOpenFailure.h"

#include <cerrno>

TPortOpenFailure::TReason TPortOpenFailure::reason(int systemError)
{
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

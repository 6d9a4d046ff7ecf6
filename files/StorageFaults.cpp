#include "files/StorageFaults.h"

#include <mutex>

namespace {
// Saves may run on any thread: the chain of active fault objects is only
// touched under this lock. The newest object decides.
std::mutex faultsLock;
TStorageFaults* active = nullptr;
} // namespace

TStorageFaults::TStorageFaults(TAtomicFile::TStep step, int errnum, int saves)
    : m_step(step), m_errnum(errnum), m_left(saves > 0 ? saves : -1)
{
    const std::lock_guard lock(faultsLock);
    m_previous = active;
    active = this;
}

TStorageFaults::~TStorageFaults()
{
    const std::lock_guard lock(faultsLock);
    // Scoped objects end in reverse order; one ending out of order is taken out of the chain.
    for (TStorageFaults** link = &active; *link; link = &(*link)->m_previous) {
        if (*link == this) {
            *link = m_previous;
            break;
        }
    }
}

int TStorageFaults::failed() const
{
    const std::lock_guard lock(faultsLock);
    return m_failed;
}

int TStorageFaults::at(TAtomicFile::TStep step)
{
    const std::lock_guard lock(faultsLock);
    TStorageFaults* f = active;
    if (!f || f->m_step != step || f->m_left == 0)
        return 0;
    if (f->m_left > 0)
        --f->m_left;
    ++f->m_failed;
    return f->m_errnum;
}

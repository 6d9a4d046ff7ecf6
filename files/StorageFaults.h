#pragma once
// A failing disk on demand: while one of these lives, the atomic saves of the
// process fail at the chosen step with the chosen errno, as a full disk or a
// dying memory stick would. TAtomicFile asks it at every step, so every writer
// of the programs meets the fault on its real path, with no double of its own.
// A write fault lets half of the piece reach the temporary file first, as a
// disk that fills up in the middle of a write does.
#include "files/AtomicFile.h"

class TStorageFaults {
public:
    // The next 'saves' saves fail (every save while this lives when 0).
    TStorageFaults(TAtomicFile::TStep step, int errnum, int saves = 0);
    ~TStorageFaults();
    TStorageFaults(const TStorageFaults&) = delete;
    TStorageFaults& operator=(const TStorageFaults&) = delete;

    // Saves made to fail so far.
    int failed() const;

    // For TAtomicFile: the errno the step must fail with, or 0 to go on.
    static int at(TAtomicFile::TStep step);

private:
    TAtomicFile::TStep m_step;
    int m_errnum;
    int m_left; // saves still to fail; negative: no limit
    int m_failed = 0;
    TStorageFaults* m_previous;
};

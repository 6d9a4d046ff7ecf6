#pragma once
// What the window's end-to-end tests share beyond their fixture: the time
// they wait, and for the long-running ones (fault soak, reconnects) their
// counts from the environment and the process's own measures they print.
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace LinkHarness {

constexpr int waitMs = 15000;
// The write-back sequence's steps for tests that do not look at its pace:
// still one timer tick per step, in order, but not 900 ms apart.
constexpr int quickWriteBackStepMs = 10;

// A count from the environment (the long runs), else the test script's.
inline int countFromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

inline int openFileDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

inline long residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace LinkHarness

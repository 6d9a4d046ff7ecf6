#pragma once
// What the benchmarks that run whole programs share: waiting on the event
// loop, starting r47sim on many TCP ports, and reading a process's CPU time
// and resident memory.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace bench {

// Runs the event loop for this long.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// This process's CPU time (user and system), in seconds.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Another process's CPU time (user and system), in seconds; 0 when it is gone.
inline double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A process's resident memory in KiB ("self" for this one).
inline double residentKiB(const QString& pid = QStringLiteral("self"))
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0 : 0;
}

// Starts the simulator on 'portCount' TCP ports (with 'extra' options) and
// returns the ports it listens on; fewer when it did not come up.
inline std::vector<quint16> startSimulator(QProcess& sim, const QString& program, int portCount,
                                           const QStringList& extra = {})
{
    sim.start(program, QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--tcp-count"),
                                   QString::number(portCount)} +
                           extra);
    std::vector<quint16> ports;
    QByteArray out;
    QElapsedTimer started;
    started.start();
    static const QRegularExpression listening(QStringLiteral("port (\\d+)"));
    while (static_cast<int>(ports.size()) < portCount && started.elapsed() < 20000) {
        sim.waitForReadyRead(200);
        out += sim.readAllStandardOutput();
        ports.clear();
        for (const QByteArray& line : out.split('\n'))
            if (const QRegularExpressionMatch m = listening.match(QString::fromUtf8(line));
                m.hasMatch() && line.endsWith(m.captured(1).toUtf8()))
                ports.push_back(static_cast<quint16>(m.captured(1).toUInt()));
    }
    return ports;
}

} // namespace bench

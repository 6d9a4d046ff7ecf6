// r47ctl and the parameter file on a disk that fails: "params get" over an
// existing file keeps it, names it with the reason and exits 3, never "saved";
// first with the storage fault seam, then on a small disk really filled up;
// and a monitor log that cannot be written ends the monitor with the reason.
#include "CtlFixture.h"

#include "cli/CtlCommands.h"
#include "files/StorageFaults.h"
#include "params/ParameterFile.h"

#include "common/TestFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
using TStep = TAtomicFile::TStep;

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray oldParameterFile()
{
    QByteArray b;
    for (int i = 0; i < TParameterFile::savedBytes; ++i)
        b.append(static_cast<char>(0xC0 ^ i));
    return b;
}

// A 64 KiB tmpfs over a folder of the test's own: a disk that really fills
// up, in a few writes. Mounting needs root, as the CI runs; unmounted however
// the test ends.
class TSmallDisk {
public:
    explicit TSmallDisk(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~TSmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }

    // Writes a filler file until the disk refuses it; true when it refused for lack of room.
    bool fill() const
    {
        const int fd = ::open((m_folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'F');
        int refused = 0;
        for (int i = 0; i < 64 && refused == 0; ++i)
            if (::write(fd, block.constData(), static_cast<std::size_t>(block.size())) < 0)
                refused = errno;
        ::close(fd);
        return refused == ENOSPC;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    std::string m_error;
};
} // namespace

// In this process, so the seam reaches the save: each failure is named with
// the system's reason and the step, exit code 3, and nothing said saved.
TEST_F(CtlFixture, ParamsGetOnAFailingDiskKeepsTheFileAndSaysWhy)
{
    const struct {
        TStep step;
        int errnum;
    } cases[] = {{TStep::write, ENOSPC}, {TStep::sync, EIO}, {TStep::rename, EACCES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TAtomicFile::stepName(c.step));
        const QString site = file(QStringLiteral("site.par"), oldParameterFile());
        const TCtlOptions options = TCtlOptions::parse(QStringList{QStringLiteral("r47ctl")} + tcp() +
                                                       QStringList{QStringLiteral("params"), QStringLiteral("get"), site});
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        TStorageFaults faults(c.step, c.errnum);
        try {
            TCtlCommands(options, out, err).run();
            ADD_FAILURE() << "the save was taken for done";
        } catch (const TCtlError& e) {
            EXPECT_EQ(e.code(), TExitCode::fileError);
            const QString message = QString::fromStdString(e.what());
            EXPECT_TRUE(message.contains(site)) << e.what();
            EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(c.errnum)))) << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("(%1 step)").arg(QLatin1String(TAtomicFile::stepName(c.step)))))
                << e.what();
        }
        out.flush();
        EXPECT_FALSE(outText.contains(QStringLiteral("saved"))) << outText.toStdString();
        EXPECT_EQ(faults.failed(), 1);
        EXPECT_EQ(readFile(site), oldParameterFile());
        EXPECT_EQ(entries(dir.path()), QStringList{"site.par"});
    }
}

// A real full disk: r47ctl as a process, then the window's save of a
// parameter file, each over a site.par that must come out unchanged.
TEST_F(CtlFixture, ARealFullDiskKeepsTheParameterFileForR47ctlAndTheWindow)
{
    const QString folder = dir.filePath(QStringLiteral("disco"));
    ASSERT_TRUE(QDir().mkdir(folder));
    TSmallDisk disk(folder);
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk to fill (mounting a tmpfs needs root): " << disk.error();
    const QString site = folder + QStringLiteral("/site.par");
    {
        QFile f(site);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(oldParameterFile()), TParameterFile::savedBytes);
    }
    ASSERT_TRUE(disk.fill());

    const TCtlRun r = run(tcp() << QStringLiteral("params") << QStringLiteral("get") << site);
    EXPECT_EQ(r.exitCode, static_cast<int>(TExitCode::fileError)) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(site)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("saved"))) << r.out.toStdString();
    EXPECT_EQ(readFile(site), oldParameterFile());
    EXPECT_EQ(entries(folder), (QStringList{"filler", "site.par"}));

    TParameterFile::TCopy copy{};
    copy.fill(0x0101);
    const TAtomicFile::TError error = TParameterFile::save(site, copy);
    EXPECT_EQ(error.step, TStep::write);
    EXPECT_EQ(error.errnum, ENOSPC);
    EXPECT_EQ(TParameterFile::saveFailure(site, error),
              QStringLiteral("Não foi possível gravar o arquivo site.par: disco cheio. Nenhum arquivo foi alterado."));
    EXPECT_EQ(readFile(site), oldParameterFile());
    EXPECT_EQ(entries(folder), (QStringList{"filler", "site.par"}));
}

// The monitor's log is appended to line by line; a write it cannot make
// (/dev/full refuses every one) ends the monitor with the reason and code 3.
TEST_F(CtlFixture, AMonitorLogThatCannotBeWrittenEndsTheMonitor)
{
    const TCtlRun r = run(tcp() << QStringLiteral("monitor") << QStringLiteral("--count") << QStringLiteral("2")
                                << QStringLiteral("--log") << QStringLiteral("/dev/full"));
    EXPECT_EQ(r.exitCode, static_cast<int>(TExitCode::fileError)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("/dev/full"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << r.err.toStdString();
}

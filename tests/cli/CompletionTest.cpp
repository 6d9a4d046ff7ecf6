// The bash completion of r47ctl, run by bash itself: the link options before
// the command, each command's own options after it, and for --serial the
// stable by-id names and the ports with a device behind them, never the
// virtual consoles /dev/ttyN. /dev and /sys are laid out in a folder of the test.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Makes the parent folders, then the file with the given bytes. Returns false when either step
// fails; an empty content leaves an empty file.
bool make(const QString& path, const QByteArray& content = {})
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// What the completion offers for the words typed, the last one being completed.
QStringList complete(const QString& root, const QStringList& words)
{
    // Each word goes in single quotes after a space, so an empty word stays an element: {"r47ctl",
    // ""} gives " 'r47ctl' ''".
    QString array;
    for (const QString& w : words)
        array += QStringLiteral(" '%1'").arg(w);
    // The script sources the completion and sets COMP_WORDS, and COMP_CWORD to the index of the
    // last word (2 for three words). It then calls _r47ctl and prints each entry of COMPREPLY on
    // its own line.
    const QString script = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _r47ctl; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(QStringLiteral(R47CTL_COMPLETION), array)
                               .arg(words.size() - 1);
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // _R47CTL_ROOT names the folder that stands for / when the completion looks into /dev and
    // /sys.
    env.insert(QStringLiteral("_R47CTL_ROOT"), root);
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script});
    // On a failure the list holds one line with bash's error output, so the comparison fails and
    // shows why.
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
        return {QStringLiteral("bash failed: ") + QString::fromUtf8(bash.readAllStandardError())};
    // With nothing offered, printf still prints one empty line, which SkipEmptyParts drops,
    // leaving an empty list. Sorting, as for the expected list, means the order of the offers does
    // not matter.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}
} // namespace

TEST(Completion, OffersWhatFitsTheCommandAndRealSerialPorts)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5XYZ-if00-port0");
    // In this tree ttyUSB0 and ttyS1 have a device driver, while tty5 has only a dev entry and no
    // device, so tty5 is never offered.
    for (const QString& path : {byId, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0"),
                                QStringLiteral("/dev/ttyS1"), QStringLiteral("/dev/tty5"),
                                QStringLiteral("/sys/class/tty/ttyUSB0/device/driver"),
                                QStringLiteral("/sys/class/tty/ttyS1/device/driver"),
                                QStringLiteral("/sys/class/tty/tty5/dev")})
        ASSERT_TRUE(make(r + path));
    ASSERT_TRUE(make(r + QStringLiteral("/sys/class/tty/ttyS0/device/driver")));
    // ttyS0 and ttyS1 both have a driver; only this type file tells them apart, which is why ttyS1
    // is missing from every expected list of ports.
    ASSERT_TRUE(make(r + QStringLiteral("/sys/class/tty/ttyS0/type"), "4\n"));   // a UART is there
    ASSERT_TRUE(make(r + QStringLiteral("/sys/class/tty/ttyS1/type"), "0\n"));   // none

    // An "=" between --serial and its value comes as a word of its own and must give the same
    // ports as a space.
    const struct {
        QStringList words;
        QStringList offered;
    } cases[] = {
        {{"r47ctl", ""}, {"clock", "maintenance", "monitor", "params", "scan", "serve", "status", "watch"}},
        {{"r47ctl", "serve", "--mqtt-p"}, {"--mqtt-password-file", "--mqtt-prefix"}},
        {{"r47ctl", "--serial", ""}, {byId, "/dev/ttyS0", "/dev/ttyUSB0"}},
        {{"r47ctl", "--serial", "=", ""}, {byId, "/dev/ttyS0", "/dev/ttyUSB0"}},
        {{"r47ctl", "--serial", "/dev/ttyU"}, {"/dev/ttyUSB0"}},
        {{"r47ctl", "--parity", ""}, {"E", "N", "O"}},
        {{"r47ctl", "--tcp", "10.0.0.7", "--st"}, {"--stop-bits"}},
        {{"r47ctl", "--tcp", "10.0.0.7", "params", ""}, {"diff", "get", "set", "show"}},
        {{"r47ctl", "--tcp", "10.0.0.7", "params", "set", "--"}, {"--dry-run", "--yes"}},
        {{"r47ctl", "--tcp", "10.0.0.7", "monitor", "--"}, {"--count", "--log", "--max-failures"}},
        {{"r47ctl", "--unit", "3", "status", "--"}, {"--json", "--page"}},
        {{"r47ctl", "--tcp", "10.0.0.7", "watch", "--"}, {"--max-failures"}},
        {{"r47ctl", "--tcp", "10.0.0.7", "clock", ""}, {"sync"}},
        {{"r47ctl", "--serial", "/dev/ttyUSB0", "scan", "--"}, {"--all-settings", "--from", "--json", "--to"}},
        {{"r47ctl", "--tcp", "10.0.0.7", "scan", "--from", "3", "--t"}, {"--to"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        QStringList expected = c.offered;
        expected.sort();
        // Comparing the joined strings shows both lists whole when they differ.
        EXPECT_EQ(complete(r, c.words).join(u' ').toStdString(), expected.join(u' ').toStdString());
    }
}

// The command line of r47ctl: the --opt=value form and "--", the options that
// contradict each other or do not apply to the command, and the help and the
// manual, which must name every option with the default the parser uses.
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "panel/PanelLayout.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
QStringList words(const char* line)
{
    return QStringList{QStringLiteral("r47ctl")} + QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// The reason parse() gives, or nothing when it takes the line.
std::optional<std::string> refusal(const char* line)
{
    // Only a TCtlError is caught, so any other exception from parse() leaves the test as a
    // failure; every refusal must also carry the usage exit code, and this is checked for each
    // line.
    try {
        TCtlOptions::parse(words(line));
    } catch (const TCtlError& e) {
        EXPECT_EQ(e.code(), TExitCode::usage) << line;
        return std::string(e.what());
    }
    // An empty optional means parse() accepted the line; the parsed options are dropped.
    return std::nullopt;
}
} // namespace

TEST(CtlOptions, TakesOptionEqualsValueAndEndsOptionsAtDoubleDash)
{
    // The word "-odd.par" comes after "--", so it is read as a command word and not as an option;
    // command holds three words, and the "--" itself is not among them.
    const TCtlOptions o = TCtlOptions::parse(
        words("--serial=/dev/ttyUSB1 --baud=9600 --parity=E --stop-bits=2 --unit=7 --timeout=250 params set -- -odd.par"));
    EXPECT_EQ(o.serialPort, "/dev/ttyUSB1");
    EXPECT_EQ(o.baud, 9600u);
    EXPECT_EQ(o.parity, 'E');
    EXPECT_EQ(o.stopBits, 2);
    EXPECT_EQ(o.unit, 7);
    EXPECT_EQ(o.timeoutMs, 250);
    EXPECT_EQ(o.command, (QStringList{"params", "set", "-odd.par"}));
    const TCtlOptions t = TCtlOptions::parse(words("--tcp=10.0.0.7:502 status --json"));
    EXPECT_EQ(t.host, "10.0.0.7");
    EXPECT_EQ(t.tcpPort, 502);
    // A flag takes no value, and the password stays off the command line in this form too.
    EXPECT_NE(refusal("--tcp h --json=yes status").value_or("").find("--json takes no value"), std::string::npos);
    // value_or("") turns an accepted line into an empty string, whose find() fails; the check then
    // fails instead of reading an empty optional.
    EXPECT_NE(refusal("--tcp h --password=x status").value_or("").find("never taken from the command line"),
              std::string::npos);
}

TEST(CtlOptions, RefusesWhatContradictsOrDoesNotApply)
{
    // Each reason is matched as a substring of the message. The bare "--data-bits" only requires
    // that the refusal of the value 9 names the option.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"--tcp h --serial /dev/ttyUSB0 status", "either --tcp or --serial, not both"},
        {"--serial /dev/ttyUSB0 --tcp h status", "either --tcp or --serial, not both"},
        {"--tcp h --baud 9600 status", "--baud applies to a serial link (--serial), not to --tcp"},
        {"--tcp h --parity E status", "--parity applies to a serial link"},
        {"--tcp h --stop-bits 2 status", "--stop-bits applies to a serial link"},
        {"--tcp h --ascii status", "--ascii applies to a serial link"},
        {"--tcp h --data-bits 8 status", "--data-bits applies to a serial link"},
        {"--serial /dev/ttyUSB0 --data-bits 7 status", "--data-bits 7 needs --ascii"},
        {"--serial /dev/ttyUSB0 --data-bits 9 --ascii status", "--data-bits"},
        {"--tcp h --dry-run status", "--dry-run applies to params set, not to status"},
        {"--tcp h --yes params get x.par", "--yes applies to params set, not to params get"},
        {"--tcp h --json monitor", "--json applies to status, params get, params show and scan, not to monitor"},
        {"--tcp h --page 2 watch", "--page applies to status, not to watch"},
        {"--tcp h --count 5 status", "--count applies to monitor, not to status"},
        {"--tcp h --log x clock sync", "--log applies to monitor, not to clock sync"},
        {"--tcp h --max-failures 3 status", "--max-failures applies to watch and monitor, not to status"},
        {"--tcp h --json params get -", "params get - writes the file to standard output: leave out --json"},
        {"--tcp h --from 3 status", "--from applies to scan, not to status"},
        {"--tcp h --all-settings watch", "--all-settings applies to scan, not to watch"},
        {"--tcp h --all-settings scan", "--all-settings applies to a serial link (--serial), not to --tcp"},
        {"--tcp h --unit 3 scan", "--unit does not apply to scan"},
        {"--tcp h --password-file p scan", "--password-file does not apply to scan"},
        {"--tcp h --from 20 --to 10 scan", "--from 20 lies after --to 10"},
        {"--tcp h --to 248 scan", "--to: 248 is not a number from 1 to 247"},
        {"--tcp h scan now", "scan now takes 1 words"},
    };
    // ASSERT ends the test at the first accepted line, because the next check would otherwise
    // dereference an empty optional.
    for (const auto& c : cases) {
        const std::optional<std::string> reason = refusal(c.line);
        ASSERT_TRUE(reason.has_value()) << c.line;
        EXPECT_NE(reason->find(c.reason), std::string::npos) << c.line << ": " << *reason;
    }
    // The same options where they apply.
    for (const char* fine : {"--serial /dev/ttyUSB0 --baud 9600 --parity E --stop-bits 2 --ascii status",
                             "--serial /dev/ttyUSB0 --data-bits 7 --parity E --ascii status",
                             "--tcp h params set x.par --dry-run --yes", "--tcp h monitor --count 3 --log x --max-failures 2",
                             "--tcp h watch --max-failures 5", "--tcp h status --json --page 3", "params show x.par --json",
                             "--serial /dev/ttyUSB0 --baud 9600 scan --from 2 --to 30 --all-settings --json"})
        EXPECT_FALSE(refusal(fine).has_value()) << fine << ": " << refusal(fine).value_or("");
}

// A scan waits a short time for each address unless told otherwise; the
// other commands keep the usual time-out.
TEST(CtlOptions, ScanHasAShortTimeOutOfItsOwn)
{
    // A scan with no --timeout takes scanTimeoutMs, an explicit --timeout 300 wins, and other
    // commands keep the default-constructed value; the check after these makes sure the two
    // defaults differ, or the first check would prove nothing.
    EXPECT_EQ(TCtlOptions::parse(words("--serial /dev/ttyUSB0 scan")).timeoutMs, TCtlOptions::scanTimeoutMs);
    EXPECT_EQ(TCtlOptions::parse(words("--serial /dev/ttyUSB0 --timeout 300 scan")).timeoutMs, 300);
    EXPECT_EQ(TCtlOptions::parse(words("--serial /dev/ttyUSB0 status")).timeoutMs, TCtlOptions().timeoutMs);
    EXPECT_NE(TCtlOptions::scanTimeoutMs, TCtlOptions().timeoutMs);
    // --from and --to fill firstUnit and lastUnit; without --all-settings, allSettings stays
    // false.
    const TCtlOptions o = TCtlOptions::parse(words("--tcp h scan --from 5 --to 9"));
    EXPECT_EQ(o.firstUnit, 5);
    EXPECT_EQ(o.lastUnit, 9);
    EXPECT_FALSE(o.allSettings);
}

// Every option in the help and in the manual, each with the default the
// parser really uses, and each panel key of "watch" with its legend.
TEST(CtlOptions, HelpAndManualGiveEveryOptionWithItsDefault)
{
    // The expected words come from a default-constructed TCtlOptions, so changing a default in the
    // parser without changing the help and the manual fails here. An empty QString checks only
    // that the option has an entry.
    const TCtlOptions defaults;
    const std::pair<const char*, QString> options[] = {
        {"--tcp", QStringLiteral("port %1").arg(defaults.tcpPort)},
        {"--serial", {}},
        {"--baud", QStringLiteral("default %1").arg(defaults.baud)},
        {"--parity", QStringLiteral("default %1").arg(QChar::fromLatin1(defaults.parity))},
        {"--stop-bits", QStringLiteral("default %1").arg(defaults.stopBits)},
        {"--data-bits", QStringLiteral("default %1").arg(defaults.dataBits)},
        {"--ascii", QStringLiteral("default RTU")},
        {"--unit", QStringLiteral("default %1").arg(defaults.unit)},
        {"--timeout", QStringLiteral("default %1").arg(defaults.timeoutMs)},
        {"--password-file", {}},
        {"--json", {}},
        {"--page", QStringLiteral("default %1").arg(defaults.page)},
        {"--dry-run", {}},
        {"--yes", {}},
        {"--count", {}},
        {"--log", {}},
        {"--max-failures", {}},
        {"--from", QStringLiteral("default %1").arg(defaults.firstUnit)},
        {"--to", QStringLiteral("default %1").arg(defaults.lastUnit)},
        {"--all-settings", {}},
    };
    QFile manualFile(QStringLiteral(R47CTL_MANUAL));
    ASSERT_TRUE(manualFile.open(QIODevice::ReadOnly));
    // The manual as a reader sees it: roff's escaped minus signs as plain ones, one line per paragraph line.
    const QString manual = QString::fromUtf8(manualFile.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QString help = TCtlOptions::usage();
    // Entries are looked for only after each text's options heading, so a mention in the synopsis
    // or in a command's description is not taken for the option's entry.
    const qsizetype helpOptions = help.indexOf(QStringLiteral("\noptions"));
    const qsizetype manualOptions = manual.indexOf(QStringLiteral(".SH OPTIONS"));
    ASSERT_GE(helpOptions, 0);
    ASSERT_GE(manualOptions, 0);
    // Inside the loop, the binding "words" hides the helper function of the same name.
    for (const auto& [name, words] : options) {
        SCOPED_TRACE(name);
        const QString option = QString::fromLatin1(name);
        // The option's own entry: from its name at the start of a line to the next option's entry.
        const qsizetype h = help.indexOf(QStringLiteral("\n  ") + option, helpOptions);
        ASSERT_GE(h, 0);
        const QString helpEntry = help.mid(h + 1, help.indexOf(QStringLiteral("\n  -"), h + 1) - h - 1);
        // A manual entry starts with .TP and the option in bold on the next line; its end is the
        // next .TP, searched from m + 3 so that its own .TP is skipped.
        const qsizetype m = manual.indexOf(QStringLiteral(".TP\n\\fB") + option, manualOptions);
        ASSERT_GE(m, 0);
        const QString manualEntry = manual.mid(m, manual.indexOf(QStringLiteral(".TP"), m + 3) - m);
        if (!words.isEmpty()) {
            EXPECT_TRUE(helpEntry.contains(words)) << helpEntry.toStdString();
            // simplified() joins the roff source's line breaks and runs of spaces, so a default
            // split across lines still matches; the help is compared as printed.
            EXPECT_TRUE(manualEntry.simplified().contains(words)) << manualEntry.toStdString();
        }
    }
    // Each panel key must appear in both texts as its code, one space, then its label decoded from
    // UTF-8.
    for (const TKeySpec& key : TPanelLayout::keys()) {
        const QString legend = QStringLiteral("%1 %2").arg(key.code).arg(QString::fromUtf8(key.label));
        EXPECT_TRUE(help.contains(legend)) << legend.toStdString();
        EXPECT_TRUE(manual.contains(legend)) << legend.toStdString();
    }
}

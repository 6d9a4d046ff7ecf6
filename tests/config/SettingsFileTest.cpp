/*
 * Tests of TIniFile loading, editing and saving one settings file, and of TSerialSettings reading
 * and writing its RS232 keys through it. Each test writes text into a file in a fresh temporary
 * directory, loads it, reads or writes keys, saves, and compares the bytes on disk. Section and
 * key names match without regard to case, and every byte the program did not change is written
 * back as it was. A value out of its range is reported and replaced by its default, and a path
 * that is no regular file, or is too large, is refused by load().
 */
#include "config/IniFile.h"
#include "config/SerialSettings.h"
#include "common/UnwrittenFifo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace {
// Each test gets its own temporary directory, so the settings file does not exist until writeText
// creates it.
struct SettingsFileTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("R47Series.ini")); }

    void writeText(const QByteArray& text)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The result of the write is not checked; only the open is.
        f.write(text);
    }
    QByteArray readText() const
    {
        QFile f(path());
        // An unreadable file reads as empty here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
} // namespace

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndWritesExactlyTheFourKeys)
{
    TIniFile file(path());
    // Loading a file that does not exist succeeds and leaves it empty, so every setting falls back
    // to its default with no problem reported.
    ASSERT_TRUE(file.load());
    QStringList problems;
    const TSerialSettings s = TSerialSettings::read(file, &problems);
    EXPECT_EQ(s, TSerialSettings{});
    EXPECT_EQ(s.port, "COM1");
    EXPECT_EQ(s.baudRate, 8);
    EXPECT_TRUE(problems.isEmpty());

    s.write(file);
    ASSERT_TRUE(file.save()) << file.error().toStdString();
    // With no file there is no line ending to follow, so the four keys are written under [RS232]
    // with LF endings.
    EXPECT_EQ(readText(), QByteArray("[RS232]\nPorta=COM1\nBaudrate=8\nParidade=0\nControle de fluxo=0\n"));
}

TEST_F(SettingsFileTest, RoundTripKeepsOtherSectionsKeysAndComments)
{
    // The section is written in lowercase and still read; its Extra key and the other sections
    // must come back unchanged.
    writeText("; kept\r\n[Outra]\nchave=1\n\n[rs232]\nPorta=/dev/ttyUSB0\nExtra=sim\nBaudrate=12\n\n[Fim]\nx=y\n");
    TIniFile file(path());
    ASSERT_TRUE(file.load());
    TSerialSettings s = TSerialSettings::read(file, nullptr);
    EXPECT_EQ(s.port, "/dev/ttyUSB0");
    EXPECT_EQ(s.baudRate, 12);
    s.parity = 2;
    s.flowControl = 1;
    s.write(file);
    ASSERT_TRUE(file.save());
    // The two new keys go after the section's last key and before its blank line, with LF, the
    // ending most of the file's lines use.
    EXPECT_EQ(readText(), QByteArray("; kept\r\n[Outra]\nchave=1\n\n[rs232]\nPorta=/dev/ttyUSB0\nExtra=sim\n"
                                     "Baudrate=12\nParidade=2\nControle de fluxo=1\n\n[Fim]\nx=y\n"));
    TIniFile again(path());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(TSerialSettings::read(again, nullptr), s);
}

TEST_F(SettingsFileTest, OtherLinesSurviveWhateverTheirEncoding)
{
    // A Latin-1 "ç" and a UTF-8 "ç" in sections this program does not own.
    const QByteArray other = "[Outra]\nlatin=Configura\xe7\xe3o\nutf8=Configura\xc3\xa7\xc3\xa3o\n";
    writeText(other);
    TIniFile file(path());
    ASSERT_TRUE(file.load());
    // Defaults written into a file that has no RS232 section.
    TSerialSettings{}.write(file);
    ASSERT_TRUE(file.save());
    // The file keeps its start byte for byte; the new section is appended after it.
    EXPECT_TRUE(readText().startsWith(other));
}

TEST_F(SettingsFileTest, BadValuesAreReportedAndReplacedByTheDefault)
{
    struct Case {
        const char* key;
        const char* value;
    };
    // Out of range, negative, hex, decimal and empty values, each placed in only one key.
    const Case cases[] = {
        {"Baudrate", "abc"}, {"Baudrate", "16"}, {"Baudrate", "-1"}, {"Baudrate", "0x8"},
        {"Paridade", "3"},   {"Paridade", "1.0"}, {"Controle de fluxo", "4"}, {"Controle de fluxo", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Good values everywhere but in the key under test.
        QByteArray text = "[RS232]\n";
        // For {"Paridade", "3"} this builds "[RS232]\nBaudrate=3\nParidade=3\nControle de
        // fluxo=2\n".
        for (const auto& [key, good] : {std::pair{"Baudrate", "3"}, {"Paridade", "1"}, {"Controle de fluxo", "2"}})
            text += QByteArray(key) + "=" + (std::string_view(key) == c.key ? c.value : good) + "\n";
        writeText(text);

        TIniFile file(path());
        ASSERT_TRUE(file.load());
        QStringList problems;
        const TSerialSettings s = TSerialSettings::read(file, &problems);
        // Exactly one problem, and it names the bad key; the other two keys keep their good
        // values.
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains(QString::fromLatin1(c.key)));
        const TSerialSettings defaults;
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(s.baudRate, key == "Baudrate" ? defaults.baudRate : 3);
        EXPECT_EQ(s.parity, key == "Paridade" ? defaults.parity : 1);
        EXPECT_EQ(s.flowControl, key == "Controle de fluxo" ? defaults.flowControl : 2);
    }
}

TEST_F(SettingsFileTest, UnwritableLocationIsReportedNotIgnored)
{
    // The file's parent is made a regular file below, so that directory cannot exist.
    TIniFile file(dir.filePath(QStringLiteral("no-such-dir-file/R47Series.ini")));
    // A file standing where the directory should be makes the write fail.
    QFile blocker(dir.filePath(QStringLiteral("no-such-dir-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No load() is called first; writing and saving still work on an empty file in memory.
    file.writeString("RS232", "Porta", "COM2");
    EXPECT_FALSE(file.save());
    EXPECT_FALSE(file.error().isEmpty());
}

// A settings file that is a named pipe, a device or far too large is reported
// at once and read no further; the program goes on with its defaults.
TEST_F(SettingsFileTest, WhatIsNoSettingsFileIsRefusedAtOnce)
{
    // Should load() block opening this pipe, its guard frees it after 20 seconds and heldAReader()
    // becomes true, which fails the check below.
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("pipe.ini")));
    ASSERT_TRUE(fifo.made());
    const QString large = dir.filePath(QStringLiteral("large.ini"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[RS232]\nPorta=COM2\n");
        // The resize pads the two lines with zero bytes up to one byte past the limit.
        ASSERT_TRUE(f.resize(TIniFile::maxBytes + 1));
    }
    // Reasons are compared word for word, in the program's own words; the size message names a
    // limit of 1 MiB.
    const std::pair<QString, const char*> cases[] = {
        {fifo.path(), "não é um arquivo comum (é um pipe)"},
        {QStringLiteral("/dev/zero"), "não é um arquivo comum (é um dispositivo de caracteres)"},
        {large, "passa do limite de 1 MiB"},
    };
    for (const auto& [where, reason] : cases) {
        TIniFile file(where);
        EXPECT_FALSE(file.load()) << where.toStdString();
        EXPECT_EQ(file.error().toStdString(), reason);
        // After a refused load a read gives the default it was passed.
        EXPECT_EQ(file.readString(QStringLiteral("RS232"), QStringLiteral("Porta"), QStringLiteral("COM1")), "COM1");
    }
    // No reader blocked on the pipe: it was refused without being opened for reading.
    EXPECT_FALSE(fifo.heldAReader());
    // A file just within the bound is read.
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Shrunk to exactly maxBytes, the file is read, and its first key is still found despite
        // the zero padding after it.
        ASSERT_TRUE(f.resize(TIniFile::maxBytes));
    }
    TIniFile within(large);
    EXPECT_TRUE(within.load()) << within.error().toStdString();
    EXPECT_EQ(within.readString(QStringLiteral("RS232"), QStringLiteral("Porta"), QStringLiteral("COM1")), "COM2");
}

// Only the value 1 counts as on, with blanks around it ignored; 0, other words, no key, or the key
// in another section all leave it off.
TEST_F(SettingsFileTest, StrictFrameEndIsOffUnlessTheKeySaysOne)
{
    const struct {
        const char* text;
        bool strict;
    } cases[] = {
        {"[RS232]\nPorta=COM1\n", false},
        {"[RS232]\nFim de quadro so por silencio=1\n", true},
        {"[rs232]\nfim de quadro so por silencio= 1 \n", true},
        {"[RS232]\nFim de quadro so por silencio=0\n", false},
        {"[RS232]\nFim de quadro so por silencio=sim\n", false},
        {"[Outra]\nFim de quadro so por silencio=1\n", false},
    };
    for (const auto& c : cases) {
        // writeText opens WriteOnly, so each case replaces the last file's text entirely.
        writeText(c.text);
        TIniFile file(path());
        ASSERT_TRUE(file.load());
        EXPECT_EQ(TSerialSettings::readStrictFrameEnd(file), c.strict) << c.text;
    }

    writeText("[RS232]\nPorta=/dev/ttyUSB0\nBaudrate=6\n");
    TIniFile file(path());
    ASSERT_TRUE(file.load());
    // The key is appended as the section's last line with the value 1, in the file's LF ending.
    TSerialSettings::writeStrictFrameEnd(file, true);
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readText(), QByteArray("[RS232]\nPorta=/dev/ttyUSB0\nBaudrate=6\nFim de quadro so por silencio=1\n"));
    TIniFile again(path());
    ASSERT_TRUE(again.load());
    EXPECT_TRUE(TSerialSettings::readStrictFrameEnd(again));
}

// Every byte the program did not change is written back: CR LF lines, lone
// CRs inside a line, a last line without an ending. Lines it adds take the
// ending most of the file uses.
TEST_F(SettingsFileTest, UnchangedBytesSurviveAWrite)
{
    // Each case writes one Baudrate value into the text before and expects these exact bytes
    // after.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after; // after Baudrate := 9 in [RS232]
    } cases[] = {
        {"CR LF file, key replaced", "[RS232]\r\nPorta=COM1\r\nBaudrate=8\r\n",
         "[RS232]\r\nPorta=COM1\r\nBaudrate=9\r\n"},
        {"CR LF file, key added", "; c\r\n[RS232]\r\nPorta=COM1\r\n\r\n[X]\r\na=b\r\n",
         "; c\r\n[RS232]\r\nPorta=COM1\r\nBaudrate=9\r\n\r\n[X]\r\na=b\r\n"},
        {"lone CRs inside lines", "[X]\ra=b\rc\n[RS232]\nBaudrate=8\n", "[X]\ra=b\rc\n[RS232]\nBaudrate=9\n"},
        {"no final newline, section added", "[X]\r\na=b", "[X]\r\na=b\r\n\r\n[RS232]\r\nBaudrate=9\r\n"},
        {"no final newline, key appended", "[RS232]\nPorta=COM1", "[RS232]\nPorta=COM1\nBaudrate=9\n"},
        {"mixed endings keep theirs", "[RS232]\r\nBaudrate=8\nx=1\r\n", "[RS232]\r\nBaudrate=9\nx=1\r\n"},
        {"a Latin-1 byte after a name makes another key", "[RS232]\nBaudrate\x85=7\n",
         "[RS232]\nBaudrate\x85=7\nBaudrate=9\n"},
        {"a CR before the key's own ending", "[RS232]\nBaudrate=8\r\r\n", "[RS232]\nBaudrate=9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(c.before);
        TIniFile file(path());
        ASSERT_TRUE(file.load());
        file.writeString(QStringLiteral("RS232"), QStringLiteral("Baudrate"), QStringLiteral("9"));
        ASSERT_TRUE(file.save()) << file.error().toStdString();
        EXPECT_EQ(readText(), c.after);
        // Read back, the value is the one written.
        TIniFile again(path());
        ASSERT_TRUE(again.load());
        // The same value reads back, whichever ending the line was given.
        EXPECT_EQ(again.readString(QStringLiteral("RS232"), QStringLiteral("Baudrate"), {}), QStringLiteral("9"));
    }
    // Loaded and saved with no change, a file is the same bytes.
    static constexpr char oddBytes[] = "\r\r\n[a]\rb=c\n\n\r\n;\xff\x00x\r";
    // The size less one drops only the literal's final zero; the zero byte inside the text is
    // kept.
    const QByteArray odd(oddBytes, sizeof oddBytes - 1);
    writeText(odd);
    TIniFile file(path());
    ASSERT_TRUE(file.load());
    // Saved with nothing changed, even the lone CRs, the blank lines and the bytes after the
    // semicolon survive.
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readText(), odd);
}

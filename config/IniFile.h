#pragma once
#include <QString>
#include <QByteArray>
#include <QStringList>

#include <vector>

// A small sectioned settings file: "[Section]" lines, then "key=value" lines.
// Reading keeps every line, so writing changes only the keys that were set and
// leaves other sections, keys and comments as they were. Section and key names
// compare without regard to letter case. The file is handled as bytes: each
// line keeps its own ending (LF, CR LF, none at the end, a CR within it), so a
// line the program did not change is written back exactly as it was read.
class TIniFile {
public:
    // Four serial keys and whatever other sections the user keeps there take
    // a few kilobytes; a file beyond this is not a settings file, and reading
    // it whole would only fill memory.
    static constexpr qint64 maxBytes = 1024 * 1024;

    explicit TIniFile(QString path);

    // Reads the file; a missing file reads as empty. Returns false (with the
    // reason in error()) when the file exists but cannot be read, is not a
    // regular file, or is larger than maxBytes.
    bool load();
    // Writes through TAtomicFile: a crash or a full disk leaves the old file
    // whole. Returns false with the reason in words in error() ("disco cheio").
    bool save();

    // The same on bytes in memory (what load reads and save writes).
    void parse(const QByteArray& bytes);
    QByteArray bytes() const;

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    void writeString(const QString& section, const QString& key, const QString& value);

    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

private:
    // Index of the section's header line, or -1.
    int findSection(const QString& section) const;
    // Index of the key's line within the section starting at `header`, or -1.
    int findKey(int header, const QString& key) const;
    int sectionEnd(int header) const;
    int size() const;

    QString path_;
    QString error_;
    // Line ending of the lines this program adds: the one most of the file's lines end with, else LF.
    QByteArray newline() const;

    struct TLine {
        QString text;  // Latin-1 bytes of the line, without its ending
        QByteArray end; // "\n", "\r\n" or empty (the last line of a file without a final newline)
    };
    std::vector<TLine> lines_;
};

#pragma once
#include <QString>
#include <QStringList>

// A small sectioned settings file: "[Section]" lines, then "key=value" lines.
// Reading keeps every line, so writing changes only the keys that were set and
// leaves other sections, keys and comments as they were. Section and key names
// compare without regard to letter case.
class TIniFile {
public:
    explicit TIniFile(QString path);

    // Reads the file; a missing file reads as empty. Returns false (with the
    // reason in error()) when the file exists but cannot be read.
    bool load();
    // Writes through a temporary file renamed over the old one, so a crash
    // never leaves half a file. Returns false with the reason in error().
    bool save();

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

    QString path_;
    QString error_;
    QStringList lines_;
};

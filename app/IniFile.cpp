/*
 * Keeps a settings file as a list of raw text lines, loaded and saved whole. Lookups scan those
 * lines: a section runs from its header to the next header, and a key is found only inside that
 * range. writeString changes or inserts a single line, so every other line is saved back as it was
 * read.
 */
#include "app/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

namespace {
// Any trimmed line at least two characters long between '[' and ']' counts as a header, so "[]" is
// a header with an empty name.
bool isSectionHeader(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}
} // namespace

TIniFile::TIniFile(QString path) : path_(std::move(path)) {}

bool TIniFile::load()
{
    lines_.clear();
    error_.clear();
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error_ = file.errorString();
        return false;
    }
    // Latin-1 maps every byte to one character and back, so lines this program
    // does not touch are written back byte for byte, whatever their encoding.
    const QString text = QString::fromLatin1(file.readAll());
    lines_ = text.split(u'\n');
    // Text ending in a newline splits with an empty last element: "a\nb\n" gives "a", "b", "" and
    // keeps two lines, so saving adds no blank line on each round trip.
    if (!lines_.isEmpty() && lines_.last().isEmpty())
        lines_.removeLast();
    for (QString& line : lines_)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return true;
}

bool TIniFile::save()
{
    error_.clear();
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error_ = file.errorString();
        return false;
    }
    QByteArray data;
    for (const QString& line : lines_) {
        data += line.toLatin1();
        data += '\n';
    }
    // On a short write or a failed commit the temporary file is dropped and the old file stays.
    if (file.write(data) != data.size() || !file.commit()) {
        error_ = file.errorString();
        return false;
    }
    return true;
}

int TIniFile::findSection(const QString& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        QString name;
        if (isSectionHeader(lines_[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TIniFile::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < lines_.size() && !isSectionHeader(lines_[i]))
        ++i;
    return i;
}

int TIniFile::findKey(int header, const QString& key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const QString& line = lines_[i];
        // eq > 0 needs a name before '='. Splitting at the first '=' lets values contain '='.
        // Lines starting with ';' are comments.
        const int eq = line.indexOf(u'=');
        if (eq > 0 && !line.trimmed().startsWith(u';') &&
            line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int header = findSection(section);
    if (header < 0)
        return defaultValue;
    const int line = findKey(header, key);
    if (line < 0)
        return defaultValue;
    const QString& text = lines_[line];
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

void TIniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    int header = findSection(section);
    if (header < 0) {
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_.append(QString());
        lines_.append(u'[' + section + u']');
        header = lines_.size() - 1;
    }
    const QString entry = key + u'=' + value;
    const int line = findKey(header, key);
    if (line >= 0) {
        // The line is rebuilt from the arguments, so its old spacing and key letter case are lost.
        lines_[line] = entry;
        return;
    }
    // After the section's last non-blank line.
    int at = sectionEnd(header);
    // With "[A]", "a=1", "", "[B]", the end is 3 and backs up to 2, so "b=2" lands after "a=1" and
    // the blank separator stays.
    while (at > header + 1 && lines_[at - 1].trimmed().isEmpty())
        --at;
    lines_.insert(at, entry);
}
